#!/bin/sh
# The real game in a real window under Xvfb, played with a game controller
# plugged in before the start by a helper library preloaded into the game
# (pad_preload.c): it attaches SDL's virtual game controller and works it
# as this script tells it, so the game meets it as it meets any. A on the
# title starts a run, Start the next; in flight the D-pad and the left
# stick past half its travel turn, the right trigger past half and A fire
# the main engine, each seen as the cost on the HUD going up, while the
# stick or the trigger short of half and a controller at rest leave it
# as it is; pulled out with A held, the controller lets go of it; Back
# leaves flight for the title and ends the game there with status 0.
set -u
game=$1
preload=$(realpath "$2")
. "$(dirname "$0")/../scratch.sh"
cp "$game" "$work/quorvalindrex"
game=$work/quorvalindrex
export SDL_AUDIODRIVER=dummy
. "$(dirname "$0")/helpers.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
# Stopped by a signal (Ctrl-C, kill), it cleans up all the same.
trap 'exit 1' HUP INT TERM

commands=$work/pad-commands
# Tells the controller what to do next and waits until the game's next
# look at its events has done it; a command the helper could not carry out
# fails the test.
pad() {
  echo "$*" >>"$commands"
  sent=$(wc -l <"$commands")
  for _ in $(seq 50); do
    [ "$(wc -l <"$commands.done" 2>/dev/null || echo 0)" -ge "$sent" ] && break
    sleep 0.1
  done
  [ "$(sed -n "${sent}p" "$commands.done" 2>/dev/null)" = "done $*" ] || fail "the controller did not carry out: $*"
}

# The cost on the HUD as the pixels of its digits alone, white on black in
# $work/$1.png (the panel behind them shows the moving sky through, which
# only the digits' edges let through); fails when the window cannot be read.
cost_digits() {
  rm -f "$work/shot.png" "$work/$1.png"
  import -window "$window" "$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -crop 176x36+408+554 +repage -fx 'g > 0.95 && r < 0.75 ? 1 : 0' "$work/$1.png"
}

# A figure that changes changes a few hundred of its pixels; the sky behind
# the digits' edges, a few at most.
changed_figure=40

# Holds what the command $1 sets (none when empty) for a moment, then the
# command $2 puts the controller back; checks whether the cost went up
# meanwhile ($3 "rises") or not ($3 "stays"), naming it $4. A jet is fired
# for a third of a second only: a lander resting on its planet that turns
# or lifts off for longer may crash, and a third crash would end the run.
check_cost() {
  # The frames the last command reached are on the screen first.
  sleep 0.3
  cost_digits before
  [ -z "$1" ] || pad $1
  if [ "$3" = rises ]; then sleep 0.3; else sleep 0.6; fi
  [ -z "$2" ] || pad $2
  cost_digits after
  changed=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)
  case $changed in
    '' | *[!0-9]*) fail "the window could not be read for $4" ;;
    *)
      if [ "$3" = rises ] && [ "$changed" -lt "$changed_figure" ]; then
        fail "$4 did not fire a jet: the cost stayed"
      elif [ "$3" = stays ] && [ "$changed" -ge "$changed_figure" ]; then
        fail "$4 fired a jet: the cost went up"
      fi
      ;;
  esac
}

# Waits up to $1 seconds for flight: the cost on the HUD, at least its "0$"
# (in the zoom into flight the blue planet fills the HUD's place).
await_flight() {
  for _ in $(seq $(($1 * 4))); do
    cost_digits flight && [ "$(convert "$work/flight.png" -format '%[fx:int(mean*w*h+0.5)]' info:)" -gt 100 ] &&
      return 0
    sleep 0.25
  done
  return 1
}

# Waits for a run to begin on the title after the controller's $1, and
# for its flight.
start_run() {
  pad press "$1"
  pad release "$1"
  if ! await_blue "$window" 150 500 at-most 120 2; then
    echo "$1 on the title did not take; pressing it again"
    focus_window "$window"
    pad press "$1"
    pad release "$1"
    await_blue "$window" 150 500 at-most 120 2 || fail "$1 on the title did not start a run: $seen"
  fi
  await_flight 5 || fail "no flight after $1"
}

# Back in flight leads to the title.
back_to_title() {
  pad press back
  pad release back
  await_blue "$window" 150 500 above 120 5 || fail "Back did not return to the title: $seen"
  blue_at_most "$(pixel "$window" 390 585)" 140 || fail "the HUD is still there after Back"
  kill -0 "$pid" 2>/dev/null || fail "Back in flight ended the game"
}

start_xvfb || exit 1
# Plugged in before the game starts.
echo plug >"$commands"
QV_PAD_COMMANDS=$commands LD_PRELOAD=$preload "$game" &
pid=$!
window=$(game_window)
[ -n "$window" ] || { fail "no window titled Quorvalindrex"; kill "$pid"; finish "controller window test"; }
await_blue "$window" 150 500 above 120 20 || fail "no title screen with START: $seen"
grep -qx "done plug" "$commands.done" || fail "no controller plugged in before the start"
# SDL hands a window the controller's events only while it has the keyboard
# focus, as a player's window has.
focus_window "$window"

start_run a
check_cost "" "" stays "the controller at rest"
check_cost "press dpleft" "release dpleft" rises "D-pad Left"
check_cost "axis leftx -12000" "axis leftx 0" stays "the left stick short of half its travel"
check_cost "axis leftx 30000" "axis leftx 0" rises "the left stick past half its travel"
back_to_title

start_run start
check_cost "axis righttrigger 12000" "axis righttrigger 0" stays "the right trigger short of half its travel"
check_cost "axis righttrigger 30000" "axis righttrigger 0" rises "the right trigger past half its travel"
check_cost "press a" "" rises "A"
# Pulled out with A held down: the engine stops.
pad unplug
check_cost "" "" stays "a controller pulled out with A held"

# Plugged in again, its Back leaves flight, and ends the game on the title.
pad plug
back_to_title
pad press back
wait_exit "$pid" 10
[ "$status" = 0 ] || fail "Back on the title ended the game with status $status"

finish "controller window test"
