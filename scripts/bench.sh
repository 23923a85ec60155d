#!/usr/bin/env bash
# The benchmark command: installs what is missing, builds both trees, and runs in
# one go the soak, latency, CPU and start-up measurements of Tavrin.exe under Wine
# beside their floors, the long forms of the fault and load tests, and the long
# fuzzing run; prints one table and writes it to build/bench/results.md. Each
# name in BENCH_PARTS is an entry of the PARTS table in bench/bench.py; stderr
# tells which part runs and how long the run still takes.
# About 90 minutes: 40 for the meter window, 20 for the logger, 2 for tavrin-log.exe, 12 for its page,
# 15 for the fuzzing of view's loading and 1 for view.
# Shorter runs while working on it:
#   BENCH_SOAK_SECONDS (600)  BENCH_LATENCY_SECONDS (30)  BENCH_CPU_SECONDS (60)
#   BENCH_STARTUP_RUNS (7)    BENCH_PARTS (soak,latency,startup,load,fuzz,logger,logger-exe,web,view)
# and for tavrin-log (bench/logger/logger_bench.py): BENCH_LOGGER_CPU_SECONDS (20),
#   BENCH_LOGGER_LATENCY_SECONDS (30), BENCH_LOGGER_SOAK_SECONDS (600),
#   BENCH_LOGGER_KILL_CYCLES (100), BENCH_LOGGER_PLUG_CYCLES (100), BENCH_LOGGER_BOARDS (64),
#   BENCH_LOGGER_PARTS (cpu,alarms,tls,latency,kill,plug,soak,every)
# and for tavrin-log.exe (bench/logger_windows_bench.py): BENCH_LOGGER_WINDOWS_CPU_SECONDS (30),
#   BENCH_LOGGER_WINDOWS_LATENCY_SECONDS (30), BENCH_LOGGER_WINDOWS_BOARDS (16)
# and for tavrin-log's page (bench/web/web_bench.py, 12 minutes): BENCH_WEB_LATENCY_SECONDS (30),
#   BENCH_WEB_CPU_SECONDS (30), BENCH_WEB_SOAK_SECONDS (600), BENCH_WEB_PAGES (20), BENCH_WEB_BOARDS (64)
# and for view (bench/web/view_bench.py): BENCH_VIEW_SMALL_MB (10), BENCH_VIEW_LARGE_MB (100)
set -uo pipefail

# It takes no arguments: a run is long, so a mistyped option must not start one.
if [ "$#" -gt 0 ]; then
  case "$1" in
    -h|--help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "bench.sh: takes no arguments; its sizes come from the environment (--help)" >&2; exit 2 ;;
  esac
fi

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
JOBS="$(nproc)"

bash "$ROOT/scripts/setup.sh" || exit 1
source "$ROOT/scripts/build.sh"
build_native && build_windows || exit 1

# A prefix of its own, fresh each run, so that no test run shares its wineserver.
export WINEPREFIX="$BUILD/wineprefix-bench"
source "$ROOT/scripts/wine-env.sh"
# The modem-line library's hold-back against Wine's wait race delays each wait's
# first look at the line by 20 ms; the link copes with the race, so the figures
# are taken without it.
export TAVRIN_MODEM_LINES_DELAY_MS=0
rm -rf "$WINEPREFIX"
wine_env_prepare_prefix
# The display first: the services that the server starts make the desktop window.
wine_env_start_display || exit 1
wine_env_start_server
trap wine_env_stop EXIT

WIN="$BUILD/windows"
python3 "$ROOT/bench/bench.py" \
  --app "$WIN/ui/Tavrin.exe" \
  --driver "$WIN/tests/e2e/tavrin_e2e_driver.exe" \
  --probe "$WIN/tests/load/tavrin_load_probe.exe" \
  --board "$BUILD/native/tools/virtual_board/virtual_board" \
  --reader "$WIN/bench/bench_minimal_reader.exe" \
  --work-floor "$WIN/bench/bench_work_floor.exe" \
  --counter "$WIN/bench/bench_link_counter.exe" \
  --watch "$WIN/bench/bench_reading_watch.exe" \
  --floor "$WIN/bench/bench_floor_window.exe" \
  --fuzz "$ROOT/scripts/fuzz.sh" \
  --logger "$BUILD/native/logger/tavrin-log" \
  --logger-floor "$BUILD/native/bench/logger/bench_logger_floor" \
  --logger-watch "$BUILD/native/bench/logger/bench_file_watch" \
  --logger-exe "$WIN/logger/tavrin-log.exe" \
  --out-dir "$BUILD/bench" \
  --parts "${BENCH_PARTS:-soak,latency,startup,load,fuzz,logger,logger-exe,web,view}"
