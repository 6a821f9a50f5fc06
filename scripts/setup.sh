#!/usr/bin/env bash
# Installs what building and running Bootwick under Wine needs on Debian 12,
# only what is missing. Runs as root (or through sudo).
set -euo pipefail

packages=(
  cmake make python3
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest
  wine wine64 wine32:i386 fonts-wine
  xvfb xauth x11-apps imagemagick
  fonts-wqy-microhei locales
  # the boot tests: a virtual PC, disk images, and the test live system's RAM disk
  # (the UEFI test's firmware, shim and GRUB are downloaded, not installed);
  # xorriso also builds the images of the ISO reader tests
  qemu-system-x86 fdisk dosfstools mtools ntfs-3g xorriso busybox-static cpio
  # the Secure Boot test's signature lists and signatures
  efitools sbsigntool
  # the real live image the live boot test builds from Debian's packages
  live-build debootstrap squashfs-tools
  # the image reader's fuzz target, built natively with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
)

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # The product is a 32-bit program: Wine's 32-bit half comes from i386.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    sudo_if_needed dpkg --add-architecture i386
  fi
  sudo_if_needed apt-get update -qq
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes the ANSI code page from the Unix locale: zh_CN.UTF-8 gives 936.
# en_US.UTF-8 gives 1252, where the program shows its English face.
for loc in zh_CN en_US; do
  if ! locale -a 2>/dev/null | grep -qi "^$loc\.utf-\?8\$"; then
    sudo_if_needed localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done
