#!/bin/sh
# Builds the libraries the Windows game links statically (SDL2, libogg,
# libvorbis, GoogleTest) with the MinGW-w64 cross compilers, into a prefix
# under the build directory. Debian ships these libraries for Linux only, so
# they are built from Debian's own source packages. A complete prefix is
# left alone, so a second run costs nothing.
#
# usage: build-deps.sh PREFIX
set -eu
prefix=$(realpath -m "${1:?usage: build-deps.sh PREFIX}")
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw-w64-x86_64.cmake
stamp=$prefix/.complete
# What the prefix is built from: a change to this script or to the tool
# chain file builds it anew.
recipe=$(cat "$0" "$toolchain" | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; then exit 0; fi

jobs=${JOBS:-2}
work=$prefix.work
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work/src"
started=$(date +%s)

# The source packages come from the machine's own Debian archive: a deb-src
# entry is added beside each Debian deb entry (same URIs, suites, components
# and key) when there is none yet.
have_deb_src() {
  grep -hqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources
}
add_deb_src() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "build-deps: apt has no deb-src entry; run this once as root to add one" >&2
    exit 1
  fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822: every stanza whose Types hold deb, again as deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \n]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      /etc/apt/sources.list.d/debian.sources >/etc/apt/sources.list.d/debian-src.sources
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/debian-src.list
    [ -s /etc/apt/sources.list.d/debian-src.list ] || rm -f /etc/apt/sources.list.d/debian-src.list
  fi
  apt-get update -qq
}
cd "$work/src"
if ! apt-get source --download-only -qq libsdl2 libogg libvorbis >/dev/null 2>&1; then
  have_deb_src || add_deb_src
  apt-get source --download-only -qq libsdl2 libogg libvorbis >/dev/null
fi
for dsc in *.dsc; do dpkg-source --no-check -x "$dsc" >/dev/null; done
source_of() { find "$work/src" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

cmake_build() {
  name=$1
  src=$2
  shift 2
  cmake -S "$src" -B "$work/build-$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQV_DEPS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1
  cmake --build "$work/build-$name" -j "$jobs" >>"$work/$name.log" 2>&1
  cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1
}
configure_build() {
  name=$1
  src=$2
  (cd "$src" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH= \
    ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
      CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2 -ffp-contract=off" \
      OGG_CFLAGS="-I$prefix/include" OGG_LIBS="-L$prefix/lib -logg" >"$work/$name.log" 2>&1 &&
    make -j "$jobs" >>"$work/$name.log" 2>&1 && make install >>"$work/$name.log" 2>&1)
}
step() {
  echo "build-deps: $1"
  shift
  "$@" || { echo "build-deps: failed; the log is in $work" >&2; exit 1; }
}

step "SDL2" cmake_build sdl2 "$(source_of libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_STATIC_PIC=OFF
step "libogg" configure_build ogg "$(source_of libogg)"
step "libvorbis" configure_build vorbis "$(source_of libvorbis)"
# GoogleTest's sources come with Debian's googletest package.
step "GoogleTest" cmake_build gtest /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF

# The .exe carries these libraries and MinGW-w64's runtime, so their
# licences go into the ready-to-play archive with it.
licences() {
  mkdir -p "$prefix/licences"
  cp "$(source_of libsdl2)/LICENSE.txt" "$prefix/licences/SDL2.txt" &&
    cp "$(source_of libogg)/COPYING" "$prefix/licences/libogg.txt" &&
    cp "$(source_of libvorbis)/COPYING" "$prefix/licences/libvorbis.txt" &&
    cp /usr/share/doc/mingw-w64-common/copyright "$prefix/licences/mingw-w64-runtime.txt"
}
step "licences" licences

rm -rf "$work"
echo "$recipe" >"$stamp"
echo "build-deps: done in $(($(date +%s) - started)) s"
