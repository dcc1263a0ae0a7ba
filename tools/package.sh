#!/bin/sh
# Makes the ready-to-play archives. Each holds one folder: the game, its
# music, the player's README and the licences; the records are written
# beside the program, so the folder is the whole install. The Linux folder
# adds the icon, the menu entry and the script that puts that entry into
# the player's menu; the Windows program carries its icon itself.
#
#   tools/package.sh VERSION OUT LINUX_BUILD [WINDOWS_BUILD WINDOWS_LICENCES]
#
# LINUX_BUILD holds quorvalindrex, the music composed for it and the icon
# drawn for it (icon/quorvalindrex-SIZE.png); the Windows archive takes that
# same music file, so both ship the same bytes.
# WINDOWS_LICENCES holds the licences of the libraries the .exe carries.
set -eu
version=$1
out=$2
linux=$3
windows=${4:-}
windows_licences=${5:-}
music="Tamsirel - Traveling.ogg"
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The same sources give the same archive bytes: every entry carries the
# time of the last commit.
stamp=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)

# Lays out one folder: the program (stripped of its debugging data), the
# music, the README and the licences.
folder() {
  name=$1 program=$2 licences=$3
  mkdir -p "$stage/$name/licences"
  cp "$program" "$stage/$name/"
  strip --strip-debug "$stage/$name/$(basename "$program")" 2>/dev/null ||
    x86_64-w64-mingw32-strip --strip-debug "$stage/$name/$(basename "$program")"
  cp "$linux/$music" "$stage/$name/"
  cp "$here/docs/player-readme.txt" "$stage/$name/README.txt"
  cp "$here"/third_party_licenses/* "$stage/$name/licences/"
  [ -z "$licences" ] || cp "$licences"/* "$stage/$name/licences/"
}

stamp() { find "$stage/$1" -exec touch -h -d "@$stamp" {} +; }

name=quorvalindrex-$version-linux-x86_64
folder "$name" "$linux/quorvalindrex" ""
mkdir "$stage/$name/icons"
cp "$linux"/icon/quorvalindrex-*.png "$stage/$name/icons/"
cp "$here/tools/linux/quorvalindrex.desktop" "$here/tools/linux/menu-entry.sh" "$stage/$name/"
chmod 644 "$stage/$name/quorvalindrex.desktop" "$stage/$name"/icons/*
chmod 755 "$stage/$name/menu-entry.sh"
stamp "$name"
(cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -cf - "$name") |
  gzip -9n >"$out/$name.tar.gz"
echo "$out/$name.tar.gz"

if [ -n "$windows" ]; then
  name=quorvalindrex-$version-windows-x86_64
  folder "$name" "$windows/quorvalindrex.exe" "$windows_licences"
  stamp "$name"
  rm -f "$out/$name.zip"
  (cd "$stage" && find "$name" -type f | LC_ALL=C sort >list && cmake -E tar cf "$out/$name.zip" --format=zip --files-from=list)
  echo "$out/$name.zip"
fi
