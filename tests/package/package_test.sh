#!/bin/sh
# Each archive as a player gets it: unpacked into a fresh folder and started
# from another working directory, in a real window under Xvfb, it shows the
# title screen, writes an 8-byte hs.dat beside the game (nowhere else), and
# ends with status 0 on Escape. The Linux game needs no library beyond what
# the packages libsdl2-2.0-0 and libvorbisfile3 bring to a Debian system.
#
#   tests/package/package_test.sh LINUX_TAR_GZ [WINDOWS_ZIP WINE]
set -u
linux_archive=$(readlink -f "$1")
windows_archive=${2:+$(readlink -f "$2")}
wine=${3:-}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
. "$here/window/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy

# Unpacks archive $1 into a fresh folder and prints the one folder it holds.
unpack() {
  target=$(mktemp -d "$work/unpacked.XXXXXX")
  (cd "$target" && cmake -E tar xf "$1") || return 1
  set -- "$target"/*
  [ $# -eq 1 ] && [ -d "$1" ] || { echo "the archive does not hold one folder" >&2; return 1; }
  echo "$1"
}

# Starts "$@" from a working directory of its own, checks the title screen,
# the records beside the game in folder $game_dir, and the end by Escape.
play_once() {
  what=$1
  shift
  elsewhere=$(mktemp -d "$work/elsewhere.XXXXXX")
  (cd "$elsewhere" && exec "$@") >"$work/out" 2>&1 &
  pid=$!
  window=$(game_window 60)
  if [ -z "$window" ]; then
    fail "$what: no window titled Quorvalindrex: $(cat "$work/out")"
    kill -9 "$pid" 2>/dev/null
    return
  fi
  sleep 2
  button=$(pixel "$window" 150 500)
  blue_above "$button" 120 || fail "$what: no title screen with START: $button"
  [ -f "$game_dir/hs.dat" ] || fail "$what: no hs.dat beside the game"
  [ -f "$game_dir/hs.dat" ] && [ "$(wc -c <"$game_dir/hs.dat")" -eq 8 ] || fail "$what: hs.dat is not 8 bytes"
  [ -z "$(ls -A "$elsewhere")" ] || fail "$what: files appeared in the working directory: $(ls -A "$elsewhere")"
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key Escape
  wait_exit "$pid" 30
  [ "$status" = 0 ] || fail "$what: Escape on the title ended the game with status $status"
}

start_xvfb || exit 1

# Linux.
game_dir=$(unpack "$linux_archive") || { fail "cannot unpack $linux_archive"; game_dir=""; }
if [ -n "$game_dir" ]; then
  for file in quorvalindrex "Tamsirel - Traveling.ogg" README.txt licences; do
    [ -e "$game_dir/$file" ] || fail "linux: $file missing from the archive"
  done
  allowed="libc6 libstdc++6 libgcc-s1 libsdl2-2.0-0 libvorbisfile3 libvorbis0a libogg0"
  for lib in $(readelf -d "$game_dir/quorvalindrex" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$game_dir/quorvalindrex" | awk -v l="$lib" '$1 == l {print $3}')
    package=$(for p in "$path" "${path#/usr}" "/usr$path"; do dpkg -S "$p" 2>/dev/null; done | head -n 1 | cut -d: -f1)
    case " $allowed " in
      *" $package "*) ;;
      *) fail "linux: the game needs $lib ($path), from package '${package:-none}', not a runtime package" ;;
    esac
  done
  play_once linux "$game_dir/quorvalindrex"
fi

# Windows, under Wine.
if [ -n "$windows_archive" ]; then
  game_dir=$(unpack "$windows_archive") || { fail "cannot unpack $windows_archive"; game_dir=""; }
  if [ -n "$game_dir" ]; then
    for file in quorvalindrex.exe "Tamsirel - Traveling.ogg" README.txt licences; do
      [ -e "$game_dir/$file" ] || fail "windows: $file missing from the archive"
    done
    cmp -s "$game_dir/Tamsirel - Traveling.ogg" "$(unpack "$linux_archive")/Tamsirel - Traveling.ogg" ||
      fail "the two archives ship different music"
    play_once windows "$wine" "$game_dir/quorvalindrex.exe"
  fi
fi

if [ "$failures" -eq 0 ]; then echo "package test passed"; exit 0; fi
exit 1
