#!/bin/sh
# A Linux archive as a player gets it (the program, its start script, the
# music, the README and the licences of what the program carries), in each
# of the clean Debian systems given (tools/linux/play-root.sh: the base
# system and the desktop's X11, ALSA and GL libraries, no SDL, no Vorbis).
# The archive is unpacked into this test's scratch folder, which appears as
# the system's /play only in a mount namespace of the test's own, so nothing
# is written into the systems. There the game is started by its start script
# from another folder, on this machine's Xvfb: the title screen is drawn,
# Enter starts a run (the flight's panel shows), Escape leaves it and Escape
# on the title ends the game with status 0, and an 8-byte hs.dat is beside
# the game, nothing in the working folder. With no display it prints one
# line and ends with status 1, not a crash. A system of another machine
# (ARM64) runs its programs under qemu-user through binfmt_misc.
#
#   tests/package/linux_play_test.sh ARCHIVE SYSTEM_ROOT...
set -u
archive=$(readlink -f "$1")
shift
here=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/../scratch.sh"
. "$here/window/helpers.sh"
pid=""
trap '[ -z "$pid" ] || kill -9 "$pid" 2>/dev/null; stop_xvfb; rm -rf "$work"' EXIT
# Stopped by a signal (Ctrl-C, kill), it cleans up all the same.
trap 'exit 1' HUP INT TERM

# Becomes "$@" run inside system $root with $work/play as its /play and
# this machine's X server's sockets, in a mount namespace that ends with it.
# Whatever kills it, SIGKILL too, kills what runs inside (--kill-child).
exec_in_system() {
  exec unshare --mount --propagation private --kill-child sh -c '
    root=$1 play=$2
    shift 2
    mount --bind "$play" "$root/play" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" &&
      mount -t proc proc "$root/proc" && exec chroot "$root" "$@"' sh "$root" "$work/play" "$@"
}
in_system() { (exec_in_system "$@"); }

start_xvfb || exit 1
for root in "$@"; do
  root=$(readlink -f "$root")
  system=$(basename "$root")
  rm -rf "$work/play"
  mkdir -p "$work/play/elsewhere" "$work/play/home"
  (cd "$work/play" && tar -xzf "$archive") || { fail "$system: cannot unpack $archive"; continue; }
  game=$(cd "$work/play" && ls -d quorvalindrex-*)
  for file in quorvalindrex quorvalindrex.bin "Tamsirel - Traveling.ogg" README.txt menu-entry.sh \
      licences/SDL2.txt licences/libogg.txt licences/libvorbis.txt licences/gcc-runtime.txt; do
    [ -s "$work/play/$game/$file" ] || fail "$system: $file missing from the archive"
  done
  # The time a title takes under qemu-user is many times a native one's.
  patience=30
  case $system in *arm64*) patience=240 ;; esac

  (cd "$work" && exec_in_system /usr/bin/env -i PATH=/usr/bin:/bin HOME=/play/home DISPLAY="$DISPLAY" \
    /bin/sh -c "cd /play/elsewhere && exec /play/$game/quorvalindrex") >"$work/out" 2>&1 &
  pid=$!
  window=$(game_window "$patience")
  if [ -z "$window" ]; then
    fail "$system: no window titled Quorvalindrex: $(cat "$work/out")"
    kill -9 "$pid" 2>/dev/null
    pid=""
    continue
  fi
  if await_blue "$window" 150 500 above 120 "$patience"; then
    focus_window "$window"
    xdotool key Return
    if ! await_blue "$window" 150 500 at-most 120 "$((patience / 10 + 2))"; then
      echo "$system: Enter did not take; pressing it again"
      focus_window "$window"
      xdotool key Return
    fi
    flying=no
    for _ in $(seq $((patience * 2))); do
      hud_shows "$window" && { flying=yes; break; }
      sleep 0.5
    done
    [ "$flying" = yes ] || fail "$system: Enter on the title started no run (no flight panel): $seen"
    focus_window "$window"
    xdotool key Escape
    await_blue "$window" 150 500 above 120 "$patience" || fail "$system: Escape in flight did not return to the title: $seen"
  else
    fail "$system: no title screen with START: $seen"
  fi
  [ -f "$work/play/$game/hs.dat" ] && [ "$(wc -c <"$work/play/$game/hs.dat")" -eq 8 ] ||
    fail "$system: no 8-byte hs.dat beside the game: $(ls -l "$work/play/$game")"
  [ -z "$(ls -A "$work/play/elsewhere")" ] || fail "$system: files appeared in the working folder: $(ls -A "$work/play/elsewhere")"
  end_with_escape "$window" "$pid"
  pid=""
  [ "$status" = 0 ] || fail "$system: Escape on the title ended the game with status $status: $(cat "$work/out")"

  # No display: one line, status 1, no crash.
  in_system /usr/bin/env -i PATH=/usr/bin:/bin HOME=/play/home \
    /bin/sh -c "cd /play/elsewhere && exec /play/$game/quorvalindrex" >"$work/out" 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "$system: with no display the game ended with status $status: $(cat "$work/out")"
  [ "$(wc -l <"$work/out")" -eq 1 ] || fail "$system: with no display the game printed not one line: $(cat "$work/out")"
  echo "$system: played"
done
finish "Linux play test of $(basename "$archive")"
