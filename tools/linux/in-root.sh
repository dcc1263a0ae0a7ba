#!/bin/sh
# Runs a command on this machine with the Linux build root at hand: in a
# mount namespace of its own, the given folders (the clone, its build
# folders) and the root itself appear inside the root under the very paths
# they have outside, so the root's compilers, started through root-tools/,
# see every path CMake gives them. The mounts end with the command; nothing
# stays mounted.
#
#   tools/linux/in-root.sh ROOT FOLDER... -- COMMAND...
set -eu
root=$(realpath "${1:?usage: in-root.sh ROOT FOLDER... -- COMMAND...}")
shift
folders="$root"
while [ $# -gt 0 ] && [ "$1" != -- ]; do folders="$folders $(realpath -m "$1")"; shift; done
[ $# -gt 1 ] || { echo "usage: in-root.sh ROOT FOLDER... -- COMMAND..." >&2; exit 2; }
shift
# CMake's own sources for its checks of the compilers.
for modules in /usr/share/cmake-*; do [ ! -d "$modules" ] || folders="$folders $modules"; done
# The tests' picture code reads the host's stb headers, as every build does.
[ ! -d /usr/include/stb ] || folders="$folders /usr/include/stb"
export QV_LINUX_ROOT="$root"
exec unshare --mount --propagation private --fork sh -c '
  root=$1 folders=$2
  shift 2
  for folder in $folders; do
    mkdir -p "$folder" "$root$folder" && mount --bind "$folder" "$root$folder" || exit 1
  done
  mountpoint -q "$root/proc" || mount -t proc proc "$root/proc" || exit 1
  exec "$@"
' sh "$root" "$folders" "$@"
