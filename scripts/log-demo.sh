#!/usr/bin/env bash
# The logger's demo: builds the native tree and runs tavrin-log for 20 seconds on
# two virtual boards behind stable links (as /dev/serial/by-id/... are), one of
# them pulled out for three seconds midway; then shows the file it wrote.
# DEMO_SECONDS sets the length.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
JOBS="$(nproc)"
DEMO="$BUILD/log-demo"
SECONDS_TO_RUN="${DEMO_SECONDS:-20}"

bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/build.sh"
build_native

BOARD="$BUILD/native/tools/virtual_board/virtual_board"
mkdir -p "$DEMO"
rm -f "$DEMO/readings.csv"
board_pids=()
cleanup() { for pid in "${board_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT

# Relative port names, so the status lines and rows stay short.
cd "$DEMO"
"$BOARD" --print-path --link board-sine --wave sine --amplitude 12 --period 10 \
  --rate 10 --bad-every 25 >/dev/null &
board_pids+=($!)
"$BOARD" --print-path --link board-steps --wave steps --rate 4 >/dev/null &
board_pids+=($!)
sleep 0.5

# The second board is unplugged a third of the way in and plugged in again 3 s later.
( sleep "$((SECONDS_TO_RUN / 3))"; kill -USR1 "${board_pids[1]}"
  sleep 3; kill -USR2 "${board_pids[1]}" ) &

"$BUILD/native/logger/tavrin-log" --csv readings.csv --duration "$SECONDS_TO_RUN" \
  board-sine board-steps

echo
echo "== $DEMO/readings.csv: the first rows, and every event"
head -n 6 "$DEMO/readings.csv"
echo "..."
grep -v ',$' "$DEMO/readings.csv" | tail -n +2
