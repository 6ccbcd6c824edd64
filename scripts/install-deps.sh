#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build, the tests and the
# game need. Does nothing when they are all present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libgles-dev libegl-dev libgles1 libegl1 libegl-mesa0 libgl1-mesa-dri libx11-dev
  libsdl2-dev libvorbisidec-dev libogg-dev libvorbis-dev vorbis-tools sox
  libpng-dev libjpeg62-turbo-dev zlib1g-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  libpixman-1-dev libcairo2-dev libfreetype-dev fonts-dejavu-core
  xvfb xauth xdotool imagemagick openbox
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
