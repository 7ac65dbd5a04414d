#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Idempotent.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 unzip zip ffmpeg
  # libraries the system links
  zlib1g-dev libpugixml-dev qtbase5-dev libqt5opengl5-dev libx264-dev
  libavcodec-dev libavutil-dev libavahi-compat-libdnssd-dev
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  # libraries the benchmarks measure against
  libyuv-dev libswscale-dev libswresample-dev
  # servers the tests start
  xvfb xauth dbus avahi-daemon avahi-utils
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh must run as root" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
