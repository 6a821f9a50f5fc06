#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test under Wine and Xvfb.
# The tests run the product's 32-bit program; a machine that cannot start
# 32-bit programs runs the x86-64 build of the same sources instead and says
# so (a FALLBACK line here, and the test "architecture" reported as skipped).
#
# scripts/test.sh --i686 runs instead the tests that must run the 32-bit
# program itself (label i686): on this machine where it starts 32-bit
# programs, else in a virtual machine (scripts/vm32.sh).
#
# Tests run side by side, as many at once as the machine has cores
# (BOOTWICK_TEST_JOBS=N sets another number); the run ends with the times
# of the longest tests and the Wine sessions started, then CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
labels=(-LE i686)
# One test, whose output says which way ran: shown even when it passes.
if [ "${1:-}" = --i686 ]; then labels=(-L i686 --verbose); shift; fi
"$root/scripts/setup.sh"
if [ "${labels[0]}" = -L ]; then
  flavour=win32                       # whose tests run the 32-bit program wherever it starts
else
  flavour=$(python3 "$root/tests/harness/winebox.py" flavour)
fi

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
export BOOTWICK_TEST_JOBS=${BOOTWICK_TEST_JOBS:-$(nproc)}
mkdir -p runs
rm -f runs/sessions.log runs/junit.xml
log=runs/ctest.log
started=$(date +%s)
set +e
ctest --output-on-failure -j"$BOOTWICK_TEST_JOBS" --output-junit "$PWD/runs/junit.xml" "${labels[@]}" "$@" \
  2>&1 | tee "$log"
code=${PIPESTATUS[0]}
set -e
wall=$(( $(date +%s) - started ))
echo
if [ -f runs/junit.xml ]; then
  python3 "$root/scripts/suite_times.py" runs/junit.xml runs/sessions.log "$wall"
fi
# CTest's own summary stays last.
echo
sed -n '/tests passed, /,$p' "$log"
exit "$code"
