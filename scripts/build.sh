#!/usr/bin/env bash
# Configures and builds into build/ (program, tests and benchmarks).
set -euo pipefail
source "$(dirname "$0")/environment.sh"
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
