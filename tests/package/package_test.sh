#!/bin/sh
# The Windows and web archives as a player gets them: unpacked into a fresh
# folder and started from another working directory, in a real window
# under Xvfb, the Windows game shows the title screen, writes an 8-byte
# hs.dat beside the game (nowhere else), and ends with status 0 on Escape.
# (The Linux archives are played by linux_play_test.sh, in clean Debian
# systems.) The web archive is unpacked as a web host does it: the page at
# its top, everything the page names beside it, and the desktop games'
# music in the page's file system. Served as it is by Python's http.server
# on 127.0.0.1, it is played in Debian's Chromium by the browser test, whose
# expected pictures SCREENSHOT (the host build's qv_screenshot) draws, and
# installed and played offline by the offline test. Every archive ships the
# Linux one's music.
#
#   tests/package/package_test.sh LINUX_TAR_GZ [WINDOWS_ZIP WINE_PREFIX [WEB_ZIP SCREENSHOT]]
set -u
linux_archive=$(readlink -f "$1")
windows_archive=${2:+$(readlink -f "$2")}
wine_prefix=${3:-}
web_archive=${4:+$(readlink -f "$4")}
screenshot=${5:-}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/../scratch.sh"
. "$here/window/helpers.sh"
server=""
trap '[ -z "$server" ] || kill "$server"; stop_wine; stop_xvfb; rm -rf "$work"' EXIT
# Stopped by a signal (Ctrl-C, kill), it cleans up all the same.
trap 'exit 1' HUP INT TERM
export SDL_AUDIODRIVER=dummy

# Unpacks archive $1 into a fresh folder under $2 and prints the one folder
# it holds.
unpack() {
  mkdir -p "$2"
  target=$(mktemp -d "$2/unpacked.XXXXXX")
  (cd "$target" && cmake -E tar xf "$1") || return 1
  set -- "$target"/*
  [ $# -eq 1 ] && [ -d "$1" ] || { echo "the archive does not hold one folder" >&2; return 1; }
  echo "$1"
}

# Starts the game with launch() (defined by the caller: from the empty
# folder $elsewhere, output to $work/out, setting `pid`), then checks the
# title screen, the records beside the game in folder $game_dir, and the
# end by Escape.
play_once() {
  what=$1
  launch
  window=$(game_window 60)
  if [ -z "$window" ]; then
    fail "$what: no window titled Quorvalindrex: $(cat "$work/out")"
    kill -9 "$pid" 2>/dev/null
    return
  fi
  await_blue "$window" 150 500 above 120 20 || fail "$what: no title screen with START: $seen"
  [ -f "$game_dir/hs.dat" ] || fail "$what: no hs.dat beside the game"
  [ -f "$game_dir/hs.dat" ] && [ "$(wc -c <"$game_dir/hs.dat")" -eq 8 ] || fail "$what: hs.dat is not 8 bytes"
  [ -z "$(ls -A "$elsewhere")" ] || fail "$what: files appeared in the working directory: $(ls -A "$elsewhere")"
  end_with_escape "$window" "$pid"
  [ "$status" = 0 ] || fail "$what: Escape on the title ended the game with status $status"
}

start_xvfb || exit 1

# Windows, under Wine.
if [ -n "$windows_archive" ]; then
  game_dir=$(unpack "$windows_archive" "$work") || { fail "cannot unpack $windows_archive"; game_dir=""; }
  if [ -n "$game_dir" ]; then
    for file in quorvalindrex.exe "Tamsirel - Traveling.ogg" README.txt licences; do
      [ -e "$game_dir/$file" ] || fail "windows: $file missing from the archive"
    done
    cmp -s "$game_dir/Tamsirel - Traveling.ogg" "$(unpack "$linux_archive" "$work")/Tamsirel - Traveling.ogg" ||
      fail "the two archives ship different music"
    elsewhere=$(mktemp -d "$work/elsewhere.XXXXXX")
    start_wine "$wine_prefix"
    launch() { start_windows_program "$game_dir/quorvalindrex.exe" "$elsewhere" >"$work/out" 2>&1; }
    play_once "windows, under Wine"
  fi
fi

# The browser's.
if [ -n "$web_archive" ]; then
  page=$(mktemp -d "$work/web.XXXXXX")
  if (cd "$page" && cmake -E tar xf "$web_archive"); then
    for file in index.html index.js index.wasm "Tamsirel - Traveling.ogg" sw.js manifest.webmanifest README.txt \
        licences/SDL2.txt licences/emscripten.txt; do
      [ -f "$page/$file" ] || fail "web: $file missing from the top of the archive"
    done
    grep -q "['\"]index.wasm['\"]" "$page/index.html" || fail "web: the page does not load index.wasm"
    # The game fetches its music from beside the page under the name it
    # reads it by.
    grep -q "Tamsirel - Traveling.ogg" "$page/index.wasm" || fail "web: the game does not ask for its music by its name"
    for link in $(grep -o '\(src\|href\)="[^"]*"' "$page/index.html" | sed 's/^[a-z]*="//; s/"$//' | grep -v '[:#]'); do
      # A folder named (the storage line's "." names the page's own) is
      # its index.html.
      [ -f "$page/$link" ] || [ -f "$page/$link/index.html" ] || fail "web: the page names $link, which the archive does not hold"
    done
    cmp -s "$page/Tamsirel - Traveling.ogg" "$(unpack "$linux_archive" "$work")/Tamsirel - Traveling.ogg" ||
      fail "the web archive ships other music than the Linux one"
    if [ -n "$screenshot" ]; then
      # Port 0: the server takes a free port and names it.
      python3 -u -m http.server --bind 127.0.0.1 --directory "$page" 0 >"$work/server.out" 2>&1 &
      server=$!
      port=""
      for _ in $(seq 50); do
        port=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$work/server.out" | head -n 1)
        [ -n "$port" ] && break
        sleep 0.1
      done
      if [ -z "$port" ]; then
        fail "web: http.server did not start: $(cat "$work/server.out")"
      else
        echo "playing the web archive at http://127.0.0.1:$port/"
        node "$here/web/browser_test.mjs" --url "http://127.0.0.1:$port/" --screenshot "$screenshot" ||
          fail "web: the archive's page does not play in Chromium"
        node "$here/web/offline_test.mjs" --url "http://127.0.0.1:$port/" ||
          fail "web: the archive's page does not install or play offline in Chromium"
      fi
      kill "$server"
      server=""
    fi
  else
    fail "cannot unpack $web_archive"
  fi
fi

finish "package test"
