#!/usr/bin/env bash
# The demo: sets up, builds, and runs Tavrin.exe under Wine on a virtual board that
# sends a slow sine through both ranges on COM5. On a desktop the window is yours:
# choose COM5 and press 打开串口. Without a display it runs on Xvfb, opens the port
# itself, and saves screenshots of the meter window and the about box.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
JOBS="$(nproc)"
PORT=5  # Wine gives the machine's own serial ports the lowest COM numbers
SHOTS="$BUILD/demo"
CAPTION="自动换档直流电压表"

bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/build.sh"
build_native && build_windows

export WINEPREFIX="$BUILD/wineprefix-demo"
had_display=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then had_display=1; fi
source "$ROOT/scripts/wine-env.sh"
wine_env_prepare_prefix
# The display first: the services that the server starts make the desktop window.
wine_env_start_display
# A server of its own, its output discarded.
wine_env_start_server

board_pid=""
cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null
  wine_env_stop
}
trap cleanup EXIT

"$BUILD/native/tools/virtual_board/virtual_board" --wineprefix "$WINEPREFIX" --com "$PORT" \
  --wave sine --amplitude 12 --period 30 --rate 4 >"$BUILD/demo-board.log" 2>&1 &
board_pid=$!
for _ in $(seq 50); do grep -q '^ready' "$BUILD/demo-board.log" && break; sleep 0.1; done

TAVRIN="$BUILD/windows/ui/Tavrin.exe"
if [ "$had_display" = 1 ]; then
  echo "The virtual board is on COM$PORT: choose COM$PORT and press 打开串口."
  wine "$TAVRIN"
  exit 0
fi

# On Xvfb a Wine desktop draws the window's caption; the test driver works the window.
DESKTOP="/desktop=Tavrin,1024x768"
mkdir -p "$SHOTS"
wine explorer "$DESKTOP" "$TAVRIN" &
shoot() { sleep "$1"; import -window root -crop 1024x768+0+0 "$SHOTS/$2"; echo "saved $SHOTS/$2" >&2; }
{
  echo "attach 20000 $CAPTION"
  echo "select 1000 $((PORT - 1))"
  echo "click 1001"
  shoot 8 meter.png
  echo "syscommand 16"
  echo "dialog 5000 关于 Tavrin"
  shoot 3 about.png
  echo "dialog_press 5000"
  echo "key esc"
  echo "exited 10000"
} | wine explorer "$DESKTOP" "$BUILD/windows/tests/e2e/tavrin_e2e_driver.exe" >/dev/null
