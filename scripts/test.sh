#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, integration, end-to-end (each
# end-to-end test starts its own Xvfb and window manager), the threaded tests
# under ThreadSanitizer, the unit tests once under AddressSanitizer +
# UndefinedBehaviorSanitizer, each fuzz target for a bounded time, and the
# platform tests built for Windows and run under Wine.
#
# Every step runs even when an earlier one failed, so one failure does not hide
# another; the failed steps are listed at the end and the status is non-zero.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/environment.sh

# A step's result line; a failed step is remembered in $failures.
failures=$(mktemp)
trap 'rm -f "$failures"' EXIT
step() {
  local name=$1
  shift
  local started=$SECONDS
  echo "==> $name"
  if ! "$@"; then
    echo "==> $name FAILED after $((SECONDS - started)) s" >&2
    echo "$name" >>"$failures"
  else
    echo "==> $name passed in $((SECONDS - started)) s"
  fi
}

# Without the packages or a build nothing else can run.
scripts/setup.sh || { echo "==> setup FAILED" >&2; exit 1; }
echo "==> set-up took $SECONDS s"
started=$SECONDS
scripts/build.sh || { echo "==> build FAILED" >&2; exit 1; }
echo "==> build took $((SECONDS - started)) s"

# The sanitizer, fuzzing and Windows steps are CPU-bound; the end-to-end tests
# mostly wait for windows and lines. They run side by side, the CPU-bound ones
# at a low priority so the tests' own timings keep the processor they need, and
# their output is shown whole after the tests'.
side_log=$(mktemp)
trap 'rm -f "$failures" "$side_log"' EXIT
(
  step "ThreadSanitizer" nice -n 15 scripts/tsan.sh
  step "AddressSanitizer" nice -n 15 scripts/asan.sh
  step "fuzzing" nice -n 15 scripts/fuzz.sh
  step "Windows platform" nice -n 15 scripts/windows-tests.sh
) >"$side_log" 2>&1 &
side=$!
step "unit and end-to-end" bash -c 'cd build && xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ctest --output-on-failure --timeout 900'
wait "$side"
cat "$side_log"

if [ -s "$failures" ]; then
  echo "Failed steps: $(paste -sd' ' "$failures"), after $SECONDS s" >&2
  exit 1
fi
echo "Every test step passed in $SECONDS s."
