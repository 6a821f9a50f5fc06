#!/usr/bin/env bash
# Sets up what is missing, builds, and runs Bootwick under Wine on the demo
# drive layout. Without a display it starts an Xvfb and writes a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
flavour=$(python3 "$root/tests/harness/winebox.py" flavour)
"$root/scripts/build.sh" "$flavour"
build=$root/build/$flavour
if [ -n "${DISPLAY:-}" ]; then
  exec python3 "$root/scripts/demo.py" --build "$build" "$@"
fi
source "$root/scripts/xvfb.sh"
python3 "$root/scripts/demo.py" --build "$build" --screenshot "$build/bootwick.png" "$@"
