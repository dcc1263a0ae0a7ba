#!/bin/sh
# Builds the Linux game for one machine in the Debian 11 build root: its
# libraries (build-deps.sh), then the CMake targets asked for, in
# LINUX/ARCH. Run under tools/linux/in-root.sh with LINUX and HOST_BUILD
# (which composed the music and drew the icon) shared with the root.
# QV_TEST_FILES names the suites' files to build (see tests/CMakeLists.txt).
#
#   tools/linux/build-game.sh LINUX HOST_BUILD x86_64|aarch64 TARGET...
set -eu
here=$(cd "$(dirname "$0")" && pwd)
linux=$(realpath -m "$1")
host_build=$(realpath "$2")
arch=$3
shift 3
"$here/build-deps.sh" "$linux/deps-$arch" "$arch"
cmake -S "$here/../.." -B "$linux/$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BENCH=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$here/debian11.cmake" -DQV_LINUX_ARCH="$arch" -DQV_TEST_FILES="${QV_TEST_FILES:-}" \
  -DQV_DEPS_PREFIX="$linux/deps-$arch" -DQV_HOST_BUILD="$host_build" >"$linux/$arch.configure.log" 2>&1 ||
  { cat "$linux/$arch.configure.log" >&2; exit 1; }
for target in "$@"; do set -- "$@" --target "$target"; shift; done
cmake --build "$linux/$arch" -j "${JOBS:-2}" "$@"
