#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Vantrel.
set -euo pipefail
pkgs=(cmake ninja-build g++ gcc mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      wine64 xvfb xauth x11-apps imagemagick googletest zlib1g-dev libz-mingw-w64-dev libstb-dev lzma-dev
      binutils-m68k-linux-gnu z80asm clang libclang-rt-14-dev
      libvorbisidec-dev libogg-dev libflac-dev libzstd-dev vorbis-tools mame-tools)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
