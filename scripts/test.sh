#!/usr/bin/env bash
# The test command: installs what is missing, builds both trees and runs every test
# (native, the arm64 logger under qemu, sanitizers, a short fuzzing run, the Windows tests
# under Wine, and the release's Windows installer and Debian packages).
set -uo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build"
JOBS="$(nproc)"

bash "$ROOT/scripts/setup.sh" || exit 1
source "$ROOT/scripts/build.sh"

failed=()
run_step() {
  local name="$1"; shift
  echo "=== $name"
  if ! "$@"; then failed+=("$name"); fi
}

build_native && build_sanitized && build_windows && build_windows_checked && build_arm64 || exit 1

run_step "native tests" ctest --test-dir "$BUILD/native" --output-on-failure -j "$JOBS"
run_step "arm64 tests (qemu)" ctest --test-dir "$BUILD/arm64" --output-on-failure -j "$JOBS"
run_step "sanitizer tests" ctest --test-dir "$BUILD/asan" --output-on-failure -j "$JOBS"
run_step "thread sanitizer tests" ctest --test-dir "$BUILD/tsan" --output-on-failure -j "$JOBS"
run_step "fuzzing (short)" "$ROOT/scripts/fuzz.sh" short

# A fresh prefix of the tests' own for every run, shared by every Windows test of
# the run: never the one a user set, nor build/wineprefix, which the README's
# examples use.
export WINEPREFIX="$BUILD/wineprefix-test"
source "$ROOT/scripts/wine-env.sh"
rm -rf "$WINEPREFIX"
wine_env_prepare_prefix
# The display first: the services that the server starts make the desktop
# window, which needs it.
wine_env_start_display || exit 1
wine_env_start_server
wine_env_unmanaged_windows
trap wine_env_stop EXIT

# The Windows tests share COM port numbers and one prefix, so they run one at a time.
run_step "windows tests" ctest --test-dir "$BUILD/windows" --output-on-failure
run_step "windows tests, assertions on" ctest --test-dir "$BUILD/windows-checked" --output-on-failure

# The zip and the installer of scripts/package.sh, installed and uninstalled in the prefix.
release_tests() {
  bash "$ROOT/scripts/package.sh" >/dev/null &&
  python3 "$ROOT/tests/release/installer_test.py" --release "$BUILD/release" \
    --driver "$BUILD/windows/tests/e2e/tavrin_e2e_driver.exe" \
    --board "$BUILD/native/tools/virtual_board/virtual_board"
}
run_step "release tests" release_tests
# The Debian packages that package.sh made beside them: installed, run and removed.
run_step "Debian package tests" python3 "$ROOT/tests/release/deb_package_test.py" \
  --release "$BUILD/release" --board "$BUILD/native/tools/virtual_board/virtual_board" \
  --arm64-archives "$BUILD/arm64-root/apt/cache/archives"

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test steps passed"
