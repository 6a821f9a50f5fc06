#!/usr/bin/env bash
# Writes a PNG of the main dialog on the demo layout:
#   scripts/screenshot.sh [out.png [locale]]   (en_US.UTF-8 for the English face)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=$(python3 "$root/tests/harness/winebox.py" flavour)
build=$root/build/$flavour
out=${1:-$build/bootwick.png}
"$root/scripts/build.sh" "$flavour" >/dev/null
BOOTWICK_OWN_XVFB=1 source "$root/scripts/xvfb.sh"
python3 "$root/scripts/demo.py" --build "$build" --screenshot "$out" ${2:+--locale "$2"}
