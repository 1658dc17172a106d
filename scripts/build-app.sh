#!/usr/bin/env bash
# Configures and builds the program alone into build-app/ (no tests, no benchmarks).
set -euo pipefail
source "$(dirname "$0")/environment.sh"
cd "$(dirname "$0")/.."
cmake -S . -B build-app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAPAD_BUILD_TESTS=OFF
cmake --build build-app --target vorlapad -j"$(nproc)"
