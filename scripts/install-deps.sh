#!/usr/bin/env bash
# Installs the Debian 12 packages the suite builds, runs and tests with, and adds the account it
# is run for (the caller of sudo, or the account itself) to group firebird.
#   --own-account   run by root for itself (the demo): no advice on the stand's other accounts
set -euo pipefail
own_account=0
case "${1:-}" in
  "") ;;
  --own-account) own_account=1 ;;
  *) echo "usage: $0 [--own-account]" >&2; exit 2 ;;
esac
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev libxcb1-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libqcustomplot-dev libxlsxwriter-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils python3-xlrd
  clang-14 libclang-rt-14-dev
  xvfb xauth x11-utils xdotool fonts-liberation2
  qt6-translations-l10n iproute2 util-linux
)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The embedded engine of every program keeps its lock files in the machine's lock folder
# /tmp/firebird and gives them group firebird: every account that runs the programs or
# Firebird's tools on a stand database belongs to that group.
account="${SUDO_USER:-}"
[ "$(id -u)" -eq 0 ] || account="$(id -un)"
if ! getent group firebird >/dev/null; then
  echo "install-deps: there is no group firebird; the programs of several accounts cannot share a database" >&2
elif [ -z "$account" ] || [ "$account" = root ]; then
  [ $own_account -eq 1 ] ||
    echo "install-deps: add every account that runs the stand's programs to group firebird (adduser <account> firebird), then log in again"
elif id -nG "$account" | tr ' ' '\n' | grep -qx firebird; then
  echo "install-deps: account $account is in group firebird"
else
  $SUDO usermod -a -G firebird "$account"
  echo "install-deps: account $account added to group firebird; log out and in again before starting the programs"
fi
