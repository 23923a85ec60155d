#!/usr/bin/env bash
# Makes the README's pictures of the logger's page, docs/logger-page.png and
# docs/logger-alarm.png, from real runs of tavrin-log on virtual boards (about 80 s,
# both at once). Run by hand; the tests never write docs/.
#
# The boards are at /dev/ttyUSB0 and /dev/ttyUSB1 as a user's would be, without
# writing the machine's /dev: each run has a mount namespace of its own, in which
# /dev is a tmpfs of links to the real entries, and the boards add theirs.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
JOBS="${JOBS:-$(nproc)}"

bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/build.sh"
build_native

export TAVRIN_LOGGER="$BUILD/native/logger/tavrin-log"
export TAVRIN_BOARD="$BUILD/native/tools/virtual_board/virtual_board"
PRIVATE="$(mktemp -d "${TMPDIR:-/tmp}/tavrin-pictures-XXXXXX")"
# Once the runs have ended (also on Ctrl-C). The real /dev is mounted on folders in
# here only inside the namespaces: out here they are empty.
trap 'wait; rm -rf "$PRIVATE"' EXIT

# A process namespace too, so that whatever a run started ends with it, also on a
# failure or Ctrl-C. Only root may mount; anyone else is root of a user namespace for it.
NAMESPACE=(unshare --mount --propagation private --pid --fork --kill-child)
if [ "$(id -u)" -ne 0 ]; then NAMESPACE+=(--user --map-root-user); fi

# Runs one picture's script with its own /dev; the real one stays reachable at a
# folder of this run's, seen only inside the namespace.
with_own_dev() {
  local real="$PRIVATE/$1-dev"
  mkdir "$real"
  # shellcheck disable=SC2016  # the inner script's $1 and $@ are its own
  "${NAMESPACE[@]}" bash -c '
    set -e
    mount --rbind /dev "$1"
    mount -t tmpfs -o mode=755 tavrin-dev /dev
    ln -s "$1"/* /dev/
    rm -f /dev/ttyUSB0 /dev/ttyUSB1  # an adapter of the machine'"'"'s own, if any, is not shown
    shift
    exec "$@"' with-own-dev "$real" env TMPDIR="$PRIVATE" node "$ROOT/scripts/logger-pictures.mjs" "$1" "$2"
}

with_own_dev page "$ROOT/docs/logger-page.png" & page=$!
with_own_dev alarm "$ROOT/docs/logger-alarm.png" & alarm=$!
failed=0
wait "$page" || failed=1
wait "$alarm" || failed=1
if [ "$failed" -ne 0 ]; then exit 1; fi

# A palette of 256 colours (ImageMagick, of the set-up's packages): under half the size,
# and no difference to the eye (51 dB PSNR).
for picture in "$ROOT"/docs/logger-{page,alarm}.png; do
  convert "$picture" -strip +dither -colors 256 "$picture"
done
ls -l "$ROOT"/docs/logger-{page,alarm}.png
