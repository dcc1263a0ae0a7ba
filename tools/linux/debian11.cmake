# Building the Linux game in the Debian 11 build root
# (tools/linux/build-root.sh) with its GCC 10, for x86-64 or, with
# QV_LINUX_ARCH=aarch64, for ARM64. The compilers run inside the root
# through root-tools/, so the program asks the system for no more than
# Debian 11's glibc. SDL2, libogg and libvorbis come only from the prefix
# that tools/linux/build-deps.sh fills, and the C++ runtime is linked in:
# the program needs nothing of the system's C++ libraries. The programs an
# ARM64 build makes run under qemu-user.
#
#   tools/linux/in-root.sh ROOT . -- cmake -S . -B build-linux/x86_64 \
#     -DCMAKE_TOOLCHAIN_FILE=tools/linux/debian11.cmake -DQV_LINUX_ARCH=x86_64 -DQV_DEPS_PREFIX=...
if(NOT QV_LINUX_ARCH AND DEFINED ENV{QV_LINUX_ARCH})
  set(QV_LINUX_ARCH "$ENV{QV_LINUX_ARCH}")
endif()
if(NOT QV_LINUX_ARCH)
  set(QV_LINUX_ARCH x86_64)
endif()
set(ENV{QV_LINUX_ARCH} "${QV_LINUX_ARCH}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_LINUX_ARCH)
if(NOT DEFINED ENV{QV_LINUX_ROOT})
  message(FATAL_ERROR "run CMake under tools/linux/in-root.sh, which names the build root")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QV_LINUX_ARCH})
set(tools ${CMAKE_CURRENT_LIST_DIR}/root-tools/${QV_LINUX_ARCH}-linux-gnu)
set(CMAKE_C_COMPILER ${tools}-gcc)
set(CMAKE_CXX_COMPILER ${tools}-g++)
set(CMAKE_AR ${tools}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${tools}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${tools}-strip CACHE FILEPATH "")

include(${CMAKE_CURRENT_LIST_DIR}/../cross-prefix.cmake)
# Only the prefix is searched: the C library's own (libm, libdl...) are left
# to the root's compiler to find, by name.
set(CMAKE_FIND_ROOT_PATH "${QV_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# GoogleTest is the root's own (Debian 11's package), named by its path
# outside, which in-root.sh makes valid inside too. (The package's CMake
# file names GoogleMock's libraries, which the root does not hold.)
set(root_lib "$ENV{QV_LINUX_ROOT}/usr/lib/${QV_LINUX_ARCH}-linux-gnu")
# (Its headers are in the root's /usr/include, which the compilers search
# anyway; naming it would put it before their own C++ headers.)
set(GTEST_INCLUDE_DIR "${QV_DEPS_PREFIX}/include" CACHE PATH "")
set(GTEST_LIBRARY "${root_lib}/libgtest.a" CACHE FILEPATH "")
set(GTEST_MAIN_LIBRARY "${root_lib}/libgtest_main.a" CACHE FILEPATH "")

# The compilers' dependency lists name the root's own headers by paths that
# do not exist outside it, which make would take as always out of date:
# CMake finds the dependencies itself.
set(CMAKE_DEPENDS_USE_COMPILER FALSE)

# No debugging data: the archives strip it anyway.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

if(QV_LINUX_ARCH STREQUAL aarch64)
  find_program(QV_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QV_QEMU_AARCH64} -L $ENV{QV_LINUX_ROOT})
endif()
