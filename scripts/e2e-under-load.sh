#!/usr/bin/env bash
# Runs the end-to-end tests ROUNDS times in a row (3 by default) while a busy
# loop runs on every core beside them, as on a machine shared with other work,
# and prints each round's time and result. The program must be built first
# (scripts/build.sh, or the vorlapad target of BUILD_DIR).
#
#   scripts/e2e-under-load.sh [ROUNDS [CTEST-ARGUMENTS...]]
#   BUILD_DIR=build LOAD_NICE=10 scripts/e2e-under-load.sh 3 -R test_options
#
# LOAD_NICE is the busy loops' niceness (10 by default: they take every idle
# moment, as a niced parallel build would; 0 makes them take their full share).
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/environment.sh

rounds=${1:-3}
shift $(($# > 0 ? 1 : 0))
build=${BUILD_DIR:-build}
nice_level=${LOAD_NICE:-10}
[ -x "$build/vorlapad" ] || { echo "no $build/vorlapad: build it first" >&2; exit 2; }

load=()
stop_load() {
  for pid in "${load[@]}"; do kill "$pid" 2>/dev/null; done
}
trap stop_load EXIT
for _ in $(seq "$(nproc)"); do
  # bounded, should this script itself be killed
  timeout 4h nice -n "$nice_level" sh -c 'while :; do :; done' &
  load+=($!)
done

failed=0
for round in $(seq "$rounds"); do
  start=$(date +%s)
  (cd "$build" && ctest -L e2e --output-on-failure --timeout 900 "$@")
  status=$?
  echo "==> round $round of $rounds: $(($(date +%s) - start)) s, $([ $status -eq 0 ] && echo passed || echo FAILED)"
  [ $status -eq 0 ] || failed=1
done
exit $failed
