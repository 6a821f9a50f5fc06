#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test under Wine and Xvfb.
# The tests run the product's 32-bit program; a machine that cannot start
# 32-bit programs runs the x86-64 build of the same sources instead and says
# so (a FALLBACK line here, and the test "architecture" reported as skipped).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
flavour=$(python3 "$root/tests/harness/winebox.py" flavour)

grub4dos=$root/../shared/grub4dos
if [ -f "$grub4dos/grldr" ]; then
  "$root/scripts/build.sh" release -DGRUB4DOS_DIR="$grub4dos" -DGRUB4DOS_ANY_BUILD=ON
  python3 "$root/scripts/release_size.py" "$root/build/release/Bootwick.exe"
else
  echo "test: no GRUB4DOS files at $grub4dos: the release is not built"
fi
"$root/scripts/build.sh" win32        # the product's architecture, with its tests, always builds
if [ "$flavour" != win32 ]; then
  "$root/scripts/build.sh" "$flavour"
fi
BOOTWICK_OWN_XVFB=1 source "$root/scripts/xvfb.sh"
cd "$root/build/$flavour"
ctest --output-on-failure "$@"
