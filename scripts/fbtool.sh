#!/usr/bin/env bash
# Runs one of Firebird's tools on a stand database, also while the programs have it open:
#   scripts/fbtool.sh [-a <application folder>] isql-fb|gbak|gfix [arguments of the tool...]
# The tool runs with the programs' engine configuration (SuperClassic, from <application
# folder>/Config/firebird; the application folder defaults to the current folder) and without
# FIREBIRD_LOCK, so that it uses the engine's built-in lock folder as the programs do and shares
# the database file with them. A tool with a lock folder of its own would overwrite the programs'
# pages without a word; one with the system's configuration holds the file for itself alone.
# When the application folder has no Config/firebird yet (no program has started there), a
# temporary one of the same content is used.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"

usage() {
  echo "usage: $0 [-a <application folder>] isql-fb|gbak|gfix [arguments of the tool...]" >&2
  exit 2
}

app="$(pwd)"
if [ "${1:-}" = "-a" ]; then
  [ $# -ge 2 ] || usage
  app="$2"
  shift 2
fi
[ $# -ge 1 ] || usage
tool="$1"
shift
case "$tool" in
  isql-fb|gbak|gfix) ;;
  *) usage ;;
esac
command -v "$tool" >/dev/null || { echo "fbtool: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
[ -d "$app" ] || { echo "fbtool: application folder $app does not exist" >&2; exit 2; }

if [ -n "${FIREBIRD_LOCK+set}" ]; then
  echo "fbtool: FIREBIRD_LOCK=$FIREBIRD_LOCK is not used: the tool shares the programs' lock folder" >&2
  unset FIREBIRD_LOCK
fi
if [ -f "$app/Config/firebird/firebird.conf" ]; then
  export FIREBIRD="$app/Config/firebird"
  "$tool" "$@"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  stand_firebird_env "$work" || exit 2
  status=0
  "$tool" "$@" || status=$?
  exit $status
fi
