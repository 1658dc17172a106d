#!/usr/bin/env bash
# Sets up, builds and runs every test: unit, integration, end-to-end (each
# end-to-end test starts its own Xvfb), the threaded tests under ThreadSanitizer,
# the unit tests once under AddressSanitizer + UndefinedBehaviorSanitizer, each
# fuzz target for a bounded time, and the platform tests built for Windows and
# run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
scripts/tsan.sh
scripts/asan.sh
scripts/fuzz.sh
scripts/windows-tests.sh
cd build
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ctest --output-on-failure --timeout 900
