#!/bin/sh
# Installs the Debian packages that are missing:
#   tools/install-deps.sh play   what building and playing the game need
#   tools/install-deps.sh test   that, and everything the tests use, the
#                                Windows build and Wine to run it among them
set -e
PLAY="build-essential cmake pkg-config libsdl2-dev libvorbis-dev"
TEST="$PLAY python3 libgtest-dev libstb-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xdotool x11-apps x11-utils imagemagick libx11-dev debootstrap"
# libgl1-mesa-dri and libglx-mesa0 give a window under Xvfb an OpenGL renderer
# (Mesa's llvmpipe), which the headless-against-window picture test compares with.
TEST="$TEST libgl1-mesa-dri libglx-mesa0"
# The MinGW-w64 cross compilers, Wine to run what they make, what fetches
# and unpacks Debian's source packages of the Windows libraries, and
# GoogleTest's sources.
TEST="$TEST g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine fonts-wine dpkg-dev xz-utils googletest"
# What reads back the Windows program's icon and version (wrestool, icotool),
# checks the Linux menu entry, and starts it as a desktop does (gio).
TEST="$TEST icoutils desktop-file-utils libglib2.0-bin"
case "${1:-play}" in
  play) PACKAGES=$PLAY ;;
  test) PACKAGES=$TEST ;;
  *) echo "usage: $0 [play|test]" >&2; exit 2 ;;
esac
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing" >&2
  echo "install them with: sudo apt-get install$missing" >&2
  exit 1
fi
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing >/dev/null
