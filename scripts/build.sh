#!/usr/bin/env bash
# Configures and builds one flavour of Bootwick.
#   scripts/build.sh wine      the 64-bit build that runs under this machine's Wine, with the tests
#   scripts/build.sh release   the product: 32-bit, Release, real GRUB4DOS files required
# Extra arguments go to CMake's configure step (for example -DGRUB4DOS_DIR=...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-wine}
shift || true
case "$flavour" in
  wine)    dir=$root/build/wine;    args=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug) ;;
  win32)   dir=$root/build/win32;   args=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF) ;;
  release) dir=$root/build/release; args=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF) ;;
  *) echo "usage: $0 wine|win32|release [cmake arguments]" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "built: $dir/Bootwick.exe"
