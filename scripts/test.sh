#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test under Wine and Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" win32        # the product flavour must build too
"$root/scripts/build.sh" wine
BOOTWICK_OWN_XVFB=1 source "$root/scripts/xvfb.sh"
cd "$root/build/wine"
ctest --output-on-failure "$@"
