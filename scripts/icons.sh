#!/usr/bin/env bash
# Renders the application icon from assets/vorlapad.svg: the hicolor theme
# sizes into data/icons/ and the drawing window's 32-pixel assets/icon.png.
# Run after changing the SVG and commit the results (needs librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p data/icons
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" assets/vorlapad.svg -o "data/icons/$size.png"
done
cp data/icons/32.png assets/icon.png
