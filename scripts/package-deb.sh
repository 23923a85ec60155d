#!/usr/bin/env bash
# The logger's Debian packages, tavrin-log_<version>_amd64.deb and _arm64.deb, made
# with debhelper from packaging/debian (arm64 against the root of
# scripts/arm64-root.sh) and each passed through lintian.
# Usage: package-deb.sh VERSION OUT_DIR
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
VERSION="$1"
OUT="$2"
JOBS="$(nproc)"
ARM64_ROOT="$ROOT/build/arm64-root"

changelog_version="$(dpkg-parsechangelog -l "$ROOT/packaging/debian/changelog" -S Version)"
if [ "$changelog_version" != "$VERSION" ]; then
  echo "package-deb.sh: packaging/debian/changelog is at $changelog_version, res/tavrin.rc at $VERSION" >&2
  exit 1
fi

bash "$ROOT/scripts/arm64-root.sh" "$ARM64_ROOT"

build_arch="$(dpkg --print-architecture)"
for arch in amd64 arm64; do
  work="$ROOT/build/deb/$arch"
  rm -rf "$work"
  mkdir -p "$work/src"
  # The tree's folders through links, its files copied (a package would ship a
  # link to the README), and a debian/ of its own: debhelper writes into it.
  for entry in "$ROOT"/*; do
    if [ -d "$entry" ]; then
      [ "$(basename "$entry")" = build ] || ln -s "$entry" "$work/src/"
    else
      cp "$entry" "$work/src/"
    fi
  done
  cp -r "$ROOT/packaging/debian" "$work/src/debian"

  options=(-b -us -uc -a"$arch" -j"$JOBS")
  # A cross build: its build dependencies are in the arm64 root, not installed.
  [ "$arch" = "$build_arch" ] || options+=(-d)
  if ! (cd "$work/src" && TAVRIN_ARM64_ROOT="$ARM64_ROOT/sysroot" dpkg-buildpackage "${options[@]}") \
       >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    echo "package-deb.sh: the $arch package failed to build (all of it in $work/build.log)" >&2
    exit 1
  fi
  deb="$OUT/tavrin-log_${VERSION}_$arch.deb"
  cp "$work/tavrin-log_${VERSION}_$arch.deb" "$deb"
  lintian --fail-on error,warning "$deb"
  echo "$deb"
done
