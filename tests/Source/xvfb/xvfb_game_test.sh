#!/usr/bin/env bash
# The game in a real window under a virtual X server with a window manager,
# driven by xdotool as a person would: the first run's name typed with the
# mouse, the start menu's Campaign, the selector's card, play, then Escape
# to pause and Escape again back to the start menu. Each screen is taken
# from the window into SCREENS, and each must be the one expected.
# usage: xvfb_game_test.sh PROGRAM DATA SCREENS
set -euo pipefail
program=$1 data=$2 screens=$3
for tool in xvfb-run xdotool openbox import compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed; skipping"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$screens"

cat >"$work/inside.sh" <<'INSIDE'
set -u
program=$1 data=$2 screens=$3 work=$4
openbox >/dev/null 2>&1 &
wm=$!
# The window manager owns the screen before the window opens.
sleep 1
"$program" --data "$data" --save-dir "$work/save" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tunnel Rex$' | tail -n 1)
if [[ -z "$wid" ]]; then
  echo "the window never appeared"; kill "$pid"; cat "$work/err.txt"; exit 1
fi
xdotool getwindowgeometry "$wid" | grep -q 'Geometry: 480x320' || { echo "not a 480x320 window"; exit 1; }
# Written beside and renamed over: other tests lay out every picture there
# at any moment.
shot() { import -window "$wid" "png:$screens/xvfb_$1.part.$$" && mv -f "$screens/xvfb_$1.part.$$" "$screens/xvfb_$1.png"; }
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep "${3:-0.3}"; }
sleep 4
shot 1_name_entry
click 170 114; click 126 114; click 148 206
shot 2_name_typed
click 430 298 3
shot 3_start_menu
click 368 117 2
shot 4_selector
click 240 185 7
shot 5_level1_play
xdotool key --window "$wid" Escape; sleep 2
shot 6_paused
xdotool key --window "$wid" Escape; sleep 2
shot 7_start_menu_again
kill -TERM "$pid"
wait "$pid"
echo $? >"$work/status"
kill "$wm" 2>/dev/null || true
INSIDE

SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 800x600x24" bash "$work/inside.sh" "$program" "$data" "$screens" "$work"
status=$(cat "$work/status" 2>/dev/null || echo none)
if [[ "$status" != 0 ]]; then
  echo "the program ended with status $status:"; cat "$work/err.txt"
  exit 1
fi
[[ -s "$work/save/global.opt" ]] || { echo "the named player was not saved"; exit 1; }

# Pixels that differ by more than a tenth, of the 153,600.
differ() { compare -metric AE -fuzz 10% "$screens/xvfb_$1.png" "$screens/xvfb_$2.png" null: 2>&1 || true; }
fail=0
expect_change() {
  local n; n=$(differ "$1" "$2")
  echo "$1 -> $2: $n pixels changed"
  if (( ${n%.*} < $3 )); then echo "  expected at least $3"; fail=1; fi
}
expect_change 1_name_entry 2_name_typed 500
expect_change 2_name_typed 3_start_menu 50000
expect_change 3_start_menu 4_selector 50000
expect_change 4_selector 5_level1_play 50000
expect_change 5_level1_play 6_paused 30000
expect_change 6_paused 7_start_menu_again 50000
# The start menu's mascot comes and goes: the menu's buttons, 38,000 pixels,
# are what must be the same.
buttons="[200x190+285+125]"
back=$(compare -metric AE -fuzz 10% "$screens/xvfb_3_start_menu.png$buttons" \
  "$screens/xvfb_7_start_menu_again.png$buttons" null: 2>&1 || true)
echo "3_start_menu ~ 7_start_menu_again: $back pixels of the buttons changed"
if (( ${back%.*} > 8000 )); then echo "  Escape twice did not lead back to the start menu"; fail=1; fi
[[ $fail == 0 ]] && echo ok
exit $fail
