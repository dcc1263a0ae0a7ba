# Shared by the scripts that test the game in a real window: a private Xvfb,
# Wine with its desktop on it, the window's pixels, waiting for a process.
# Sourced, not run; the caller sets `work` (a scratch folder), reports each
# failed check with fail() and ends with finish().

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Ends the script: status 0 and "$1 passed" when no check failed.
finish() {
  if [ "$failures" -eq 0 ]; then echo "$1 passed"; exit 0; fi
  exit 1
}

# Starts Xvfb on a free display and exports DISPLAY; the caller's EXIT trap
# calls stop_xvfb.
start_xvfb() {
  display=":$((40 + $$ % 50))"
  while [ -e "/tmp/.X11-unix/X${display#:}" ]; do display=":$((${display#:} + 1))"; done
  # -noreset: by default the server starts itself over when its last
  # client leaves, and a game started just then (the next case, once the
  # one before has closed its window) finds no display.
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "Xvfb did not start on $display" >&2
  return 1
}

stop_xvfb() { [ -z "${xvfb:-}" ] || kill "$xvfb" 2>/dev/null; }

# The id of the window titled Quorvalindrex, waiting up to `$1` seconds.
# One search is not enough: a window that goes while xdotool reads it (as
# Wine's helper windows do while a program starts) ends the search with an
# X error at once, so it is made again until the time is up.
game_window() {
  deadline=$(($(date +%s) + ${1:-20}))
  while :; do
    found=$(xdotool search --onlyvisible --name '^Quorvalindrex$' 2>/dev/null | head -n 1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Waits up to $2 seconds until window $1 is no longer on the screen.
window_gone() {
  for _ in $(seq $(($2 * 10))); do
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
    sleep 0.1
  done
  return 1
}

# Reads pixel ($2, $3) of window $1 as "r,g,b"; empty when the window cannot
# be read (never the pixel of an older screenshot).
pixel() {
  rm -f "$work/shot.png"
  import -window "$1" "$work/shot.png" 2>/dev/null || return 0
  convert "$work/shot.png" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

# Whether window $1 shows the flight's HUD: its lower middle panel, sky
# blue laid half over the picture, stands apart from the gap beside it by
# at least 60 in its three channels together. One point alone would take a
# planet for the panel: the zoom into flight passes planet 0 under it, and
# under qemu a screenshot catches the zoom's frames often. Leaves the two
# readings in `seen`.
hud_shows() {
  seen=""
  rm -f "$work/shot.png"
  import -window "$1" "$work/shot.png" 2>/dev/null || return 1
  seen=$(convert "$work/shot.png" -format "%[fx:int(255*p{390,585}.r+0.5)],%[fx:int(255*p{390,585}.g+0.5)],%[fx:int(255*p{390,585}.b+0.5)] %[fx:int(255*p{400,585}.r+0.5)],%[fx:int(255*p{400,585}.g+0.5)],%[fx:int(255*p{400,585}.b+0.5)]" info:)
  echo "$seen" | awk '{ split($1, p, ","); split($2, g, ",")
    d = 0; for (i = 1; i <= 3; i++) d += (p[i] > g[i] ? p[i] - g[i] : g[i] - p[i])
    exit !(d >= 60) }'
}

# The pictures of window $1's icon (its _NET_WM_ICON: width, height and the
# ARGB pixels of each in turn): their sizes as "WxH", one a line, or with
# $2, the pixels of the $2 x $2 one as decimal ARGB numbers, one a line.
window_icon() {
  xprop -id "$1" -notype 32c _NET_WM_ICON | awk -F' = ' -v s="${2:-}" '{
    n = split($2, v, ", ")
    for (i = 1; i + 1 <= n; i += 2 + v[i] * v[i + 1]) {
      if (s == "") print v[i] "x" v[i + 1]
      else if (v[i] == s && v[i + 1] == s) for (k = i + 2; k < i + 2 + s * s; k++) print v[k]
    }
  }'
}

# The pixels of PNG $1 in the form window_icon gives them.
png_pixels() {
  convert "$1" -depth 8 rgba:- | od -An -v -tu1 -w4 | awk '{printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3}'
}

# Is the blue channel of "r,g,b" $1 above $2, or at most $2? A reading that
# is empty (the window could not be read) is neither.
blue_above() { [ -n "$1" ] && [ "$(echo "$1" | cut -d, -f3)" -gt "$2" ]; }
blue_at_most() { [ -n "$1" ] && [ "$(echo "$1" | cut -d, -f3)" -le "$2" ]; }

# Polls pixel ($2, $3) of window $1 for up to $6 seconds until its blue
# channel is above $5 (when $4 is "above") or at most $5 (when $4 is
# "at-most"); leaves the last reading in `seen` and fails when it never is
# (a window that cannot be read is neither).
await_blue() {
  for _ in $(seq $(($6 * 4))); do
    seen=$(pixel "$1" "$2" "$3")
    if [ "$4" = above ]; then blue_above "$seen" "$5" && return 0; else blue_at_most "$seen" "$5" && return 0; fi
    sleep 0.25
  done
  return 1
}

# Gives window $1 the keyboard focus; a window that cannot take it is not
# waited for for ever.
focus_window() {
  xdotool windowraise "$1" 2>/dev/null
  timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null
}

# On the title screen of window $1, whose game is process $2: the HUD's time
# panel is empty sky there, a right or middle click on START does nothing,
# a left click on START zooms into flight where the
# panel shows, and Escape leaves flight for the title without ending the
# game. The click waits for the title screen. The game forgets a click when
# its window loses the focus, as a new Wine desktop may make it do while it
# starts, so a click that leaves the menu on the screen is made once more.
check_start_and_escape() {
  await_blue "$1" 150 500 above 120 20 || fail "no title screen with START: $seen"
  before=$(pixel "$1" 390 585)
  blue_at_most "$before" 140 || fail "title screen already shows a panel at (390, 585): $before"
  focus_window "$1"
  # The right and the middle button are no clicks: the title stays.
  xdotool mousemove --window "$1" 240 516 click 3 click 2
  sleep 1
  await_blue "$1" 150 500 above 120 1 || fail "a right or middle click on START left the title screen: $seen"
  xdotool mousemove --window "$1" 240 516 click 1
  if ! await_blue "$1" 150 500 at-most 120 2; then
    echo "the click on START did not take; clicking again"
    focus_window "$1"
    xdotool mousemove --window "$1" 240 516 click 1
  fi
  sleep 3
  hud_shows "$1" || fail "no HUD after START: $seen"
  focus_window "$1"
  xdotool key Escape
  sleep 3
  kill -0 "$2" 2>/dev/null || fail "Escape in flight ended the game"
  after=$(pixel "$1" 390 585)
  blue_at_most "$after" 140 || fail "Escape did not return to the title: $after"
}

# Presses Escape on the title screen of window $1, whose game is process
# $2, and sets `status` to how the game ended (see wait_exit). A key the
# game forgot with a lost focus, as for check_start_and_escape's click, is
# pressed once more.
end_with_escape() {
  if [ -z "$1" ]; then
    fail "no window titled Quorvalindrex to press Escape in"
  elif ! await_blue "$1" 150 500 above 120 20; then
    fail "no title screen to press Escape on: $seen"
  else
    focus_window "$1"
    xdotool key Escape
    if timeout 5 sh -c "while kill -0 $2 2>/dev/null; do sleep 0.1; done"; then :; else
      echo "Escape did not take; pressing it again"
      focus_window "$1"
      xdotool key Escape
    fi
  fi
  wait_exit "$2" 20
}

# Waits up to $2 seconds for process $1 (a child of this shell) to end and
# sets `status` to its exit status; one still running then is killed and
# reported as "hung".
wait_exit() {
  timeout "$2" sh -c "while kill -0 $1 2>/dev/null; do sleep 0.1; done"
  if kill -0 "$1" 2>/dev/null; then
    kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    status=hung
    return
  fi
  wait "$1"
  status=$?
}

wine=/usr/lib/wine/wine64

# Makes Wine ready to show windows on our Xvfb, in the Wine prefix $1 (one
# of its own: a prefix whose desktop was started without a display shows no
# window). Call after start_xvfb; stop_wine ends it.
start_wine() {
  export WINEPREFIX
  WINEPREFIX=$(realpath -m "$1")
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
  # Wine's server folder would stay in the temp folder: it goes with $work.
  export TMPDIR="$work"
  "$wine" wineboot -i >/dev/null 2>&1 </dev/null
}

stop_wine() { [ -z "${WINEPREFIX:-}" ] || { /usr/lib/wine/wineserver -k 2>/dev/null; /usr/lib/wine/wineserver -w 2>/dev/null; }; }

# Starts the Windows program $1 from the folder $2 with DISPLAY gone from
# its own environment, as on Windows, while Wine itself draws on Xvfb; sets
# `pid`.
start_windows_program() {
  (cd "$2" && exec "$wine" cmd /c "set DISPLAY=&& Z:$(echo "$1" | tr / '\\')") &
  pid=$!
}
