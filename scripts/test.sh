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

failed=()
step() {
  local name=$1
  shift
  local started=$SECONDS
  echo "==> $name"
  if ! "$@"; then
    echo "==> $name FAILED after $((SECONDS - started)) s" >&2
    failed+=("$name")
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

step "ThreadSanitizer" scripts/tsan.sh
step "AddressSanitizer" scripts/asan.sh
step "fuzzing" scripts/fuzz.sh
step "Windows platform" scripts/windows-tests.sh
step "unit and end-to-end" bash -c 'cd build && xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ctest --output-on-failure --timeout 900'

if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed steps: ${failed[*]}" >&2
  exit 1
fi
echo "Every test step passed in $SECONDS s."
