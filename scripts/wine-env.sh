# Sourced by the test, demo and benchmark commands: one Wine prefix, one X display,
# the modem-line library, and the Chinese locale under which Wine uses code page 936.
# Expects ROOT (the source tree) and BUILD (the build folder) to be set.

export WINEPREFIX="${WINEPREFIX:-$BUILD/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
# No menu builder: it would copy each shortcut the installer test makes into the
# desktop menus of the Linux account, and leave them there after the uninstall.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8

# Wine's WaitCommEvent pends on a pseudo-terminal only with this library loaded
# (the serial link's tests of line events wait with it; Tavrin's own port does not).
MODEM_LINES_DIR="$BUILD/native/modem_lines"
export LD_PRELOAD="$MODEM_LINES_DIR/\$LIB/libtavrin_modem_lines.so"

# Starts Xvfb on a free display unless one is already set.
wine_env_start_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # A server of another root (a container's) can hold the display's abstract
    # socket with no file here: one that answers is someone else's.
    DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 50); do
      kill -0 "$WINE_ENV_XVFB_PID" 2>/dev/null || break  # lost the display to another server
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
  done
  echo "could not start Xvfb" >&2
  return 1
}

# Creates the prefix once; later calls reuse it.
wine_env_prepare_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
}

# Without a window manager (Xvfb) Wine waits about 2 s for one after each window
# closes; windows that Wine does not hand to a manager close at once.
wine_env_unmanaged_windows() {
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
}

# Keeps one Wine server and its device services up for the whole run, their
# output discarded: started by a test they would inherit that test's output,
# hold it open past the test's end, and may later dump their state there when
# a board's pseudo-terminal goes away.
# The server runs as a job of this shell (-f), not as the daemon it would make
# itself: a daemon leads a session of its own, and a session leader takes the
# first terminal it opens as its controlling one. That would be a board's
# pseudo-terminal, whose every unplug and end would then send the server a
# hang-up, which it answers with a dump of all its objects.
wine_env_start_server() {
  wineserver -f -p </dev/null >/dev/null 2>&1 &
  local server=$! i
  # Until it listens (in its own folder, where it works): a client started
  # sooner would start a server of its own.
  for i in $(seq 100); do
    [ -S "/proc/$server/cwd/socket" ] && break
    sleep 0.05
  done
  wine wineboot </dev/null >/dev/null 2>&1
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then kill "$WINE_ENV_XVFB_PID" 2>/dev/null || true; fi
}
