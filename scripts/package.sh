#!/usr/bin/env bash
# Builds the program alone and packs it as build-app/vorlapad_<version>_<arch>.deb,
# installing under /usr with the library dependencies read from the binary.
set -euo pipefail
source "$(dirname "$0")/environment.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build-app.sh
cd build-app
cpack -G DEB
ls "$PWD"/vorlapad_*.deb
