#!/bin/sh
# The Windows game's real window, under Wine in Xvfb, driven by real key
# presses and clicks: with no video driver that shows a window it says so
# in a message box and in one line on stderr, with status 1; started from
# another folder with DISPLAY cleared from its own environment (Windows has
# no DISPLAY) it opens 800 x 600 with its caption, repairs a damaged hs.dat
# beside the .exe on the first title frame, START leads into flight, Escape
# returns to the title, the close box ends it with status 0, and Escape on
# the title screen ends it with status 0. The window has the program's own
# icon, which Wine hands to X11: its 32-pixel picture is ICON32 (a PNG).
set -u
exe=$1
closer=$2
icon32=$3
. "$(dirname "$0")/../scratch.sh"
mkdir "$work/game" "$work/elsewhere"
cp "$exe" "$work/game/quorvalindrex.exe"
[ -f "$(dirname "$exe")/Tamsirel - Traveling.ogg" ] && cp "$(dirname "$exe")/Tamsirel - Traveling.ogg" "$work/game/"
game=$work/game/quorvalindrex.exe
export SDL_AUDIODRIVER=dummy
. "$(dirname "$0")/helpers.sh"
trap 'stop_wine; stop_xvfb; rm -rf "$work"' EXIT
# Stopped by a signal (Ctrl-C, kill), it cleans up all the same.
trap 'exit 1' HUP INT TERM

start_xvfb || exit 1
# A Wine prefix of its own in the scratch folder: one whose desktop was
# started without a display shows no window, and nothing of a run stays.
start_wine "$work/wine"

# 1. No video driver that shows a window: a message box, one line, status 1.
SDL_VIDEODRIVER=dummy "$wine" "$game" 2>"$work/err" &
pid=$!
box=$(timeout 30 xdotool search --sync --name '^quorvalindrex$' | head -n 1)
[ -n "$box" ] || fail "no message box when no window can be opened"
if [ -n "$box" ]; then
  focus_window "$box"
  xdotool key Return
fi
wait_exit "$pid" 10
[ "$status" = 1 ] || fail "with no window the status is $status, not 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "with no window stderr is not one line: $(cat "$work/err")"
grep -q '^quorvalindrex: no display' "$work/err" || fail "stderr does not say why: $(cat "$work/err")"

# 2. The window, with a damaged record file beside the program.
printf '\372\105\001' >"$work/game/hs.dat"
start_windows_program "$game" "$work/elsewhere"
window=$(game_window 30)
[ -n "$window" ] || fail "no window titled Quorvalindrex"
if [ -n "$window" ]; then
  geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$geometry" = "800x600" ] || fail "the window is $geometry"
  await_blue "$window" 150 500 above 120 20 || fail "no title screen with START: $seen"
  size=$(wc -c <"$work/game/hs.dat")
  [ "$size" -eq 8 ] || fail "the first title frame left hs.dat beside the program $size bytes long, not 8"
  [ -e "$work/elsewhere/hs.dat" ] && fail "the records were written in the starting folder"
  window_icon "$window" 32 >"$work/icon-window"
  png_pixels "$icon32" >"$work/icon-built"
  [ -s "$work/icon-built" ] && cmp -s "$work/icon-window" "$work/icon-built" ||
    fail "the window's 32-pixel icon is not $icon32 (its sizes: $(window_icon "$window" | tr '\n' ' '))"

  check_start_and_escape "$window" "$pid"

  "$closer" "$window"
fi
wait_exit "$pid" 10
[ "$status" = 0 ] || fail "the close box ended the game with status $status"

# 3. Escape on the title screen ends it with status 0 as well. Wine's
# program may end a moment before its window goes, which would be found
# in place of the new one.
[ -z "$window" ] || window_gone "$window" 10 || fail "the closed game's window stayed on the screen"
start_windows_program "$game" "$work/elsewhere"
window=$(game_window 30)
end_with_escape "$window" "$pid"
[ "$status" = 0 ] || fail "Escape on the title ended the game with status $status"

finish "window test"
