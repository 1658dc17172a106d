#!/usr/bin/env bash
# Cross-compiles the platform and recovery libraries and their unit tests for
# Windows with MinGW-w64 into build-windows/ and runs them under Wine in a
# throw-away prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/environment.sh"
build="$root/build-windows"
jobs=${JOBS:-2}

cmake -S "$root/tests/windows" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" --target platform_tests recovery_tests -j "$jobs"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# No display: Wine must not try to open windows for its first-start set-up.
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || command -v wine)
status=0
for tests in platform_tests recovery_tests; do
  timeout 300 "$wine" "$build/$tests.exe" --gtest_color=no || status=$?
done
# Ends the Wine server this prefix started, not any other.
timeout 30 wineserver -k 2>/dev/null || true
exit $status
