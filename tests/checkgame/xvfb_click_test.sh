#!/usr/bin/env bash
# Starts the windowed program under a virtual X server, clicks into its
# window and checks that the game saw the touch at the right coordinates.
# usage: xvfb_click_test.sh PROGRAM
set -euo pipefail
program=$1
for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed; skipping"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 work=$2
"$program" --save-dir "$work/save" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
for _ in $(seq 600); do
  grep -q "^started" "$work/out.txt" && break
  sleep 0.1
done
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tunnel Rex$' | tail -n 1)
if [[ -z "$wid" ]]; then
  echo "the window never appeared"; kill "$pid"; cat "$work/err.txt"; exit 1
fi
# Window (120, 80) is picture point (120, 80) in the 480x320 window.
xdotool mousemove --window "$wid" 120 80 click 1
xdotool mousemove --window "$wid" 400 300 mousedown 1 mousemove --window "$wid" 410 305 mouseup 1
for _ in $(seq 300); do
  grep -q "touch 410 305 2" "$work/out.txt" && break
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid"
echo $? >"$work/status"
INSIDE

SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 800x600x24" bash "$work/inside.sh" "$program" "$work"
echo "--- touches:"
cat "$work/out.txt"
expected=$'touch 120 80 1\ntouch 120 80 2\ntouch 400 300 1\ntouch 410 305 3\ntouch 410 305 2'
# A drag may report the same move more than once.
actual=$(grep -E '^touch ' "$work/out.txt" | uniq)
if [[ "$actual" != "$expected" ]]; then
  echo "expected:"; echo "$expected"
  exit 1
fi
# A quit from the desktop ends the program cleanly.
status=$(cat "$work/status" 2>/dev/null || echo none)
if [[ "$status" != 0 ]]; then
  echo "the program ended with status $status:"; cat "$work/err.txt"
  exit 1
fi
echo "ok"
