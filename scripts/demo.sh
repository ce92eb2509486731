#!/usr/bin/env bash
# The demo stand: builds the suite, sets up a fresh application folder demo/soft/stand inside
# the checkout with three test lines (RERI15, RERI16, RERI19), an embedded database holding a
# few released orders, the detail report template, and one PLC stand-in per line on 127.0.0.1;
# then it starts the stand as a stand starts: the PLC stand-ins first, then the administration
# tool bar (perivane), whose autostart starts one controller per line. The evaluation program
# is started from the tool bar's "Auswertung" button.
# Line RERI15's PLC already holds a running order, with that order's presets, so records arrive
# at once. The stand-ins run 20 times faster than real time (see $speed).
#
#   scripts/demo.sh           shows the programs (under a virtual display when there is
#                             none); Ctrl+C, or closing the tool bar, ends it all
#   scripts/demo.sh --check   runs the stand for about 40 s on a virtual display of its own,
#                             then checks it (exit 0/1): the tool bar started the controllers,
#                             every controller window lies whole on the screen and covers
#                             neither the tool bar nor another; the running order's records agree
#                             with the order and reached the database as fast as the stand-in
#                             stored them; the detail report template is in place; the orders'
#                             data folder fits its column; the stand's settings are still in the
#                             settings file; nothing is left running. After installing and
#                             building, the check runs in a network namespace of its own with
#                             loopback only (scripts/lib/loopback.sh)
#
# Every run, --check too, starts afresh: it deletes the demo folder of the previous run, orders
# made in it included, but never that of a demo still running: a run that finds one refuses and
# names it (the demo's lock, demo/demo.lock, is held by the script and every program of its
# stand). Programs an earlier demo left running without its script are ended first. A run whose
# PLC ports another program holds (another checkout's demo) stops before it builds or deletes
# anything.
# Every process the script starts is ended by its id when the script ends, also on any number of
# Ctrl+C, SIGTERM or SIGHUP; demo/demo.pids lists the ids of those that run (a program the tool
# bar started leaves the list when it ends; once the demo ended, those that ran at its end).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/lib/stand.sh
. "$here/scripts/lib/stand.sh"

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
check_seconds=40
bin="$here/build/release/bin"
demo="$here/demo"
soft="$demo/soft"
app="$soft/stand"
logs="$demo/logs"
db="$app/db/RERI_DEMO.FDB"

