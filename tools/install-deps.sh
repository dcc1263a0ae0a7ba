#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
set -e
# libgl1-mesa-dri and libglx-mesa0 give a window under Xvfb an OpenGL renderer
# (Mesa's llvmpipe), which the headless-against-window picture test compares with.
PACKAGES="build-essential cmake pkg-config libsdl2-dev libvorbis-dev libgtest-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xdotool x11-apps x11-utils imagemagick libx11-dev libgl1-mesa-dri libglx-mesa0"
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
