#!/usr/bin/env bash
# Writes PNGs of the main dialog, the About box and the gallery dialog (a
# control of every class the glass framework serves) as the desktop
# compositor would show them with composition on (stand-in composition under
# Wine):
#   scripts/glass-preview.sh [out-dir]      (default build/wine/glass-preview)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/wine
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j"$(nproc)" --target glass_tool >/dev/null
BOOTWICK_OWN_XVFB=1 source "$root/scripts/xvfb.sh"
python3 "$root/scripts/glass.py" --build "$build" preview ${1:+"$(realpath -m "$1")"}
python3 "$root/scripts/glass.py" --build "$build" gallery ${1:+"$(realpath -m "$1")"}
