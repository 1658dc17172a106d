#!/bin/sh
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (-O1) into build-asan and runs them once; the end-to-end tests are not run
# here. Exits non-zero on a build failure, a failed test or a sanitizer report.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/environment.sh"
build="$root/build-asan"
jobs=${JOBS:-2}
tests="brushes_tests raster_tests canvas_tests platform_tests ui_tests app_tests"

cmake -S "$root" -B "$build" -DVORLAPAD_ASAN=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
known=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. //p')
built=""
for test in $tests; do
  # A folder without tests has no target.
  echo "$known" | grep -qx "$test" || continue
  cmake --build "$build" --target "$test" -j "$jobs"
  built="$built $test"
done

# GTK and its libraries keep caches until exit on purpose; leaks are fuzzing's concern.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
cd "$build"
for test in $built; do
  echo "$test under ASan + UBSan"
  # numbers from 150 up: the end-to-end tests beside this take the low ones
  xvfb-run -a -n 150 -s "-screen 0 1280x1024x24 -nolisten tcp" "tests/$test" --gtest_brief=1
done
