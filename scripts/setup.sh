#!/usr/bin/env bash
# Installs everything the builds, the tests, the demo and the benchmarks need on Debian 12.
# Safe to run again: it only installs what is missing.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  cmake g++ make googletest python3
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 wine64
  xvfb x11-utils imagemagick fonts-wqy-zenhei fonts-dejavu-core locales
  gcc-multilib g++-multilib
  clang libclang-rt-14-dev lld qemu-user-static binutils-aarch64-linux-gnu
  libcli11-dev libserialport-dev pkg-config
  nsis zip build-essential debhelper lintian
  libboost-dev nlohmann-json3-dev nodejs chromium prometheus
  systemd
  libssl-dev openssl libyaml-cpp-dev libcrypt-dev
  mosquitto mosquitto-clients libmosquitto-dev
)

# Debian's nodejs comes without npm, which is a package of its own; a Node.js from elsewhere
# brings its own npm and conflicts with Debian's, so the package is wanted only when the command
# is missing.
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

missing_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  NEED_UPDATE=1
fi

mapfile -t MISSING < <(missing_packages)
if [ "${#MISSING[@]}" -gt 0 ] || [ -n "${NEED_UPDATE:-}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  mapfile -t MISSING < <(missing_packages)
  if [ "${#MISSING[@]}" -gt 0 ]; then
    $SUDO apt-get install -y -q --no-install-recommends "${MISSING[@]}"
  fi
fi

# Wine shows the Chinese texts only under a zh_CN locale (ANSI code page 936).
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  $SUDO sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen
fi

# The page's libraries and the browser tests' driver are pinned for Debian 12's Node.js (18);
# an older one on the PATH (from elsewhere) would fail them in ways that hide the cause.
NODE_MAJOR_NEEDED=18
node_major="$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)"
if [ "$node_major" -lt "$NODE_MAJOR_NEEDED" ]; then
  echo "setup: Node.js $NODE_MAJOR_NEEDED or newer is needed (Debian 12's nodejs);" \
    "$(command -v node || echo 'no node') is version $(node --version 2>/dev/null || echo none)" >&2
  exit 1
fi

# The logger page's chart library and the browser tests' driver, as the lock file pins them.
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! "$ROOT/node_modules/.package-lock.json" -nt "$ROOT/package-lock.json" ]; then
  (cd "$ROOT" && npm ci --no-audit --no-fund --loglevel=error)
fi
