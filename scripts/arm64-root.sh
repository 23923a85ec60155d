#!/usr/bin/env bash
# Unpacks the Debian arm64 packages of cmake/arm64/packages.txt, with what they
# depend on, into a root of the build's own: the arm64 tree compiles against it
# and qemu runs its programs with it (-L). Nothing is installed on the machine:
# apt works on a state and cache of its own, and dpkg-deb -x only unpacks.
# Usage: arm64-root.sh DIR   (the root is DIR/sysroot; a root already made from
# the same list is kept).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$1"
DIR="$(cd "$1" && pwd)"
SYSROOT="$DIR/sysroot"
APT_DIR="$DIR/apt"
LIST="$ROOT/cmake/arm64/packages.txt"

mapfile -t PACKAGES < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$LIST")
WANTED="$(printf '%s\n' "${PACKAGES[@]}")"
if [ -f "$SYSROOT/.packages" ] && [ "$(cat "$SYSROOT/.packages")" = "$WANTED" ]; then
  exit 0
fi

rm -rf "$DIR"
mkdir -p "$APT_DIR/sources" "$APT_DIR/state/lists/partial" "$APT_DIR/cache/archives/partial" "$SYSROOT"
: >"$APT_DIR/status"
: >"$APT_DIR/sources.list"

# The machine's own sources, each stanza (or line) restricted to arm64.
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -e "$sources" ] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" } { print $0 "\nArchitectures: arm64" }' "$sources" \
    >"$APT_DIR/sources/$(basename "$sources")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(\[[^]]*\] \)\?/deb [arch=arm64] /p' /etc/apt/sources.list >"$APT_DIR/sources/main.list"
fi

apt_arm64() {
  apt-get -q -o APT::Architecture=arm64 -o APT::Architectures=arm64 \
    -o Dir::State="$APT_DIR/state" -o Dir::State::status="$APT_DIR/status" \
    -o Dir::Cache="$APT_DIR/cache" -o Dir::Etc::SourceList="$APT_DIR/sources.list" \
    -o Dir::Etc::SourceParts="$APT_DIR/sources" -o Debug::NoLocking=1 "$@"
}
apt_arm64 update >/dev/null
apt_arm64 install -y --download-only --no-install-recommends "${PACKAGES[@]}" >/dev/null

# The libraries' symbols and shlibs files go to the root's DEBIAN/, where
# dpkg-shlibdeps -S ROOT finds them: the arm64 package's Depends.
mkdir -p "$SYSROOT/DEBIAN" "$APT_DIR/control"
for deb in "$APT_DIR"/cache/archives/*.deb; do
  dpkg-deb -x "$deb" "$SYSROOT"
  rm -rf "$APT_DIR/control"/*
  dpkg-deb -e "$deb" "$APT_DIR/control"
  for info in symbols shlibs; do
    if [ -f "$APT_DIR/control/$info" ]; then cat "$APT_DIR/control/$info" >>"$SYSROOT/DEBIAN/$info"; fi
  done
done
echo "$WANTED" >"$SYSROOT/.packages"
