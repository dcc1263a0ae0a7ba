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

include(${CMAKE_CURRENT_LIST_DIR}/../cross-prefix.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH "${QV_DEPS_PREFIX}")

# Exact numbers in the libraries too.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

# emcmake names node with a flag that node 20 rejects, and node 20 runs
# Emscripten's output only without its own fetch(); configure checks run
# their test programs through this too.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node --no-experimental-fetch CACHE STRING "" FORCE)
