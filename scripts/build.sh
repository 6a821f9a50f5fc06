#!/usr/bin/env bash
# Configures and builds one flavour of Bootwick.
#   scripts/build.sh win32     the product's 32-bit program with debugging information, and the tests
#   scripts/build.sh wine      the same sources for x86-64, with the tests: for machines that
#                              cannot start 32-bit programs
#   scripts/build.sh release   the product: 32-bit, built for size, stripped, real GRUB4DOS files required
#   scripts/build.sh test      whichever of win32 and wine runs under Wine on this machine
# Extra arguments go to CMake's configure step (for example -DGRUB4DOS_DIR=...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-win32}
shift || true
if [ "$flavour" = test ]; then
  flavour=$(python3 "$root/tests/harness/winebox.py" flavour)
fi
case "$flavour" in
  wine)    dir=$root/build/wine;    threads=posix; args=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Debug) ;;
  win32)   dir=$root/build/win32;   threads=posix; args=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=Debug) ;;
  release) dir=$root/build/release; threads=win32; args=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF) ;;
  *) echo "usage: $0 win32|wine|release|test [cmake arguments]" >&2; exit 2 ;;
esac
# The test flavours embed the real GRUB4DOS files where this project's copy
# lies beside it, so that the boot tests can start them.
grub4dos=$root/../shared/grub4dos
if [ "$flavour" != release ] && [ -f "$grub4dos/grldr" ]; then
  args+=(-DGRUB4DOS_DIR="$(cd "$grub4dos" && pwd)" -DGRUB4DOS_ANY_BUILD=ON)
fi
# The compilers' thread model (cmake/mingw-common.cmake): a build folder keeps
# the compilers it was first configured with, so one made with the other
# model starts afresh.
args+=(-DMINGW_THREADS=$threads)
made=$(sed -n 's/^MINGW_THREADS:STRING=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
if [ -f "$dir/CMakeCache.txt" ] && [ "${made:-posix}" != "$threads" ]; then
  args+=(--fresh)
fi
cmake -S "$root" -B "$dir" "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "built: $dir/Bootwick.exe"
