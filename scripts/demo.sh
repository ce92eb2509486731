#!/usr/bin/env bash
# Builds the suite and starts the demo stand in a fresh demo application folder
# (demo/soft/stand inside the checkout). Ends what it started when you press Ctrl+C
# or close the programs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" release
bin="$here/build/release/bin"

demo="$here/demo"
app="$demo/soft/stand"
rm -rf "$demo"
mkdir -p "$app/Config"
export RERI_RUNTIME_DIR="$demo/run"
mkdir -p "$RERI_RUNTIME_DIR"
chmod 700 "$RERI_RUNTIME_DIR"

# Settings of the demo: the stand's programs run from the build folder.
printf '[PROGRAMM]\r\nErfassungsprogramm=%s\r\nAuswerteprogramm=%s\r\n' \
  "$bin/morvik" "$bin/lumora" > "$app/Config/KELBRAND.INI"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting a virtual one (Xvfb :77)."
  Xvfb :77 -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:77
  sleep 1
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "${xvfb_pid:-}" ] && kill -TERM "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

cd "$app"
"$bin/perivane" &
pids+=($!)
echo "Demo stand running in $app (settings: $app/Config/KELBRAND.INI). Ctrl+C ends it."
wait "${pids[@]}" || true
