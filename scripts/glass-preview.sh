#!/usr/bin/env bash
# Writes PNGs of the main dialog, the About box and the gallery dialog (a
# control of every class the glass framework serves) as the desktop
# compositor would show them with composition on (stand-in composition under
# Wine):
#   scripts/glass-preview.sh [out-dir]      (default build/<flavour>/glass-preview)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=$(python3 "$root/tests/harness/winebox.py" flavour)
build=$root/build/$flavour
"$root/scripts/build.sh" "$flavour" >/dev/null
BOOTWICK_OWN_XVFB=1 source "$root/scripts/xvfb.sh"
python3 "$root/scripts/glass.py" --build "$build" preview ${1:+"$(realpath -m "$1")"}
python3 "$root/scripts/glass.py" --build "$build" gallery ${1:+"$(realpath -m "$1")"}
