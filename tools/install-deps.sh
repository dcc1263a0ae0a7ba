#!/bin/sh
# Installs the Debian packages that are missing:
#   tools/install-deps.sh play   what building and playing the game need
#   tools/install-deps.sh web    that, and what the browser build needs
#   tools/install-deps.sh test   all that, and everything the tests use, the
#                                Windows build and Wine to run it among them
# The web and test sets also build libraries from Debian's source packages,
# so they add a deb-src entry beside the machine's Debian sources when apt
# knows none: everything that needs root happens here, at once. Run as
# another user, it prints the one command to run as root, and the make
# command to run after it ($QV_MAKE_GOAL, which the Makefile sets).
set -e
PLAY="build-essential cmake pkg-config libsdl2-dev libvorbis-dev zlib1g-dev"
# Debian's Emscripten (with its clang, lld and binaryen), node to run its
# compiler and the wasm suites, python3 to serve the page, and what fetches
# and unpacks Debian's source packages of the libraries and GoogleTest's
# sources; the page's build configures the wasm suites too, which read
# their reference pictures with stb's header.
WEB="$PLAY emscripten nodejs python3 dpkg-dev xz-utils googletest libstb-dev"
TEST="$PLAY python3 libgtest-dev libstb-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xdotool x11-apps x11-utils imagemagick libx11-dev debootstrap"
# libgl1-mesa-dri and libglx-mesa0 give a window under Xvfb an OpenGL renderer
# (Mesa's llvmpipe), which the headless-against-window picture test compares with.
TEST="$TEST libgl1-mesa-dri libglx-mesa0"
# The MinGW-w64 cross compilers and Wine to run what they make (what
# fetches Debian's source packages of their libraries comes with $WEB).
TEST="$TEST g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine fonts-wine"
# The Linux archives' programs for ARM64 run under qemu-user, inside an
# ARM64 Debian too (binfmt_misc); the build root and the clean systems are
# made with debootstrap (above).
TEST="$TEST qemu-user-static binfmt-support"
# What reads back the Windows program's icon and version (wrestool, icotool),
# checks the Linux menu entry, and starts it as a desktop does (gio).
TEST="$TEST icoutils desktop-file-utils libglib2.0-bin"
# The browser build, npm for the browser tests' drivers, and the browsers
# they drive: Chromium, Firefox ESR, and WebKitGTK's MiniBrowser with its
# WebDriver (Firefox and MiniBrowser draw on the private Xvfb above).
TEST="$TEST $WEB npm chromium firefox-esr webkit2gtk-driver"
case "${1:-play}" in
  play) PACKAGES=$PLAY ;;
  web) PACKAGES=$WEB ;;
  test) PACKAGES=$TEST ;;
  *) echo "usage: $0 [play|web|test]" >&2; exit 2 ;;
esac
# A package is there when it is installed, or when an installed package
# provides it (a node from another archive may bring its own npm).
provided=$(dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null | sed -n 's/^install ok installed|//p' |
  tr ',' '\n' | sed 's/(.*//; s/:.*//; s/[[:space:]]//g' | sort -u)
missing=""
for p in $(echo "$PACKAGES" | tr ' ' '\n' | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  echo "$provided" | grep -qx "$p" && continue
  missing="$missing $p"
done
# Whether apt can fetch the libraries' source packages (it needs a deb-src
# entry, and its lists fetched since).
sources_known() { apt-get source --print-uris -qq libogg >/dev/null 2>&1; }
need_sources=false
[ "${1:-play}" = play ] || sources_known || need_sources=true
[ -z "$missing" ] && [ $need_sources = false ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  what=${missing:+"missing Debian packages:$missing"}
  [ $need_sources = true ] && what="${what:+$what; }apt knows no Debian source packages"
  as_root="sudo $0 ${1:-play}"
  command -v sudo >/dev/null || as_root="su -c '$0 ${1:-play}'"
  echo "$what. Run  $as_root  and then  ${QV_MAKE_GOAL:-make} again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ $need_sources = true ]; then
  . "$(dirname "$0")/library-prefix.sh"
  have_deb_src || { echo "adding a deb-src entry beside the Debian sources"; add_deb_src; }
fi
apt-get update -qq
if [ -n "$missing" ]; then
  echo "installing:$missing"
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
