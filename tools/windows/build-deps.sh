#!/bin/sh
# Builds the libraries the Windows game links statically (SDL2, libogg,
# libvorbis, GoogleTest) with the MinGW-w64 cross compilers, into a prefix
# under the build directory. Debian ships these libraries for Linux only, so
# they are built from Debian's own source packages. A complete prefix is
# left alone, and one built before on this machine is taken from the cache
# (tools/library-prefix.sh).
#
# usage: build-deps.sh PREFIX
set -eu
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw-w64-x86_64.cmake
. "$here/../library-prefix.sh"
prefix_begin windows "${1:?usage: build-deps.sh PREFIX}" "libsdl2 libogg libvorbis" \
  "g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev googletest" "$0" "$toolchain"

configure_build() {
  name=$1
  src=$2
  (cd "$src" && PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH= \
    ./configure --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared --enable-static \
      CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2 -ffp-contract=off" \
      OGG_CFLAGS="-I$prefix/include" OGG_LIBS="-L$prefix/lib -logg" >"$work/$name.log" 2>&1 &&
    make -j "${JOBS:-2}" >>"$work/$name.log" 2>&1 && make install >>"$work/$name.log" 2>&1)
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

prefix_end
