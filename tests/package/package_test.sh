#!/bin/sh
# Each archive as a player gets it: unpacked into a fresh folder and started
# from another working directory, in a real window under Xvfb, it shows the
# title screen, writes an 8-byte hs.dat beside the game (nowhere else), and
# ends with status 0 on Escape. The Linux game runs on a clean Debian 12
# that has only the packages libsdl2-2.0-0 and libvorbisfile3 added: as
# root, such a system is made with debootstrap in CLEAN_ROOT (kept there
# for the next run) and the game is played inside it; without root, the
# libraries the game names are checked against those packages instead.
# The web archive is unpacked as a web host does it: the page at its top,
# everything the page names beside it, and the desktop games' music in the
# page's file system. Served as it is by Python's http.server on
# 127.0.0.1, it is played in Debian's Chromium by the browser test, whose
# expected pictures SCREENSHOT (the host build's qv_screenshot) draws, and
# installed and played offline by the offline test.
#
#   tests/package/package_test.sh CLEAN_ROOT LINUX_TAR_GZ [WINDOWS_ZIP WINE_PREFIX [WEB_ZIP SCREENSHOT]]
set -u
clean_root=$(readlink -m "$1")
linux_archive=$(readlink -f "$2")
windows_archive=${3:+$(readlink -f "$3")}
wine_prefix=${4:-}
web_archive=${5:+$(readlink -f "$5")}
screenshot=${6:-}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
. "$here/window/helpers.sh"
mounts=""
server=""
trap 'for m in $mounts; do umount "$m"; done; [ -z "$server" ] || kill "$server"; stop_wine; stop_xvfb; rm -rf "$work"' EXIT
# Stopped from outside (a test timeout), the scratch goes all the same.
trap 'exit 1' HUP INT TERM
export SDL_AUDIODRIVER=dummy

# A minimal Debian 12 with the game's two runtime packages, from the
# machine's own Debian mirror.
make_clean_root() {
  [ -f "$clean_root/.complete" ] && return 0
  mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  rm -rf "$clean_root"
  debootstrap --variant=minbase --include=libsdl2-2.0-0,libvorbisfile3 bookworm "$clean_root" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { tail -5 "$work/debootstrap.log"; return 1; }
  touch "$clean_root/.complete"
}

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

# Linux.
if [ "$(id -u)" -eq 0 ] && command -v debootstrap >/dev/null && make_clean_root; then
  place=$clean_root/play
  rm -rf "$place"
else
  echo "not root, or no debootstrap: the Linux archive is played on this machine"
  clean_root=""
  place=$work
fi
game_dir=$(unpack "$linux_archive" "$place") || { fail "cannot unpack $linux_archive"; game_dir=""; }
if [ -n "$game_dir" ]; then
  for file in quorvalindrex "Tamsirel - Traveling.ogg" README.txt licences; do
    [ -e "$game_dir/$file" ] || fail "linux: $file missing from the archive"
  done
  elsewhere=$(mktemp -d "$place/elsewhere.XXXXXX")
  if [ -n "$clean_root" ]; then
    mkdir -p "$clean_root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$clean_root/tmp/.X11-unix" && mounts="$clean_root/tmp/.X11-unix $mounts"
    mount -t proc proc "$clean_root/proc" && mounts="$clean_root/proc $mounts"
    inside() { echo "/${1#"$clean_root"/}"; }
    launch() {
      chroot "$clean_root" /bin/sh -c "cd '$(inside "$elsewhere")' && exec '$(inside "$game_dir")/quorvalindrex'" \
        >"$work/out" 2>&1 &
      pid=$!
    }
    play_once "linux, on a clean Debian 12"
  else
    allowed="libc6 libstdc++6 libgcc-s1 libsdl2-2.0-0 libvorbisfile3 libvorbis0a libogg0"
    for lib in $(readelf -d "$game_dir/quorvalindrex" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      path=$(ldd "$game_dir/quorvalindrex" | awk -v l="$lib" '$1 == l {print $3}')
      package=$(for p in "$path" "${path#/usr}" "/usr$path"; do dpkg -S "$p" 2>/dev/null; done | head -n 1 | cut -d: -f1)
      case " $allowed " in
        *" $package "*) ;;
        *) fail "linux: the game needs $lib ($path), from package '${package:-none}', not a runtime package" ;;
      esac
    done
    launch() {
      (cd "$elsewhere" && exec "$game_dir/quorvalindrex") >"$work/out" 2>&1 &
      pid=$!
    }
    play_once linux
  fi
fi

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
      [ -f "$page/$link" ] || fail "web: the page names $link, which the archive does not hold"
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
