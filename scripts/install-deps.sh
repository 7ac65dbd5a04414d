#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Idempotent.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev clang-format nasm
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 python3-pil unzip zip ffmpeg locales openssl
  libjpeg-turbo-progs x11-xserver-utils x11-utils psmisc procps trayer xdotool
  llvm-14 llvm lldb-14
  # libraries the system links
  zlib1g-dev libpugixml-dev libssl-dev qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev libqt5svg5-dev
  libx264-dev libavcodec-dev libavformat-dev libavutil-dev
  libavahi-compat-libdnssd-dev libavahi-client-dev libdbus-1-dev
  libx11-dev libxext-dev libxfixes-dev libxrandr-dev
  libudev-dev libasound2-dev libpulse-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  fonts-liberation fonts-dejavu-core
  # libraries the benchmarks measure against
  libyuv-dev libswscale-dev libswresample-dev libturbojpeg0-dev
  # servers the tests start
  xvfb xauth dbus avahi-daemon avahi-utils pulseaudio pulseaudio-utils iproute2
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
