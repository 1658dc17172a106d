#!/usr/bin/env bash
# Sets up, builds the program alone and starts it; arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/environment.sh
scripts/setup.sh
scripts/build-app.sh
exec build-app/vorlapad "$@"
