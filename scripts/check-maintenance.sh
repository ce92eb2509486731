#!/usr/bin/env bash
# Runs every command of the README's section "A stand over the years" as written there, on a
# database of its own in a temporary application folder, and checks what each one must do:
# the backup is taken while another attachment holds the file, the restored file belongs to
# group firebird with mode 0660 and holds every record, the statistics show the header and the
# measurement table, the count is right, the sweep ends well. A command line of the section that
# this script does not know fails the check, so that the section and the check stay together.
# Usage: scripts/check-maintenance.sh   (exit 0 when every command did its work)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
stand_name=check-maintenance
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"

fail() {
  echo "check-maintenance: $*" >&2
  exit 1
}

work="$(mktemp -d)"
holder=""
# Ends the attachment that stands for a running program: isql-fb reads QUIT and ends.
release() {
  if [ -n "$holder" ]; then
    echo "QUIT;" >&3 || true
    exec 3>&-
    wait "$holder" 2>/dev/null || true
    holder=""
  fi
}
cleanup() {
  release
  rm -rf "$work"
}
trap cleanup EXIT

app="$work/soft/stand"
db="$app/db/RERI.FDB"
mkdir -p "$app/db"
(stand_firebird_env "$app") || fail "no engine configuration"
FIREBIRD="$app/Config/firebird" bash "$here/scripts/create-db.sh" "$db" >/dev/null 2>&1 || fail "create-db failed"
records=1500
FIREBIRD="$app/Config/firebird" stand_sql "$db" "$work/fill.sql" >/dev/null <<EOF || fail "filling the database failed"
INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES ('W1', 'B1', 'S1');
SET TERM ^;
EXECUTE BLOCK AS DECLARE N INTEGER = 1; DECLARE K INTEGER;
BEGIN
  SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = 'W1' INTO :K;
  WHILE (N <= $records) DO BEGIN
    INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT, T_01) VALUES (:K, :N, CURRENT_TIMESTAMP, 125.5);
    N = N + 1;
  END
END^
SET TERM ;^
COMMIT;
EOF

# The section's command lines (indented by four spaces), placeholders filled in.
section="$(awk '/^## A stand over the years/{on=1; next} /^## /{on=0} on' "$here/README.md")"
[ -n "$section" ] || fail "README has no section \"A stand over the years\""
mapfile -t commands < <(printf '%s\n' "$section" | sed -n 's/^    //p')
[ ${#commands[@]} -ge 6 ] || fail "the section holds ${#commands[@]} commands"

backup="$work/backup.fbk"
restored="$work/restored.fdb"
fill() {
  local c="$1"
  c="${c//<application folder>/$app}"
  c="${c//<database file>/$db}"
  c="${c//<backup file.fbk>/$backup}"
  c="${c//<restored file.fdb>/$restored}"
  printf '%s' "$c"
}

# A program of the stand has the file open while the backup runs.
mkfifo "$work/held"
"$here/scripts/fbtool.sh" -a "$app" isql-fb -q -user SYSDBA "$db" < "$work/held" > "$work/held.out" 2>&1 &
holder=$!
exec 3> "$work/held"
echo "SELECT COUNT(*) FROM AUFTRAEGE;" >&3
for _ in $(seq 100); do grep -qw 1 "$work/held.out" && break; sleep 0.1; done
grep -qw 1 "$work/held.out" || fail "the attachment of the running program did not open the file"

cd "$here"
for raw in "${commands[@]}"; do
  cmd="$(fill "$raw")"
  echo "== $raw"
  case "$raw" in
    "mv "*) release ;;  # the programs end before the file is replaced
  esac
  out="$(bash -c "$cmd" 2>&1)" || { echo "$out" >&2; fail "command failed: $cmd"; }
  case "$raw" in
    *"gbak -b"*)
      [ -s "$backup" ] || fail "no backup written" ;;
    *"gbak -c"*)
      [ -f "$restored" ] || fail "no file restored"
      mode="$(stat -c '%a' "$restored")"
      [ "$mode" = 660 ] || fail "restored file has mode $mode, not 660"
      if getent group firebird >/dev/null; then
        group="$(stat -c '%G' "$restored")"
        [ "$group" = firebird ] || fail "restored file belongs to group $group, not firebird"
      else
        echo "   (no group firebird on this machine: the group is not checked)"
      fi ;;
    "mv <database file> <database file>.old")
      [ -f "$db.old" ] || fail "the old file was not kept" ;;
    "mv <restored file.fdb> <database file>")
      [ -f "$db" ] && [ ! -e "$restored" ] || fail "the restored file is not in place" ;;
    *"gstat -h"*)
      grep -q "Oldest active" <<<"$out" || { echo "$out" >&2; fail "no header statistics"; } ;;
    *"gstat -r -t MESSDATEN"*)
      grep -q "MESSDATEN" <<<"$out" && grep -q "versions" <<<"$out" || { echo "$out" >&2; fail "no table statistics"; } ;;
    *"SELECT COUNT(*) FROM MESSDATEN"*)
      grep -qw "$records" <<<"$out" || { echo "$out" >&2; fail "the restored database does not hold $records records"; } ;;
    *"gfix -sweep"*)
      ;;
    *)
      fail "a command of the section that this check does not know: $raw" ;;
  esac
done
echo "check-maintenance: every command of \"A stand over the years\" did its work"
