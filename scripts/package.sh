#!/usr/bin/env bash
# The release: builds the Windows tree and puts Tavrin.exe, tavrin-log.exe
# and the Windows users' README.txt into build/release, as a zip and as an installer made with NSIS,
# and beside them the logger's Debian packages for amd64 and arm64 (scripts/package-deb.sh),
# all named with the version of the program's version resource (res/tavrin.rc).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
JOBS="$(nproc)"

bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/build.sh"
build_windows

# FILEVERSION 1,0,0,1 -> 1.0.0.1
VERSION="$(sed -n 's/^ *FILEVERSION *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\) *$/\1.\2.\3.\4/p' \
             "$ROOT/res/tavrin.rc")"
if [ -z "$VERSION" ]; then
  echo "package.sh: no FILEVERSION a,b,c,d in res/tavrin.rc" >&2
  exit 1
fi

OUT="$BUILD/release"
STAGE="$OUT/Tavrin-$VERSION"
rm -rf "$OUT"
mkdir -p "$STAGE"
cp "$BUILD/windows/ui/Tavrin.exe" "$BUILD/windows/logger/tavrin-log.exe" "$STAGE/"
# For Notepad: CRLF line ends, and a byte-order mark that marks the text as UTF-8.
{ printf '\xef\xbb\xbf'; sed -e 's/\r$//' -e 's/$/\r/' "$ROOT/packaging/windows/README.txt"; } \
  >"$STAGE/README.txt"

(cd "$OUT" && zip -q -r -X "tavrin-$VERSION-win32.zip" "Tavrin-$VERSION")
makensis -V2 -DVERSION="$VERSION" -DSTAGE_DIR="$STAGE" -DOUT_FILE="$OUT/tavrin-$VERSION-setup.exe" \
  "$ROOT/packaging/tavrin.nsi"

echo "$OUT/tavrin-$VERSION-win32.zip"
echo "$OUT/tavrin-$VERSION-setup.exe"
bash "$ROOT/scripts/package-deb.sh" "$VERSION" "$OUT"
