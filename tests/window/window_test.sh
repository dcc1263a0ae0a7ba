#!/bin/sh
# The real window under Xvfb, driven by real key presses and clicks:
# it opens 800 x 600 with its caption, shows the title screen, START leads
# into flight, Escape returns to the title, the close box ends the game
# with status 0; the window carries the icon in several sizes, the 32-pixel
# one the build's picture (ICON32, a PNG); with no display the game refuses
# to start, with status 1; a FIFO in place of the record file does not hold
# the game up.
set -u
game=$1
closer=$2
icon32=$3
. "$(dirname "$0")/../scratch.sh"
cp "$game" "$work/quorvalindrex"
# The music beside the program, as the build places it.
[ -f "$(dirname "$game")/Tamsirel - Traveling.ogg" ] && cp "$(dirname "$game")/Tamsirel - Traveling.ogg" "$work/"
game=$work/quorvalindrex
export SDL_AUDIODRIVER=dummy
. "$(dirname "$0")/helpers.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
# Stopped by a signal (Ctrl-C, kill), it cleans up all the same.
trap 'exit 1' HUP INT TERM

# 1. No display: one line on stderr, status 1, and no window run invisibly.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$game" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "without a display the status is $status, not 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "without a display stderr is not one line: $(cat "$work/err")"

# 2. Under Xvfb.
start_xvfb || exit 1

"$game" &
pid=$!
window=$(game_window)
[ -n "$window" ] || fail "no window titled Quorvalindrex"
if [ -n "$window" ]; then
  geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$geometry" = "800x600" ] || fail "the window is $geometry"
  await_blue "$window" 150 500 above 120 20 || fail "no title screen with START: $seen"
  [ -f "$work/hs.dat" ] || fail "the first frame did not write the records beside the program"
  # The icon is set before the first frame.
  sizes=$(window_icon "$window" | tr '\n' ' ')
  [ "$sizes" = "16x16 24x24 32x32 48x48 64x64 128x128 256x256 " ] || fail "the window's icon sizes are: $sizes"
  window_icon "$window" 32 >"$work/icon-window"
  png_pixels "$icon32" >"$work/icon-built"
  [ -s "$work/icon-built" ] && cmp -s "$work/icon-window" "$work/icon-built" ||
    fail "the window's 32-pixel icon is not $icon32"

  check_start_and_escape "$window" "$pid"

  # The close box ends the game with status 0.
  "$closer" "$window"
fi
wait_exit "$pid" 10
[ "$status" = 0 ] || fail "the close box ended the game with status $status"

# 3. Escape on the title screen ends it with status 0 as well.
rm -f "$work/hs.dat"
"$game" &
pid=$!
window=$(game_window)
end_with_escape "$window" "$pid"
[ "$status" = 0 ] || fail "Escape on the title ended the game with status $status"

# 4. A FIFO named hs.dat is no record file: the title screen shows with
# the defaults, the close box ends the game with status 0, the FIFO stays.
rm -f "$work/hs.dat"
mkfifo "$work/hs.dat"
"$game" &
pid=$!
window=$(game_window)
[ -n "$window" ] || fail "no window with a FIFO as hs.dat"
if [ -n "$window" ]; then
  await_blue "$window" 150 500 above 120 20 || fail "with a FIFO as hs.dat the title screen does not show START: $seen"
  "$closer" "$window"
fi
wait_exit "$pid" 10
[ "$status" = 0 ] || fail "with a FIFO as hs.dat the game ended with status $status"
[ -p "$work/hs.dat" ] || fail "the FIFO named hs.dat was replaced"

finish "window test"
