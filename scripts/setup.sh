#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vorlapad need.
set -euo pipefail
source "$(dirname "$0")/environment.sh"

packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libsdl2-dev libsdl2-image-dev
  nlohmann-json3-dev libzip-dev libspng-dev libpng-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  xvfb xauth xdotool xclip x11-utils openbox e2fsprogs python3
  clang libclang-rt-14-dev
  dpkg-dev file desktop-file-utils appstream
  g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine64 wine
  dbus at-spi2-core gir1.2-atspi-2.0 python3-gi
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Missing packages: ${missing[*]}; run this as root or install sudo." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
