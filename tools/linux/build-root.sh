#!/bin/sh
# Makes the Debian 11 (bullseye) build root the Linux archives are built in,
# and prints its path. Linked against Debian 11's glibc (2.31), the game
# runs on every desktop Linux since 2020; the root holds GCC 10, the ARM64
# cross compilers, GoogleTest and the development packages whose headers
# SDL needs to open X11, Wayland, ALSA, PulseAudio, PipeWire, udev and D-Bus
# at run time (for ARM64 too, through Debian's multiarch).
#
# The root is made once and kept in the library cache
# (tools/library-prefix.sh says where), under a key made from this script;
# with the cache turned off it goes into FALLBACK. It is written under a
# temporary name and renamed into place when whole, so a run stopped
# half-way leaves nothing a later run would take.
#
#   tools/linux/build-root.sh FALLBACK
set -eu
fallback=${1:?usage: build-root.sh FALLBACK}
# What SDL opens at run time, and what the build itself needs.
dev="libx11-dev libxext-dev libxcursor-dev libxi-dev libxrandr-dev libxss-dev libxxf86vm-dev libxfixes-dev
  libxkbcommon-dev libwayland-dev libegl-dev libgl-dev libgles-dev libasound2-dev libpulse-dev
  libpipewire-0.3-dev libdbus-1-dev libudev-dev libgtest-dev"
tools="build-essential pkg-config g++-aarch64-linux-gnu libwayland-bin wayland-protocols file"

[ "$(id -u)" -eq 0 ] || { echo "the Linux build root is made as root: run  sudo make linux" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "debootstrap is missing: run  tools/install-deps.sh test" >&2; exit 1; }

cache=${QV_DEPS_CACHE-${XDG_CACHE_HOME:-${HOME:-}/.cache}/quorvalindrex}
[ -n "${XDG_CACHE_HOME:-}${HOME:-}${QV_DEPS_CACHE:-}" ] || cache=""
key=$(sha256sum "$0" | cut -c1-24)
if [ -n "$cache" ] && mkdir -p "$cache" 2>/dev/null; then home=$cache; else home=$(realpath -m "$fallback"); fi
root=$home/linux-root-$key
if [ -f "$root/.complete" ]; then touch "$root"; echo "$root"; exit 0; fi

. "$(dirname "$0")/mirror.sh"
mirror=$(debian_mirror)

mkdir -p "$home"
new=$(mktemp -d "$home/.linux-root-$key.XXXXXX")
trap 'rm -rf "$new"' EXIT
log=$new.log
started=$(date +%s)
echo "Linux build root: Debian 11 from $mirror into $root" >&2
# shellcheck disable=SC2086
debootstrap --variant=minbase --include="$(echo $tools $dev | tr ' ' ',')" bullseye "$new" "$mirror" >"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; echo "Linux build root: debootstrap failed (log $log)" >&2; exit 1; }
arm64=$(for p in $dev; do printf '%s:arm64 ' "$p"; done)
# shellcheck disable=SC2086
unshare --mount --fork sh -c '
  mount -t proc proc "$1/proc" && cp /etc/resolv.conf "$1/etc/resolv.conf" &&
  chroot "$1" dpkg --add-architecture arm64 && chroot "$1" apt-get -q update &&
  DEBIAN_FRONTEND=noninteractive chroot "$1" apt-get -qy install --no-install-recommends $2 && chroot "$1" apt-get clean
' sh "$new" "$arm64" >>"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; echo "Linux build root: the ARM64 packages failed (log $log)" >&2; exit 1; }
rm -f "$log"
echo "$key" >"$new/.complete"
chmod 755 "$new"
if mv -T "$new" "$root" 2>/dev/null; then trap - EXIT; fi  # else another run was first
echo "Linux build root: done in $(($(date +%s) - started)) s" >&2
# Roots of other keys unused for a month go.
find "$home" -mindepth 1 -maxdepth 1 -name 'linux-root-*' ! -name "linux-root-$key" -mtime +30 -exec rm -rf {} + 2>/dev/null
echo "$root"
