#!/usr/bin/env bash
# Runs each fuzz target for SECONDS seconds from its seed inputs (tests/fuzz/seeds/TARGET) and
# the corpus it grew before (BUILD_DIR/corpus/TARGET). The main build makes the targets in
# BUILD_DIR; --build makes them here first (by hand, without the main build).
#   tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS] [--build]
# By hand, for longer: tests/fuzz/run_fuzzers.sh /tmp/fuzz 600 --build
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?build dir}"
seconds="${2:-5}"
if [ "${3:-}" = --build ]; then
  cmake -S "$here/standalone" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" >/dev/null
fi
# target, longest input worth trying (a few frames; a record; a head past the hand reader's
# 4096-byte reach; a few WebSocket frames), dictionary
targets=(
  "fuzz_frame_decoder 2048 $here/frames.dict"
  "fuzz_record_body 1024 -"
  "fuzz_request_head 4200 -"
  "fuzz_websocket_frames 512 -"
)
for line in "${targets[@]}"; do
  read -r target max_len dict <<<"$line"
  [ -x "$build/$target" ] || { echo "ERROR: libFuzzer target $build/$target was not built"; exit 1; }
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1)
  [ "$dict" != - ] && options+=(-dict="$dict")
  echo "== $target for ${seconds}s"
  "$build/$target" "${options[@]}" "$corpus" "$here/seeds/$target" 2>&1 | tail -4
done
