#!/usr/bin/env bash
# Creates an empty RERI database file from database/schema/reri.sql with isql-fb in embedded
# mode (no server). Usage: scripts/create-db.sh <file.fdb>
# The file must not exist yet. When FIREBIRD is not set, a temporary Firebird configuration
# folder (SuperClassic, a copy of the system's intl folder for WIN1252) is used. The new file is
# given to group firebird with mode 0660, so that every account of the stand (each one is in
# that group) opens it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"
schema="$here/database/schema/reri.sql"
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 <file.fdb>" >&2
  exit 2
fi
target="$1"
case "$target" in
  /*) ;;
  *) target="$(pwd)/$target" ;;
esac
case "$target" in
  *\'*|*:*) echo "create-db: file name must not contain ' or :" >&2; exit 2 ;;
esac
if [ -e "$target" ]; then
  echo "create-db: $target exists already" >&2
  exit 1
fi
mkdir -p "$(dirname "$target")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ -z "${FIREBIRD:-}" ]; then
  stand_firebird_env "$work" || exit 1
fi

{
  echo "SET SQL DIALECT 3;"
  echo "CREATE DATABASE '$target' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;"
  echo "SET BAIL ON;"
  cat "$schema"
} > "$work/create.sql"

if ! isql-fb -q -b -ch WIN1252 -i "$work/create.sql" > "$work/out.txt" 2>&1 || grep -q "Statement failed" "$work/out.txt"; then
  cat "$work/out.txt" >&2
  rm -f "$target"
  echo "create-db: creating $target failed" >&2
  exit 1
fi

# Every account of the stand belongs to group firebird: the file is the group's, whoever made it.
# An account that may not give it to the group (it is not in the group yet) keeps its file and is
# told how to give it.
chmod 0660 "$target"
if chgrp firebird "$target" 2>/dev/null; then
  echo "create-db: created $target, group firebird, mode 0660 (rw-rw----)"
else
  echo "create-db: created $target, mode 0660, but could not give it to group firebird; other accounts of the stand open it only after: sudo chgrp firebird '$target'" >&2
fi