# ---- One demo of this checkout at a time ----
# The lock file stays when a run clears the demo folder; the script and every program of its
# stand hold it open (they inherit its descriptor), so it is held as long as any of them runs.
# It names the script that took it: "<pid> <application folder>".
lock="$demo/demo.lock"
pids_file="$demo/demo.pids"
mkdir -p "$demo"
# The check, started again inside its namespace, keeps the descriptor and the lock it took.
[ /proc/$$/fd/9 -ef "$lock" ] || exec 9>>"$lock"
# The command line of a process, its words joined by blanks.
command_of() {  # pid
  { tr '\0' ' ' < "/proc/$1/cmdline"; } 2>/dev/null || true
}
# The processes, other than this script, that have the lock file open.
lock_holders() {
  local f p open_by=()
  for f in /proc/[0-9]*/fd/*; do
    [ "$f" -ef "$lock" ] || continue
    p="${f#/proc/}"
    p="${p%%/*}"
    [ "$p" = "$$" ] || [ "$p" = "${BASHPID:-}" ] || open_by+=("$p")
  done
  [ ${#open_by[@]} -eq 0 ] || printf '%s\n' "${open_by[@]}" | sort -un
}
if ! flock -n 9; then
  read -r owner owner_app < "$lock" || true
  holders="$(lock_holders)"
  if [ -n "${owner:-}" ] && grep -qx "$owner" <<<"$holders"; then
    echo "demo: a demo of this checkout is running (pid $owner, folder ${owner_app:-$app}): end it first" \
      "(Ctrl+C in its terminal, or kill $owner); nothing was deleted" >&2
    [ $check -eq 0 ] || echo "demo check: NOT RUN: the stand of the running demo (pid $owner) is left as it is" >&2
    exit 1
  fi
  # The script of the demo that took the lock has ended; programs of its stand may still run:
  # they are ended. Others that have the file open (a passing one) get 10 s to let it go.
  own=()
  for p in $holders; do
    case "$(command_of "$p")" in
      "$bin/"* | "Xvfb "*) own+=("$p") ;;
    esac
  done
  if [ ${#own[@]} -gt 0 ]; then
    echo "demo: an earlier demo left programs of its stand running; they are ended:" >&2
    for p in "${own[@]}"; do echo "  $p $(command_of "$p")" >&2; done
    stand_stop_pids "${own[@]}"
  fi
  if ! flock -w 10 9; then
    echo "demo: the demo folder $demo is still in use by: $(lock_holders | tr '\n' ' ')" >&2
    exit 1
  fi
fi
echo "$$ $app" > "$lock"

# ---- The lines: display name, identifier (the settings section), PLC port, seed ----
names=("RERI 15" "RERI 16" "RERI 19")
ids=(RERI15 RERI16 RERI19)
ports=(21501 21502 21503)
seeds=(15 16 19)

# A port held by another program is named, and the demo stops before it deletes or builds
# anything; a stand-in this checkout's demo left there (from a run of an older script) is ended.
port_holder() {  # port: the pid listening on it, or "?" for a process of another account
  local l
  l="$(ss -H -ltnp "sport = :$1" 2>/dev/null | head -1)"
  [ -n "$l" ] || return 0
  l="$(sed -n 's/.*pid=\([0-9]*\).*/\1/p' <<<"$l")"
  echo "${l:-?}"
}
check_ports() {
  local i p c
  for i in "${!ids[@]}"; do
    p="$(port_holder "${ports[$i]}")"
    [ -n "$p" ] || continue
    c="$( [ "$p" = "?" ] || command_of "$p")"
    if [[ "$c" == "$bin/plcsim "* ]]; then
      echo "demo: an earlier demo's PLC stand-in of ${ids[$i]} still holds port ${ports[$i]} (pid $p): ended" >&2
      stand_stop_pids "$p"
      continue
    fi
    if [[ "$c" == *"/plcsim "* ]]; then
      echo "demo: port ${ports[$i]} of ${ids[$i]} is held by the PLC stand-in of another demo (pid $p, $c):" \
        "end that demo first; nothing was deleted" >&2
    else
      echo "demo: port ${ports[$i]} of ${ids[$i]} is held by another program (pid $p${c:+, $c}): end it first;" \
        "nothing was deleted" >&2
    fi
    exit 1
  done
}

# The check runs its stand in a namespace of its own (below), where other demos' ports are not
# seen: it looks at its ports there.
[ $check -eq 1 ] || check_ports

