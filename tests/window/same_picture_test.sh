#!/bin/sh
# The headless picture is the window's picture: the title screen and a
# flight frame (lander turned, flames on) are made headless and in a real
# window under Xvfb, from the same virtual clock and scripted input, and
# compared pixel by pixel. The window's picture is taken by the display
# itself (import -window) after the flip, so it is what a player sees.
#   1. The window's accelerated renderer: every channel within TOLERANCE.
#   2. A window whose renderer is SDL's software one: the platform draws the
#      picture itself there, so it must be the headless picture exactly; the
#      title too, which such a window draws once and then keeps.
#   3. Such a window, frame after frame, against the headless driver: frames
#      that repeat their calls but not their picture are drawn again.
set -u
shot=$1
closer=$2
compare=$3
frames=$4
tolerance=4
. "$(dirname "$0")/../scratch.sh"
export SDL_AUDIODRIVER=dummy

. "$(dirname "$0")/helpers.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
# Stopped by a signal (Ctrl-C, kill), it cleans up all the same.
trap 'exit 1' HUP INT TERM
start_xvfb || exit 1

# window_picture SCENE OUT [RENDER-DRIVER]: the scene in a real window,
# taken from the display; sets $renderer to what drew it.
window_picture() {
  renderer=""
  env ${3:+SDL_RENDER_DRIVER=$3} "$shot" --window "$1" >"$work/said" 2>"$work/err" &
  pid=$!
  for _ in $(seq 300); do
    grep -q '^shown$' "$work/said" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  renderer=$(sed -n 's/^renderer: //p' "$work/said")
  if ! grep -q '^shown$' "$work/said"; then
    fail "$1: the window never showed its picture: $(cat "$work/err")"
    kill "$pid" 2>/dev/null
    wait "$pid"
    return 1
  fi
  window=$(xdotool search --name '^Quorvalindrex$' | head -n 1)
  sleep 0.3
  [ -n "$window" ] && import -window "$window" -depth 8 "$2"
  if [ -n "$window" ]; then "$closer" "$window"; else kill "$pid"; fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "$1: the window's run ended with status $status: $(cat "$work/err")"
  [ -s "$2" ] || { fail "$1: no picture taken from the window"; return 1; }
}

for scene in title flight; do
  "$shot" "$scene" "$work/$scene-headless.ppm" 2>/dev/null || { fail "$scene: no headless picture"; continue; }
  window_picture "$scene" "$work/$scene-window.ppm" || continue
  case "$renderer" in
    opengl | opengles2) ;;
    *) fail "$scene: the window drew with the '$renderer' renderer, not an accelerated one: comparing proves nothing" ;;
  esac
  echo "$scene, headless against the window's $renderer renderer:"
  "$compare" "$tolerance" "$work/$scene-headless.ppm" "$work/$scene-window.ppm" || fail "$scene differs beyond the tolerance"
done

for scene in title flight; do
  window_picture "$scene" "$work/$scene-software.ppm" software || continue
  [ "$renderer" = software ] || fail "$scene: asked for SDL's software renderer, the window drew with '$renderer'"
  echo "$scene, headless against a window without an accelerated renderer:"
  "$compare" 0 "$work/$scene-headless.ppm" "$work/$scene-software.ppm" || fail "$scene: the software window is not the headless picture"
done

"$frames" || fail "a software window's frame is not the headless picture"

finish "same picture test"
