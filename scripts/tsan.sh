#!/bin/sh
# Builds the canvas tests with ThreadSanitizer into build-tsan and runs the
# threaded ones. Exits non-zero on a build failure, a failed test or a race.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/environment.sh"
build="$root/build-tsan"
jobs=${JOBS:-2}

cmake -S "$root" -B "$build" -DVORLAPAD_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target canvas_tests -j "$jobs"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
# Resources are found beside the build's executables, as ctest runs them.
cd "$build"
exec "$build/tests/canvas_tests" --gtest_filter='*Concurrency*' --gtest_repeat="${REPEAT:-3}"