# RERI_DEMO_NETNS is set where the check runs again inside its namespace: it was built already.
if [ -z "${RERI_DEMO_NETNS:-}" ]; then
  echo "demo: installing the missing packages and building the suite (scripts/build.sh release)"
  if [ "$(id -u)" -eq 0 ]; then
    # root runs the demo for itself: no word on the stand's other accounts.
    "$here/scripts/install-deps.sh" --own-account
  else
    "$here/scripts/install-deps.sh"
  fi
  "$here/scripts/build.sh" release
  if [ $check -eq 1 ]; then
    # shellcheck source=scripts/lib/loopback.sh
    . "$here/scripts/lib/loopback.sh"
    loopback_setup
    if [ ${#LOOPBACK[@]} -gt 0 ]; then
      RERI_DEMO_NETNS=1 exec "${LOOPBACK[@]}" "$0" --check
    fi
  fi
fi
for p in perivane morvik lumora plcsim detailvorlage; do
  if [ ! -x "$bin/$p" ]; then
    echo "demo: $bin/$p was not built" >&2
    exit 1
  fi
done

running_line=0          # index of the line whose PLC holds a running order at start
running_records=3       # records that PLC holds already
ruhetemp=20             # rest temperature of every line (°C)
# Pace: simulated seconds per real second. An order stores a record every 2 minutes in its first
# hour and every 10 minutes after it: at this speed one record every 6 s, then every 30 s, while
# a controller fetches one record per status reply (every 2 to 3 s); a 24-hour order runs for
# 72 minutes.
speed=20
# The windows: the tool bar spans the top of the screen (27 px high); the controller windows
# (1280 x 420) lie one below the other under it, 30 px apart, each whole in sight, on a virtual
# screen high enough for the three: without a window manager no window can be raised or moved.
screen_w=1600
screen_h=1400
ctrl_left=1
ctrl_top=40
ctrl_step=450

# The orders' data folder: an order stores its data folder in a column of 40 characters, so it
# lies at a short path of the user's own rather than in the checkout; the path's tag (from the
# checkout's folder) gives every checkout its own.
data_root="/tmp/reri-demo-$(id -u)-$(printf '%s' "$here" | sha256sum | cut -c1-8)"
datapath="$data_root/Data"
if [ -L "$data_root" ] || { [ -e "$data_root" ] && [ ! -O "$data_root" ]; }; then
  echo "demo: $data_root exists and is not a folder of this user's: remove it first" >&2
  exit 1
fi
[ $check -eq 0 ] || check_ports
echo "demo: setting up a fresh stand in $app (the previous demo folder and its orders are deleted)"
find "$demo" -mindepth 1 -maxdepth 1 ! -name demo.lock -exec rm -rf {} +
rm -rf "$data_root"
mkdir -p "$app/Config" "$app/db" "$app/Reports" "$logs"
mkdir -m 700 "$data_root"
mkdir "$datapath"
# The programs' runtime folder, their own and Qt's.
export RERI_RUNTIME_DIR="$demo/run"
export XDG_RUNTIME_DIR="$RERI_RUNTIME_DIR"
mkdir -p "$RERI_RUNTIME_DIR"
chmod 700 "$RERI_RUNTIME_DIR"

# ---- Settings (Windows-1252, CR LF): every line points at its own stand-in on 127.0.0.1 ----
{
  printf '[PROGRAMM]\r\n'
  printf 'Erfassungsprogramm=%s\r\n' "$bin/morvik"
  printf 'Auswerteprogramm=%s\r\n' "$bin/lumora"
  printf 'Autostart_Strang=1\r\n'
  printf 'AnzahlStraenge=%d\r\n' "${#ids[@]}"
  for i in "${!ids[@]}"; do
    printf 'Strang%d=%s\r\n' "$((i + 1))" "${names[$i]}"
  done
  printf '[PATH]\r\n'
  printf 'Datapath=%s\r\n' "$datapath"
  # The programs' own logs beside their output (else the folder would be named after whichever
  # program wrote the key first).
  printf 'CommonAppPath=%s\r\n' "$logs"
  for i in "${!ids[@]}"; do
    printf '[%s]\r\n' "${ids[$i]}"
    printf 'Aktiv=ja\r\n'
    printf 'IPAdresse=127.0.0.1\r\n'
    printf 'Port=%d\r\n' "${ports[$i]}"
    printf 'StatusFrequenz=2000\r\n'
    printf 'Ruhetemp=%d\r\n' "$ruhetemp"
    printf 'left=%d\r\n' "$ctrl_left"
    printf 'top=%d\r\n' "$((ctrl_top + ctrl_step * i))"
  done
  printf '[RERI_DB]\r\n'
  printf 'server name=%s\r\n' "$db"
} > "$app/Config/KELBRAND.INI"

# ---- The detail report template, as the evaluation program's report designer starts one ----
echo "demo: writing the detail report template and creating the database $db"
"$bin/detailvorlage" "$app/Reports/Detail.fr3" "$bin/lumora"

# ---- Embedded database: the engine set-up the programs make for themselves in Config ----
stand_firebird_env "$app" || exit 1

"$here/scripts/create-db.sh" "$db"

# SQL from stdin against the demo database; fails on the first failed statement.
sql() { stand_sql "$db" "$demo/demo.sql"; }

# One order of a line with the presets of a demo run: 24 hours at 150 °C and 960 V, a record
# every 2 minutes in the first hour and every 10 minutes after it; its data folder is the
# stand's, as the order editor gives a new order.
order_sql() {  # messnr strang status generatorkonfig
  local cols="" vals=""
  for n in 1 2 3 4 5 6 7 8 9; do
    cols+=", N0$n, P0$n, M0$n"
    vals+=", '$1-N0$n', 1, 1"
  done
  cat <<EOF
INSERT INTO AUFTRAEGE (MESSNR, BAUNR, BAUFORM, TYP, DATUM, BEDIENER, STRANG, KOMMENTAR, DATENPFAD,
  U_AUFDRUCK, PROZ_AUFDRUCK, U_S, I_RM_MAX, I_RM_SUM_MAX, T_C,
  DAUER_1_STD, SPEICHERFREQ_1_MIN, DAUER_GESAMT_STD, SPEICHERFREQ_GESAMT_MIN, RESTLAUFZEIT,
  STATUS, ANZAHLDATENSAETZE, KUEHLENBEIENDE, GENERATORKONFIG, WARTENBISTEMP,
  VORLAUFTEMP, NACHLAUFTEMP, NACHLAUFMESSEN$cols)
VALUES ('$1', 'B00', 'Econopack+', 'IHM 140x130', CURRENT_DATE, 'Demo', '$2', 'Demo-Auftrag', '$datapath',
  1200, 80, 960, 5, 45, 150,
  1, 2, 24, 10, 24,
  '$3', 0, 1, '$4', 1,
  150, 0, 0$vals);
EOF
}

# The fields of the start telegram with which the controller starts an order (its field order
# and units: tenths of a degree, volts, µA, seconds), read from the order's row.
start_fields() {  # messnr
  local flags="" n
  for n in P01 P02 P03 P04 P05 P06 P07 P08 P09 M01 M02 M03 M04 M05 M06 M07 M08 M09; do
    flags+=" || IIF(COALESCE($n, 0) <> 0, '1', '0')"
  done
  sql <<EOF | tr -d '[:space:]'
SELECT AUFTRAGKEY
  || ',' || IIF(COALESCE(WARTENBISTEMP, 0) <> 0, CAST(VORLAUFTEMP * 10 AS INTEGER), 0)
  || ',' || CAST(T_C * 10 AS INTEGER)
  || ',' || IIF(COALESCE(NACHLAUFMESSEN, 0) <> 0, CAST(NACHLAUFTEMP * 10 AS INTEGER), 0)
  || ',' || IIF(COALESCE(KUEHLENBEIENDE, 0) <> 0, $ruhetemp * 10, 0)
  || ',' || CAST(U_S AS INTEGER)
  || ',' || CAST(I_RM_MAX * 1000 AS INTEGER)
  || ',' || CAST(I_RM_SUM_MAX * 1000 AS INTEGER)
  || ',' || DECODE(GENERATORKONFIG, 'aus', 0, 'Halbwelle 50 Hz', 1, 'Halbwelle 100 Hz', 2,
                   'Halbwelle 100 Hz geglättet', 3, 0)
  || ',' || MAXVALUE(0, (DAUER_GESAMT_STD - DAUER_1_STD) * 3600)
  || ',' || (SPEICHERFREQ_1_MIN * 60)
  || ',' || CAST(RESTLAUFZEIT * 3600 AS INTEGER)
  || ',' || (SPEICHERFREQ_GESAMT_MIN * 60)
  || ',' || ANZAHLDATENSAETZE
  || ','$flags
FROM AUFTRAEGE WHERE MESSNR = '$1';
EOF
}

echo "demo: storing the demo orders"
gens=("Halbwelle 50 Hz" "Halbwelle 100 Hz" "Halbwelle 100 Hz geglättet" "aus")
running_messnr="${ids[$running_line]}-LAUF"
{
  for i in "${!ids[@]}"; do
    id="${ids[$i]}"
    order_sql "${id}-01" "$id" "Freigegeben" "${gens[$(( i % 4 ))]}"
    order_sql "${id}-02" "$id" "Freigegeben" "${gens[$(( (i + 1) % 4 ))]}"
  done
  order_sql "$running_messnr" "${ids[$running_line]}" "Versuch aktiv" "Halbwelle 50 Hz"
  echo "COMMIT;"
} | sql >/dev/null
running_presets="$(start_fields "$running_messnr")"
running_key="${running_presets%%,*}"
if [ -z "$running_key" ]; then
  echo "demo: the running order was not stored" >&2
  exit 1
fi

# ---- Processes: everything started is listed here and ended by its id ----
sims=()
admin_pid=""
eval_pid=""             # the check's evaluation program
started=()              # the programs the tool bar started (controllers, evaluation)
xvfb_pid=""
cleaned=0

# Remembers the programs the tool bar has started, so that they are ended with it even when it
# ends first, and forgets those that have ended (demo/demo.pids lists the running ones).
note_started() {
  local p k known changed=0 still=()
  [ -n "$admin_pid" ] || return 0
  for p in "${started[@]}"; do
    case "$(command_of "$p")" in
      "$bin/"*) still+=("$p") ;;
      *) changed=1 ;;
    esac
  done
  started=("${still[@]}")
  # shellcheck disable=SC2013  # the file holds ids separated by blanks
  for p in $(cat /proc/"$admin_pid"/task/*/children 2>/dev/null); do
    known=0
    for k in "${started[@]}"; do [ "$k" = "$p" ] && known=1; done
    [ $known -eq 1 ] || { started+=("$p"); changed=1; }
  done
  [ $changed -eq 0 ] || record_pids
}
# Lists every process the demo started, one "<pid> <what>" a line, in demo/demo.pids.
record_pids() {
  local p
  {
    echo "$$ demo.sh"
    [ -z "$xvfb_pid" ] || echo "$xvfb_pid Xvfb"
    for p in "${sims[@]}"; do echo "$p plcsim"; done
    [ -z "$admin_pid" ] || echo "$admin_pid perivane"
    [ -z "$eval_pid" ] || echo "$eval_pid lumora"
    for p in "${started[@]}"; do echo "$p started by perivane"; done
  } > "$pids_file.new" && mv -f "$pids_file.new" "$pids_file"
}
# Of the remembered programs, those still running that are still this stand's programs.
running_started() {
  local p
  for p in "${started[@]}"; do
    case "$(command_of "$p")" in
      "$bin/"*) echo "$p" ;;
    esac
  done
}

# The programs of this checkout, other than the PLC stand-ins, that hold the demo's lock.
stand_programs() {
  local p
  for p in $(lock_holders); do
    case "$(command_of "$p")" in
      "$bin/plcsim "*) ;;
      "$bin/"*) echo "$p" ;;
    esac
  done
}

# Ends the stand, once. From its first line on, further signals are ignored, so that no Ctrl+C,
# SIGTERM or SIGHUP ends the script before everything it started has ended (a signal that came
# before it runs this in full and exits); nor does a closed terminal or reader of its output.
cleanup() {
  trap '' INT TERM HUP PIPE
  set +e
  [ $cleaned -eq 1 ] && return 0
  cleaned=1
  # The tool bar ends the programs it started; those it leaves are ended with it, and so is any
  # other program of the stand (a controller the tool bar started just before a Ctrl+C ended it
  # holds the lock as well). Then the stand-ins, so that no controller loses its PLC while it
  # still runs.
  note_started
  echo "demo: ending the tool bar and the programs of the stand"
  # shellcheck disable=SC2046  # one id a word
  stand_stop_pids "$eval_pid" "$admin_pid" $(running_started) $(stand_programs)
  if [ ${#sims[@]} -gt 0 ]; then
    echo "demo: ending the PLC stand-ins"
    stand_stop_pids "${sims[@]}"
  fi
  if [ -n "$xvfb_pid" ]; then
    echo "demo: ending the virtual display"
    stand_stop_pids "$xvfb_pid"
  fi
  echo "demo: ended"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap 'cleanup; exit 129' HUP

# A virtual display of the stand's own on the first free display number (no window manager).
# The display and the stand-ins run in a session of their own, so that Ctrl+C on the terminal
# reaches the programs while their display and PLCs still run; the script ends them after them.
start_xvfb() {
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 "${screen_w}x${screen_h}x24" 3>"$demo/xvfb.display" \
    >"$logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  record_pids
  for _ in $(seq 50); do
    [ -s "$demo/xvfb.display" ] && break
    sleep 0.1
  done
  if [ ! -s "$demo/xvfb.display" ]; then
    echo "demo: Xvfb did not start (see $logs/xvfb.log)" >&2
    exit 1
  fi
  DISPLAY=":$(tr -dc '0-9' < "$demo/xvfb.display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
}

if [ $check -eq 1 ]; then
  echo "demo: starting a virtual display of the check's own"
  start_xvfb
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  start_xvfb
  echo "No display found: the programs run on the virtual display $DISPLAY (no window manager)."
  echo "  a screenshot of it: DISPLAY=$DISPLAY import -window root demo.png"
fi

# ---- The PLC stand-ins: the running order's PLC holds it with its own presets ----
check_ports
echo "demo: starting the PLC stand-ins on 127.0.0.1:${ports[*]}"
for i in "${!ids[@]}"; do
  args=(--port "${ports[$i]}" --speed "$speed" --seed "${seeds[$i]}" --verbose)
  if [ "$i" -eq "$running_line" ]; then
    args+=(--presets "$running_presets" --records "$running_records")
  fi
  setsid "$bin/plcsim" "${args[@]}" >"$logs/plcsim-${ids[$i]}.log" 2>&1 &
  sims+=($!)
  record_pids
done
# Every stand-in must listen before its controller connects.
for i in "${!ids[@]}"; do
  for _ in $(seq 50); do
    grep -q "^listening" "$logs/plcsim-${ids[$i]}.log" 2>/dev/null && break
    kill -0 "${sims[$i]}" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "^listening" "$logs/plcsim-${ids[$i]}.log" 2>/dev/null; then
    echo "demo: PLC stand-in of ${ids[$i]} did not start on port ${ports[$i]}:" >&2
    cat "$logs/plcsim-${ids[$i]}.log" >&2
    exit 1
  fi
done

# ---- The tool bar: its autostart starts the controllers, one second apart ----
echo "demo: starting the tool bar (perivane); its autostart starts the controllers ${ids[*]}"
(cd "$app" && exec "$bin/perivane") >"$logs/perivane.log" 2>&1 &
admin_pid=$!
record_pids

if [ $check -eq 0 ]; then
  echo "Demo stand running in $app"
  echo "  settings: $app/Config/KELBRAND.INI   logs: $logs"
  echo "  lines: ${ids[*]} (PLC stand-ins on 127.0.0.1:${ports[*]}); ${ids[$running_line]} runs order $running_messnr"
  echo "  the tool bar (perivane) starts the controllers; its \"Auswertung\" button the evaluation (lumora)"
  echo "Ctrl+C (or closing the tool bar) ends the demo."
  while kill -0 "$admin_pid" 2>/dev/null; do
    note_started
    sleep 1
  done
  echo "The tool bar was closed."
  exit 0
fi

# ---- Check: the stand runs a while, then it must be what it should be ----
# The evaluation program too, started from the application folder as the tool bar's button does.
(cd "$app" && exec "$bin/lumora") >"$logs/lumora.log" 2>&1 &
eval_pid=$!
record_pids
for _ in $(seq "$check_seconds"); do
  note_started
  sleep 1
done
ok=1
fail() { echo "demo check: $*" >&2; ok=0; }

# The tool bar started every line's controller.
if ! kill -0 "$admin_pid" 2>/dev/null; then
  fail "the tool bar ended (see $logs/perivane.log)"
fi
if ! kill -0 "$eval_pid" 2>/dev/null; then
  fail "the evaluation program ended (see $logs/lumora.log)"
fi
for i in "${!ids[@]}"; do
  found=0
  for p in $(running_started); do
    [ "$(command_of "$p")" = "$bin/morvik ${ids[$i]} " ] && found=1
  done
  [ $found -eq 1 ] || fail "the tool bar did not start the controller of ${ids[$i]}"
done

# Every controller window lies whole on the screen, and none covers the tool bar or another
# controller window (window geometry as the X server has it; "x y width height" each).
rects_overlap() {  # "x y w h" "x y w h"
  local x1 y1 w1 h1 x2 y2 w2 h2
  read -r x1 y1 w1 h1 <<<"$1"
  read -r x2 y2 w2 h2 <<<"$2"
  [ "$x1" -lt $((x2 + w2)) ] && [ "$x2" -lt $((x1 + w1)) ] && [ "$y1" -lt $((y2 + h2)) ] && [ "$y2" -lt $((y1 + h1)) ]
}
geometry() {  # "x y w h", written as X writes it
  local x y w h
  read -r x y w h <<<"$1"
  printf '%sx%s+%s+%s' "$w" "$h" "$x" "$y"
}
root="$(xwininfo -root)"
root_w="$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' <<<"$root")"
root_h="$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' <<<"$root")"
windows="$(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*("\([a-z]*\)" "[^"]*").*/\1 \2/p')"
bar=""
ctrls=()
while read -r wid cls; do
  [ -n "$wid" ] || continue
  info="$(xwininfo -id "$wid")"
  grep -q "Map State: IsViewable" <<<"$info" || continue
  rect="$(sed -n 's/^ *Absolute upper-left X: *\(-\{0,1\}[0-9]*\)$/\1/p; s/^ *Absolute upper-left Y: *\(-\{0,1\}[0-9]*\)$/\1/p;
    s/^ *Width: *\([0-9]*\)$/\1/p; s/^ *Height: *\([0-9]*\)$/\1/p' <<<"$info" | tr '\n' ' ')"
  rect="${rect% }"
  case "$cls" in
    perivane) bar="$rect" ;;
    morvik) ctrls+=("$rect") ;;
  esac
