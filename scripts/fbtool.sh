#!/usr/bin/env bash
# Runs one of Firebird's tools on a stand database, also while the programs have it open:
#   scripts/fbtool.sh [-a <application folder>] isql-fb|gbak|gfix|gstat [arguments of the tool...]
# The tool runs with the programs' engine configuration (SuperClassic, from <application
# folder>/Config/firebird; the application folder defaults to the current folder) and without
# FIREBIRD_LOCK, so that it uses the engine's built-in lock folder as the programs do and shares
# the database file with them. A tool with a lock folder of its own would overwrite the programs'
# pages without a word; one with the system's configuration holds the file for itself alone.
# When the application folder has no Config/firebird yet (no program has started there), a
# temporary one of the same content is used.
# gstat is the statistics tool (Debian calls it fbstat; either name works). A database file that
# gbak restores (-c, -r, -rep, -recreate) is given to group firebird with mode 0660 once gbak has
# made it, as scripts/create-db.sh does, so that every account of the stand opens it at once.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"

usage() {
  echo "usage: $0 [-a <application folder>] isql-fb|gbak|gfix|gstat [arguments of the tool...]" >&2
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
  gstat|fbstat)
    if command -v fbstat >/dev/null; then tool=fbstat; else tool=gstat; fi ;;
  *) usage ;;
esac
command -v "$tool" >/dev/null || { echo "fbtool: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }

# A restore's target: gbak's last argument when one of its switches restores.
restored=""
if [ "$tool" = gbak ] && [ $# -ge 2 ]; then
  for a in "$@"; do
    case "${a,,}" in
      -c|-cr|-cre|-crea|-creat|-create|-r|-re|-rec|-recr|-recre|-recrea|-recreat|-recreate|-rep|-repl|-repla|-replac|-replace|-replace_database)
        restored="${*: -1}" ;;
    esac
  done
fi

# The restored file belongs to the stand's group: group firebird, mode 0660 (-rw-rw----).
give_to_group() {
  [ -n "$restored" ] && [ -f "$restored" ] || return 0
  chmod 0660 "$restored" || true
  if chgrp firebird "$restored" 2>/dev/null; then
    echo "fbtool: restored $restored, group firebird, mode 0660 (rw-rw----)"
  else
    echo "fbtool: restored $restored, mode 0660, but could not give it to group firebird; other accounts of the stand open it only after: sudo chgrp firebird '$restored'" >&2
  fi
}
[ -d "$app" ] || { echo "fbtool: application folder $app does not exist" >&2; exit 2; }

if [ -n "${FIREBIRD_LOCK+set}" ]; then
  echo "fbtool: FIREBIRD_LOCK=$FIREBIRD_LOCK is not used: the tool shares the programs' lock folder" >&2
  unset FIREBIRD_LOCK
fi
if [ -f "$app/Config/firebird/firebird.conf" ]; then
  export FIREBIRD="$app/Config/firebird"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  stand_firebird_env "$work" || exit 2
fi
status=0
"$tool" "$@" || status=$?
[ $status -ne 0 ] || give_to_group
exit $status
