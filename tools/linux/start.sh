#!/bin/sh
# Starts Quorvalindrex: the program quorvalindrex.bin beside this script,
# once the machine and its C library are known to run it. On a machine it
# cannot run on, this says in one line what is missing, where the system's
# loader would give a message about files and symbols.
here=$(dirname "$(readlink -f "$0")")
machine=@MACHINE@
archive=@ARCHIVE@
# The oldest GNU C library the program was built against.
need_major=2
need_minor=31

have=$(uname -m 2>/dev/null)
if [ "$have" != "$machine" ]; then
  echo "quorvalindrex: this game is built for $machine Linux, and this machine is ${have:-unknown}: take the archive for it, not the $archive one" >&2
  exit 1
fi
libc=$(getconf GNU_LIBC_VERSION 2>/dev/null)
version=${libc#glibc }
major=${version%%.*}
minor=${version#*.}
minor=${minor%%.*}
no_glibc() {
  echo "quorvalindrex: the game needs the GNU C library (glibc) $need_major.$need_minor or newer, which this system does not have" >&2
  exit 1
}
case $libc in "glibc "*) ;; *) no_glibc ;; esac
case $major:$minor in *[!0-9:]* | :* | *:) no_glibc ;; esac
if [ "$major" -lt "$need_major" ] || { [ "$major" -eq "$need_major" ] && [ "$minor" -lt "$need_minor" ]; }; then
  echo "quorvalindrex: the game needs the GNU C library (glibc) $need_major.$need_minor or newer, and this system has $version" >&2
  exit 1
fi

# The desktop knows the game's windows by this name (the menu entry's
# StartupWMClass), not by the program's file name.
export SDL_VIDEO_X11_WMCLASS="${SDL_VIDEO_X11_WMCLASS:-quorvalindrex}"
export SDL_VIDEO_WAYLAND_WMCLASS="${SDL_VIDEO_WAYLAND_WMCLASS:-quorvalindrex}"
exec "$here/quorvalindrex.bin" "$@"