done <<<"$windows"
if [ -z "$bar" ]; then
  fail "the tool bar shows no window"
elif [ ${#ctrls[@]} -ne ${#ids[@]} ]; then
  fail "${#ctrls[@]} of ${#ids[@]} controller windows are shown"
else
  for i in "${!ctrls[@]}"; do
    read -r x y w h <<<"${ctrls[$i]}"
    if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt "$root_w" ] || [ $((y + h)) -gt "$root_h" ]; then
      fail "the controller window $(geometry "${ctrls[$i]}") runs off the ${root_w}x${root_h} screen"
    fi
    rects_overlap "${ctrls[$i]}" "$bar" &&
      fail "the controller window $(geometry "${ctrls[$i]}") covers the tool bar ($(geometry "$bar"))"
    for ((j = i + 1; j < ${#ctrls[@]}; j++)); do
      rects_overlap "${ctrls[$i]}" "${ctrls[$j]}" &&
        fail "the controller windows $(geometry "${ctrls[$i]}") and $(geometry "${ctrls[$j]}") cover one another"
    done
  done
  list=""
  for r in "${ctrls[@]}"; do list+=" $(geometry "$r")"; done
  echo "demo check: screen ${root_w}x${root_h}, tool bar $(geometry "$bar"), controller windows$list"
fi

# Each controller keeps its log among the demo's logs.
for id in "${ids[@]}"; do
  compgen -G "$logs/MORVIK_${id}_*.Log" >/dev/null || fail "no log of the controller of $id in $logs"
done

# The programs found their runtime folder (Qt says so on their output when it is not set).
qt_runtime="$(grep -l 'XDG_RUNTIME_DIR not set' "$logs"/*.log 2>/dev/null || true)"
[ -z "$qt_runtime" ] || fail "no runtime folder for Qt: see $qt_runtime"

# The PLC's count of the running order as its last status reply gave it.
plc_count="$(grep '^-> Z' "$logs/plcsim-${ids[$running_line]}.log" | tail -1 | cut -d, -f8)"

cleanup
left=()
for p in "$eval_pid" "$admin_pid" "${started[@]}" "${sims[@]}" "$xvfb_pid"; do
  kill -0 "$p" 2>/dev/null && left+=("$p")
done
[ ${#left[@]} -eq 0 ] || fail "still running after the end: ${left[*]}"

# The programs save their copies of the settings file over one another: the settings the stand
# was set up with must all still be there.
settings="$(tr -d '\r' < "$app/Config/KELBRAND.INI")"
missing=()
grep -qxF "server name=$db" <<<"$settings" || missing+=("[RERI_DB] server name")
grep -qxF "Datapath=$datapath" <<<"$settings" || missing+=("[PATH] Datapath")
for i in "${!ids[@]}"; do
  section="$(awk -v s="[${ids[$i]}]" '$0 == s { on = 1; next } /^\[/ { on = 0 } on' <<<"$settings")"
  grep -qxF "Port=${ports[$i]}" <<<"$section" || missing+=("[${ids[$i]}] Port")
  grep -qxF "IPAdresse=127.0.0.1" <<<"$section" || missing+=("[${ids[$i]}] IPAdresse")
done
[ ${#missing[@]} -eq 0 ] || fail "settings lost in $app/Config/KELBRAND.INI: ${missing[*]}"

count="$(echo "SELECT COUNT(*) FROM MESSDATEN;" | sql | tr -dc '0-9')"
count="${count:-0}"
echo "demo check: $count measurement records in MESSDATEN"
[ "$count" -ge 1 ] || fail "no records arrived (logs in $logs)"

# The running order's records agree with the order: the time since its start (ZEIT_STD = run
# time - remaining time) lies within the run time, consecutive records lie one storage interval
# apart, and voltage and temperatures are the order's.
read -r n zmin zmax dauer bad_step bad_u bad_t <<<"$(sql <<EOF | tr -s ' \n' ' '
SELECT COUNT(*), MIN(M.ZEIT_STD), MAX(M.ZEIT_STD), MAX(A.DAUER_GESAMT_STD),
  SUM(IIF(N.SATZNR IS NOT NULL AND ABS(N.ZEIT_STD - M.ZEIT_STD - IIF(M.ZEIT_STD < A.DAUER_1_STD,
          A.SPEICHERFREQ_1_MIN, A.SPEICHERFREQ_GESAMT_MIN) / 60e0) > 0.001, 1, 0)),
  SUM(IIF(M.U_DRM <> A.U_S OR M.U_RRM <> A.U_S, 1, 0)),
  SUM(IIF(ABS(M.T_01 - A.T_C) > 2 OR ABS(M.T_05 - A.T_C) > 2 OR ABS(M.T_09 - A.T_C) > 2, 1, 0))
FROM MESSDATEN M JOIN AUFTRAEGE A ON A.AUFTRAGKEY = M.AUFTRAGKEY
LEFT JOIN MESSDATEN N ON N.AUFTRAGKEY = M.AUFTRAGKEY AND N.SATZNR = M.SATZNR + 1
WHERE M.AUFTRAGKEY = $running_key;
EOF
)"
echo "demo check: order $running_messnr: $n records, Zeit h $zmin to $zmax of $dauer h"
if [ "${n:-0}" -lt 2 ]; then
  fail "order $running_messnr has ${n:-0} records"
else
  awk -v a="$zmin" -v b="$zmax" -v d="$dauer" 'BEGIN { exit !(a >= 0 && b <= d) }' ||
    fail "order $running_messnr: Zeit h $zmin to $zmax lies outside its run time 0 to $dauer h"
  [ "$bad_step" = 0 ] || fail "order $running_messnr: $bad_step records do not lie one storage interval apart"
  [ "$bad_u" = 0 ] || fail "order $running_messnr: $bad_u records with another voltage than the order's"
  [ "$bad_t" = 0 ] || fail "order $running_messnr: $bad_t records with temperatures far from the order's"
fi

# The controller kept up with the stand-in: at the end it had fetched all but at most the
# record stored last.
fetched="$(echo "SELECT MAX(SATZNR) FROM MESSDATEN WHERE AUFTRAGKEY = $running_key;" | sql | tr -dc '0-9')"
echo "demo check: the PLC of ${ids[$running_line]} held ${plc_count:-?} records, the database ${fetched:-0}"
if [ -z "$plc_count" ] || [ "${fetched:-0}" -lt $((plc_count - 1)) ]; then
  fail "the controller fell behind its PLC's records"
fi

# The detail report template is the one the evaluation program starts a new one from.
"$bin/detailvorlage" "$demo/Detail.fr3" "$bin/lumora"
cmp -s "$demo/Detail.fr3" "$app/Reports/Detail.fr3" ||
  fail "$app/Reports/Detail.fr3 is missing or not the evaluation program's detail template"

# The orders' data folder fits their column.
width="$(sql <<EOF | tr -dc '0-9'
SELECT F.RDB\$CHARACTER_LENGTH FROM RDB\$RELATION_FIELDS R JOIN RDB\$FIELDS F ON F.RDB\$FIELD_NAME = R.RDB\$FIELD_SOURCE
WHERE R.RDB\$RELATION_NAME = 'AUFTRAEGE' AND R.RDB\$FIELD_NAME = 'DATENPFAD';
EOF
)"
if [ -z "$width" ] || [ ${#datapath} -gt "$width" ]; then
  fail "the data folder $datapath (${#datapath} characters) does not fit DATENPFAD (${width:-?} characters)"
fi
other="$(echo "SELECT COUNT(*) FROM AUFTRAEGE WHERE DATENPFAD IS DISTINCT FROM '$datapath';" | sql | tr -dc '0-9')"
[ "${other:-1}" = 0 ] || fail "$other orders do not hold the data folder $datapath"

if [ $ok -eq 1 ]; then
  echo "demo check: OK"
  exit 0
fi
echo "demo check: FAILED" >&2
exit 1
