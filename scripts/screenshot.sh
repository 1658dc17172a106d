#!/usr/bin/env bash
# Remakes docs/screenshot.png (setup form, options window, a drawing) by driving
# the real program in Xvfb; run it after a change to the windows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-app.sh >/dev/null
python3 -B scripts/screenshot.py build-app/vorlapad docs/screenshot.png
