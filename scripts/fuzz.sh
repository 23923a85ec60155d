#!/usr/bin/env bash
# Builds the fuzzers with clang (build/fuzz) and runs each in turn.
#   scripts/fuzz.sh short   about 20 seconds each on one core; fails on any crash (tests)
#   scripts/fuzz.sh long    at least ten million inputs each over several cores (benchmarks)
# FUZZ_WORKERS sets the number of parallel fuzzer processes of the long run.
# One machine-readable line per fuzzer: fuzz: target=NAME runs=N per_second=M crashes=K
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build/fuzz
MODE=${1:-short}
LONG_RUNS=10000000

# Each fuzzer: its name, the folder of its seeds, its longest input. A kilobyte
# holds several of the longest frames (261 bytes); longer streams only slow the
# search. Four kilobytes hold a header and dozens of rows in up to three files.
# Twenty kilobytes take a request past the server's bound on one (16 KiB), eight
# a login's header past the bound on its credentials (4 KiB).
FUZZERS=(
  "frame_stream_fuzzer fuzz/corpus 1024"
  "csv_view_fuzzer fuzz/csv_corpus 4096"
  "http_request_fuzzer fuzz/http_corpus 20480"
  "basic_credentials_fuzzer fuzz/basic_corpus 8192"
)

die() { echo "fuzz.sh: $*" >&2; exit 2; }

build_fuzzer() {
  cmake -S "$ROOT" -B "$BUILD" -DTAVRIN_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >"$BUILD.configure.log" 2>&1 ||
    { cat "$BUILD.configure.log" >&2; die "configure failed"; }
  local fuzzer targets=()
  for fuzzer in "${FUZZERS[@]}"; do targets+=("${fuzzer%% *}"); done
  cmake --build "$BUILD" --target "${targets[@]}" -j"$(nproc)" >"$BUILD.build.log" 2>&1 ||
    { cat "$BUILD.build.log" >&2; die "build failed"; }
}

# Binary seeds are kept as commented hex text (.hex); the fuzzer reads binary files.
hex_to_binary() {
  local hex
  hex=$(sed 's/#.*//' "$1" | tr -d ' \t\r\n')
  [[ $hex =~ ^([0-9A-Fa-f]{2})+$ ]] || die "$1 is not a list of hex bytes"
  printf '%b' "$(sed 's/../\\x&/g' <<<"$hex")" >"$2"
}

# A fresh working corpus each run, so the committed seeds stay untouched and
# the figures of one run do not depend on the runs before it.
prepare_corpus() {
  local seeds=$1 seed
  rm -rf "$WORK"
  mkdir -p "$WORK/corpus" "$WORK/artifacts"
  for seed in "$ROOT/$seeds"/*; do
    case $seed in
      *.hex) hex_to_binary "$seed" "$WORK/corpus/$(basename "$seed" .hex)" ;;
      *) cp "$seed" "$WORK/corpus/" ;;
    esac
  done
}

# Runs one fuzzer process; its log holds libFuzzer's final statistics. One
# input takes microseconds, so the timeout only catches a hang, generously
# enough for a loaded machine.
run_worker() {
  local target=$1 max_len=$2 log=$3
  shift 3
  "$BUILD/fuzz/$target" "$WORK/corpus" -artifact_prefix="$WORK/artifacts/" \
    -max_len="$max_len" -timeout=60 -print_final_stats=1 "$@" >"$log" 2>&1
}

executed_units() {
  sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1
}

# Runs one fuzzer over its workers and prints its line; fails on any crash.
run_fuzzer() {
  local target=$1 seeds=$2 max_len=$3 workers=$4
  shift 4
  WORK=$BUILD/fuzz/run/$target
  prepare_corpus "$seeds"

  local started finished pids=() worker
  started=$(date +%s.%N)
  for ((worker = 0; worker < workers; ++worker)); do
    run_worker "$target" "$max_len" "$WORK/worker-$worker.log" "$@" &
    pids+=($!)
  done
  local crashes=0 runs=0 units
  for ((worker = 0; worker < workers; ++worker)); do
    if ! wait "${pids[worker]}"; then
      crashes=$((crashes + 1))
      echo "fuzz.sh: $target worker $worker failed; its report follows" >&2
      grep -vE '^(#[0-9]+|INFO:)' "$WORK/worker-$worker.log" | head -n 60 >&2
    fi
    units=$(executed_units "$WORK/worker-$worker.log")
    runs=$((runs + ${units:-0}))
  done
  finished=$(date +%s.%N)

  local per_second
  per_second=$(awk -v n="$runs" -v a="$started" -v b="$finished" 'BEGIN { printf "%d", n / (b - a) }')
  echo "fuzz: target=$target runs=$runs per_second=$per_second crashes=$crashes"
  [ "$crashes" -eq 0 ]
}

main() {
  local workers options
  case $MODE in
    short) workers=1; options=(-max_total_time=20) ;;
    long)
      workers=${FUZZ_WORKERS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
      options=(-runs=$(( (LONG_RUNS + workers - 1) / workers )))
      ;;
    *) die "usage: fuzz.sh short|long" ;;
  esac

  build_fuzzer
  local fuzzer failed=0
  for fuzzer in "${FUZZERS[@]}"; do
    # shellcheck disable=SC2086  # name, seeds and length, split on purpose
    run_fuzzer $fuzzer "$workers" "${options[@]}" || failed=1
  done
  [ "$failed" -eq 0 ]
}

main
