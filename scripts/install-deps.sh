#!/usr/bin/env bash
# Installs the Debian 12 packages the suite builds, runs and tests with.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libqcustomplot-dev libxlsxwriter-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils python3-xlrd
  clang-14 libclang-rt-14-dev
  xvfb xauth x11-utils fonts-liberation2
  qt6-translations-l10n iproute2 util-linux
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
