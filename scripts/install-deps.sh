#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Vantrel.
set -euo pipefail
# wine32:i386 is the 32-bit side of Wine that runs the windows32 build; RetroArch (with no
# libretro core package) and retroarch-dev's libretro header serve the core library; zip and
# 7zip make the archives of the archive tests; libvkd3d1, libvulkan1 and mesa-vulkan-drivers
# (a software Vulkan) give Wine's d3d12.dll a device; python3-fonttools makes the icon font of
# the menu tests; ccache lets the sanitizer build take the plain build's test code.
cd "$(dirname "$0")/.."
pkgs=(cmake ninja-build ccache g++ gcc mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      wine64 wine32:i386 xvfb xauth x11-apps imagemagick googletest zlib1g-dev libz-mingw-w64-dev libstb-dev
      lzma-dev binutils-m68k-linux-gnu binutils-sh-elf z80asm clang libclang-rt-14-dev retroarch retroarch-dev
      libvorbisidec-dev libogg-dev libflac-dev libzstd-dev vorbis-tools mame-tools
      libminizip-dev zip 7zip libmpg123-dev lame libvkd3d1 libvulkan1 mesa-vulkan-drivers python3-fonttools)
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The Wine prefixes of the two Windows builds, made now that the 32-bit side is there.
. scripts/wine-env.sh
for build in build/windows build/windows32; do
  wine_env_prefix "$build"
done
