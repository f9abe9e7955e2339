#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Called by run.sh and
# test.sh; skips what is already installed, so a second call costs a few dpkg queries.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config flex bison mold
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev libtinyxml-dev libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev
  libprotobuf-dev protobuf-compiler
  python3 python3-numpy python3-pil zip unzip lua5.4
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  libglu1-mesa-dev
  libsquish-dev
  clang libclang-rt-dev
  console-setup-linux
  fonts-dejavu-core
  imagemagick
  libjpeg-turbo-progs
  pngcheck
  xvfb xdotool
  libbullet-dev libembree-dev
  libxml2-utils
  libsamplerate0-dev
  libopenal-dev
  libavcodec-dev
  qhull-bin
  sox vorbis-tools
  timgm6mb-soundfont python3-mido fluidsynth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}" >&2
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
