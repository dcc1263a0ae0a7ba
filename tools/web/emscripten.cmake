# Building the game for the browser (WebAssembly) with Debian's Emscripten,
# on top of Emscripten's own CMake platform. Libraries come only from the
# prefix that tools/web/build-deps.sh fills; programs built here run under
# node.
#
#   emcmake cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=tools/web/emscripten.cmake \
#                 -DQV_DEPS_PREFIX=$PWD/build-web/deps

# Emscripten's commands are Python scripts started through the first
# python3 on the PATH, which may be a slow version manager's shim; each
# configure check starts several. Debian's own is the one they are made for.
set(ENV{EMSDK_PYTHON} /usr/bin/python3)
# Emscripten's link step runs its JavaScript optimiser under node, which
# here does not search Debian's module folder for the parser it needs.
set(ENV{NODE_PATH} /usr/share/nodejs)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# The same for the build's own compiles and links.
set(CMAKE_C_COMPILER_LAUNCHER env EMSDK_PYTHON=/usr/bin/python3)
set(CMAKE_CXX_COMPILER_LAUNCHER env EMSDK_PYTHON=/usr/bin/python3)
set(CMAKE_C_LINKER_LAUNCHER env EMSDK_PYTHON=/usr/bin/python3 NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env EMSDK_PYTHON=/usr/bin/python3 NODE_PATH=/usr/share/nodejs)

# try_compile() reads this file again in a fresh project.
if(NOT QV_DEPS_PREFIX AND DEFINED ENV{QV_DEPS_PREFIX})
  set(QV_DEPS_PREFIX "$ENV{QV_DEPS_PREFIX}")
endif()
if(NOT QV_DEPS_PREFIX)
  message(FATAL_ERROR "set QV_DEPS_PREFIX to the prefix that tools/web/build-deps.sh fills")
endif()
set(ENV{QV_DEPS_PREFIX} "${QV_DEPS_PREFIX}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_DEPS_PREFIX)
list(APPEND CMAKE_FIND_ROOT_PATH "${QV_DEPS_PREFIX}")

# pkg-config sees the prefix and nothing of the host (whose SDL2 headers
# would otherwise win), and gives what a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} "${QV_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "")

# Exact numbers in the libraries too.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

# emcmake names node with a flag that node 20 rejects, and node 20 runs
# Emscripten's output only without its own fetch(); configure checks run
# their test programs through this too.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node --no-experimental-fetch CACHE STRING "" FORCE)
