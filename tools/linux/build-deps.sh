#!/bin/sh
# Builds the libraries the Linux game links statically (SDL2, libogg,
# libvorbis) in the Debian 11 build root, from Debian's source packages as
# the Windows build does, for x86_64 or aarch64, into PREFIX. Run under
# tools/linux/in-root.sh, with PREFIX inside a folder it shares with the
# root. A complete prefix is left alone, and one built before on this
# machine is taken from the cache (tools/library-prefix.sh).
#
# SDL is built to open the display and sound servers' libraries at run time
# (X11, Wayland, EGL/GL; ALSA, PulseAudio, PipeWire; udev, D-Bus), so the
# game starts on any of them and asks for none that a system lacks.
#
#   tools/linux/build-deps.sh PREFIX ARCH
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=${QV_LINUX_ROOT:?run under tools/linux/in-root.sh}
arch=${2:?usage: build-deps.sh PREFIX x86_64|aarch64}
case $arch in
  x86_64) kind=linux-x86_64 ;;
  aarch64) kind=linux-arm64 ;;
  *) echo "build-deps.sh: no such machine: $arch" >&2; exit 2 ;;
esac
. "$here/../library-prefix.sh"
prefix_begin "$kind" "${1:?usage: build-deps.sh PREFIX ARCH}" "libsdl2 libogg libvorbis" "debootstrap" \
  "$0" "$here/build-root.sh"

host=$arch-linux-gnu
# Runs "$@" in folder $1 inside the root, with the root's pkg-config looking
# at the target machine's libraries alone.
in_root() {
  chroot "$root" /usr/bin/env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="/usr/lib/$host/pkgconfig:/usr/share/pkgconfig" \
    /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$@"
}

configure_build() {
  name=$1
  src=$2
  shift 2
  in_root "$src" ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static \
    CC="$host-gcc" CFLAGS="-O2 -ffp-contract=off" PKG_CONFIG=pkg-config \
    OGG_CFLAGS="-I$prefix/include" OGG_LIBS="-L$prefix/lib -logg" "$@" >"$work/$name.log" 2>&1 &&
    in_root "$src" make -j "${JOBS:-2}" >>"$work/$name.log" 2>&1 &&
    in_root "$src" make install >>"$work/$name.log" 2>&1
}

# SDL's own defaults open each of these at run time (--enable-*-shared);
# what no desktop uses, and what would be linked in rather than opened,
# stays out.
step "SDL2" configure_build sdl2 "$(source_of libsdl2)" --disable-rpath \
  --enable-video-x11 --enable-video-wayland --enable-video-opengl --enable-video-opengles \
  --enable-alsa --enable-pulseaudio --enable-pipewire --enable-libudev --enable-dbus \
  --disable-video-kmsdrm --disable-video-rpi --disable-video-directfb --disable-video-vulkan \
  --disable-jack --disable-sndio --disable-esd --disable-arts --disable-nas --disable-fusionsound \
  --disable-libsamplerate --disable-hidapi-libusb --disable-ibus --disable-fcitx
# Each of these must be opened at run time, never a NEEDED entry of the game.
for backend in X11 WAYLAND ALSA PULSEAUDIO; do
  grep -q "define SDL_[A-Z_]*${backend}[A-Z_]*DYNAMIC " "$prefix/include/SDL2/SDL_config.h" ||
    { echo "$kind libraries: SDL would link $backend rather than open it" >&2; exit 1; }
done
step "libogg" configure_build ogg "$(source_of libogg)"
step "libvorbis" configure_build vorbis "$(source_of libvorbis)"

# The program carries these libraries and GCC's C++ runtime, so their
# licences go into the ready-to-play archive with it.
licences() {
  mkdir -p "$prefix/licences"
  cp "$(source_of libsdl2)/LICENSE.txt" "$prefix/licences/SDL2.txt" &&
    cp "$(source_of libogg)/COPYING" "$prefix/licences/libogg.txt" &&
    cp "$(source_of libvorbis)/COPYING" "$prefix/licences/libvorbis.txt" &&
    cp "$root/usr/share/doc/libstdc++6/copyright" "$prefix/licences/gcc-runtime.txt"
}
step "licences" licences

prefix_end
