#!/usr/bin/env bash
# Builds the fuzz targets with clang into BUILD_DIR and runs each for SECONDS seconds.
#   tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS]
# By hand, for longer: tests/fuzz/run_fuzzers.sh /tmp/fuzz 600
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build dir}"
seconds="${2:-5}"
cmake -S "$here/standalone" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" >/dev/null
for target in fuzz_frame_decoder fuzz_record_body; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  dict=()
  [ "$target" = fuzz_frame_decoder ] && dict=(-dict="$here/frames.dict")
  echo "== $target for ${seconds}s"
  "$build/$target" "${dict[@]}" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus" 2>&1 | tail -4
done
