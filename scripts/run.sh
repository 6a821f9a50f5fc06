#!/usr/bin/env bash
# Sets up what is missing, builds, and runs Bootwick under Wine on the demo
# drive layout. Without a display it starts an Xvfb and writes a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" wine
if [ -n "${DISPLAY:-}" ]; then
  exec python3 "$root/scripts/demo.py" "$@"
fi
source "$root/scripts/xvfb.sh"
python3 "$root/scripts/demo.py" --screenshot "$root/build/wine/bootwick.png" "$@"
