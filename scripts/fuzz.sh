#!/bin/sh
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz and runs each for a bounded time
# (FUZZ_SECONDS, 45 by default) from its seed corpus in tests/fuzz/corpus.
# Exits non-zero on a build failure or on any finding: a crash, a sanitizer
# report, a leak, an input slower than 10 s or one that needs more than 512 MB.
# Findings are written to build-fuzz/findings/.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/environment.sh"
build="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-45}
jobs=${JOBS:-2}
targets="properties installer texture"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVORLAPAD_FUZZ=ON -DVORLAPAD_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for target in $targets; do
  cmake --build "$build" --target "fuzz_$target" -j "$jobs"
done

findings="$build/findings"
mkdir -p "$findings"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
failed=0
for target in $targets; do
  # New inputs go to a scratch corpus; the committed seeds stay as they are.
  scratch=$(mktemp -d)
  echo "fuzz_$target: ${seconds}s"
  if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=512 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
      "$scratch" "$root/tests/fuzz/corpus/$target" >"$findings/$target.log" 2>&1; then
    echo "fuzz_$target found a fault; see $findings/$target.log" >&2
    grep -E 'ERROR|SUMMARY|Test unit written' "$findings/$target.log" >&2 || true
    failed=1
  fi
  grep -E '^stat::number_of_executed_units' "$findings/$target.log" || true
  rm -rf "$scratch"
done
exit "$failed"
