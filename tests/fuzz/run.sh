#!/usr/bin/env bash
# Builds the image reader's fuzz target natively with clang (libFuzzer, the
# address and undefined-behaviour sanitizers) and runs it for a while from
# its seeds and the corpus it kept; then, where llvm-cov is installed, the
# line coverage of the reader and the choice over that corpus.
#   run.sh BUILD-FOLDER [SECONDS]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
out=$1/fuzz
seconds=${2:-30}
if ! command -v clang++ >/dev/null; then
  echo "SKIPPED: no clang++ (scripts/setup.sh installs it)"
  exit 77
fi
mkdir -p "$out/corpus" "$out/seeds"
sources=("$src/installer/iso9660.cpp" "$src/installer/livekernel.cpp" "$src/tests/fuzz/iso_fuzz.cpp")
newest() { ls -t "$@" "$src"/installer/iso9660.h "$src"/installer/livekernel.h "$src"/tests/unit/crafted_images.h | head -1; }
build() {  # target, flags...
  local target=$1
  shift
  if [ ! -x "$target" ] || [ "$(newest "$target" "${sources[@]}")" != "$target" ]; then
    clang++ -std=c++17 -g -I"$src" "$@" "${sources[@]}" -o "$target"
  fi
}
build "$out/iso_fuzz" -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
clang++ -std=c++17 -O1 -I"$src" "$src/tests/fuzz/seeds.cpp" -o "$out/seeds_writer"
"$out/seeds_writer" "$out/seeds"
result=0
(cd "$out" && ./iso_fuzz -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=1024 -timeout=10 \
  -print_final_stats=1 corpus seeds) >"$out/fuzz.log" 2>&1 || result=$?
grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|stat::|ERROR|SUMMARY|Test unit" "$out/fuzz.log" || true
if [ "$result" -ne 0 ]; then
  tail -40 "$out/fuzz.log"
  echo "FAILED: the fuzz target found a fault; its input is in $out (log: $out/fuzz.log)"
  exit 1
fi
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata || true)
cov=$(command -v llvm-cov-14 || command -v llvm-cov || true)
if [ -n "$profdata" ] && [ -n "$cov" ]; then
  build "$out/iso_cover" -O0 -fsanitize=fuzzer -fprofile-instr-generate -fcoverage-mapping
  LLVM_PROFILE_FILE="$out/cover.profraw" "$out/iso_cover" -runs=0 "$out/corpus" "$out/seeds" >/dev/null 2>&1
  "$profdata" merge -o "$out/cover.profdata" "$out/cover.profraw"
  "$cov" report "$out/iso_cover" -instr-profile="$out/cover.profdata" \
    "$src/installer/iso9660.cpp" "$src/installer/livekernel.cpp"
fi
