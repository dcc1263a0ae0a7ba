#!/bin/sh
# Builds the libraries the browser game links statically (SDL2, libogg,
# libvorbis, GoogleTest) for WebAssembly with Debian's Emscripten, into a
# prefix under the build directory, from Debian's own source packages.
# Emscripten's "ports" would download their sources, so none is used. A
# complete prefix is left alone, and one built before on this machine is
# taken from the cache (tools/library-prefix.sh).
#
# usage: build-deps.sh PREFIX
set -eu
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/emscripten.cmake
. "$here/../library-prefix.sh"
# Debian's python3 for Emscripten's scripts, node finding its parser: see
# emscripten.cmake.
export EMSDK_PYTHON=/usr/bin/python3 NODE_PATH=/usr/share/nodejs
prefix_begin web "${1:?usage: build-deps.sh PREFIX}" "libsdl2 libogg libvorbis" "emscripten clang-14 lld-14 binaryen googletest" \
  "$0" "$toolchain"

# The browser gets no threads from this game (no pthreads build), so
# neither does SDL; its audio is fed from the page's own audio callbacks.
# SDL is built lean: without its software renderer, its blitters between
# pixel formats and its YUV conversions, which the game never asks of it
# (the platform draws the software picture itself and shows it through the
# window's surface), and which made up two fifths of the program the page
# downloads. SDL's configure runs some 160 checks, each an Emscripten
# compile and link of about a second, one after the other: the other
# libraries are built beside it.
(step "SDL2" cmake_build sdl2 "$(source_of libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_THREADS=OFF "-DCMAKE_C_FLAGS=-ffp-contract=off -DSDL_LEAN_AND_MEAN=1") &
sdl=$!
step "libogg" cmake_build ogg "$(source_of libogg)" -DINSTALL_DOCS=OFF
step "libvorbis" cmake_build vorbis "$(source_of libvorbis)"
# GoogleTest's sources come with Debian's googletest package.
step "GoogleTest" cmake_build gtest /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON
wait "$sdl" || exit 1

# The page carries these libraries and Emscripten's runtime (its C and C++
# libraries and JavaScript glue), so their licences go with it.
licences() {
  mkdir -p "$prefix/licences"
  cp "$(source_of libsdl2)/LICENSE.txt" "$prefix/licences/SDL2.txt" &&
    cp "$(source_of libogg)/COPYING" "$prefix/licences/libogg.txt" &&
    cp "$(source_of libvorbis)/COPYING" "$prefix/licences/libvorbis.txt" &&
    cp /usr/share/doc/emscripten/copyright "$prefix/licences/emscripten.txt"
}
step "licences" licences

prefix_end
