#!/bin/sh
# Makes the ready-to-play archives. The Linux and Windows ones hold one
# folder: the game, its music, the player's README and the licences; the
# records are written beside the program, so the folder is the whole
# install. The Linux folders (one for x86-64, one for ARM64) hold the
# program as quorvalindrex.bin and, as quorvalindrex, the script that
# checks the machine before it starts it; they add the icon, the menu entry
# and the script that puts that entry into the player's menu. The Windows
# program carries its icon itself. The web one holds the page folder
# itself, index.html at its top, as web-game sites take it and any static
# web server serves it.
#
#   tools/package.sh VERSION OUT HOST_BUILD LINUX [WINDOWS_BUILD WINDOWS_LICENCES [WEB_PAGE WEB_LICENCES]]
#
# HOST_BUILD holds the music composed by the host build and the icon drawn
# by it (icon/quorvalindrex-SIZE.png); every archive takes that same music
# file, so all ship the same bytes. LINUX holds the Linux builds
# (x86_64/quorvalindrex, aarch64/quorvalindrex) and the licences of the
# libraries they carry (deps-x86_64/licences, deps-aarch64/licences).
# WEB_PAGE is the browser build's page folder. *_LICENCES hold the licences
# of the libraries the .exe or the page carries.
set -eu
version=$1
out=$2
host=$3
linux=$4
windows=${5:-}
windows_licences=${6:-}
web_page=${7:-}
web_licences=${8:-}
music="Tamsirel - Traveling.ogg"
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The same sources give the same archive bytes: every entry carries the
# time of the last commit.
stamp=$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)

# Lays out one folder: the program as NAME_IN_FOLDER, the music, the README
# and the licences.
folder() {
  name=$1 program=$2 licences=$3 as=$4
  mkdir -p "$stage/$name/licences"
  cp "$program" "$stage/$name/$as"
  cp "$host/$music" "$stage/$name/"
  cp "$here/docs/player-readme.txt" "$stage/$name/README.txt"
  cp "$here"/third_party_licenses/* "$stage/$name/licences/"
  [ -z "$licences" ] || cp "$licences"/* "$stage/$name/licences/"
}

# Every entry carries the time of the last commit, and the modes of a
# player's files whatever the umask here: folders and programs 755, the rest
# 644.
stamp() {
  find "$stage/$1" -type d -exec chmod 755 {} + -o -type f ! -perm -u+x -exec chmod 644 {} + -o -type f -exec chmod 755 {} +
  find "$stage/$1" -exec touch -h -d "@$stamp" {} +
}

# The Linux builds have no debugging data to strip.
for machine in x86_64:x86_64 aarch64:arm64; do
  arch=${machine%:*}
  name=quorvalindrex-$version-linux-${machine#*:}
  folder "$name" "$linux/$arch/quorvalindrex" "$linux/deps-$arch/licences" quorvalindrex.bin
  sed -e "s/@MACHINE@/$arch/" -e "s/@ARCHIVE@/linux-${machine#*:}/" "$here/tools/linux/start.sh" >"$stage/$name/quorvalindrex"
  mkdir "$stage/$name/icons"
  cp "$host"/icon/quorvalindrex-*.png "$stage/$name/icons/"
  cp "$here/tools/linux/quorvalindrex.desktop" "$here/tools/linux/menu-entry.sh" "$stage/$name/"
  chmod -x "$stage/$name"/icons/* "$stage/$name"/licences/* "$stage/$name/quorvalindrex.desktop" "$stage/$name/README.txt"
  chmod +x "$stage/$name/menu-entry.sh" "$stage/$name/quorvalindrex" "$stage/$name/quorvalindrex.bin"
  stamp "$name"
  (cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -cf - "$name") |
    gzip -9n >"$out/$name.tar.gz"
  echo "$out/$name.tar.gz"
done

# zip_up NAME BASE PATH: the zip NAME.zip of the files under $stage/BASE/PATH,
# named by their paths from BASE. Each entry holds only its name, its mode
# and its time (the stamp, in UTC): zip writers that also store the time
# the file was last read, or its inode's change time, write other bytes on
# every run.
zip_up() {
  rm -f "$out/$1.zip"
  (cd "$stage/$2" && find "$3" -type f | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC python3 -c '
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for name in sys.stdin.read().splitlines():
        archive.write(name)
' "$out/$1.zip")
  echo "$out/$1.zip"
}

if [ -n "$windows" ]; then
  name=quorvalindrex-$version-windows-x86_64
  folder "$name" "$windows/quorvalindrex.exe" "$windows_licences" quorvalindrex.exe
  # strip writes the time it runs into the program's header, unless told
  # the stamp.
  SOURCE_DATE_EPOCH=$stamp x86_64-w64-mingw32-strip --strip-debug "$stage/$name/quorvalindrex.exe"
  stamp "$name"
  zip_up "$name" . "$name"
fi

# A section of the desktop README, by its title.
section() {
  awk -v title="$1" '{ line[NR] = $0 }
    END { for (i = 1; i <= NR; i++) {
            if (line[i + 1] ~ /^-+$/) inside = line[i] == title
            if (inside) print line[i] } }' "$here/docs/player-readme.txt"
}

if [ -n "$web_page" ]; then
  name=quorvalindrex-$version-web
  mkdir -p "$stage/$name/licences"
  cp -R "$web_page/." "$stage/$name/"
  # The desktop README's opening, controls and licences hold for the
  # browser too; starting the game, the phone's controls, keeping the page
  # and the records differ.
  {
    sed -n '1,/^STARTING THE GAME$/p' "$here/docs/player-readme.txt" | sed '$d'
    sed -n '1,/^ON A PHONE$/p' "$here/docs/player-readme-web.txt" | sed '$d'
    section CONTROLS
    sed -n '/^ON A PHONE$/,$p' "$here/docs/player-readme-web.txt"
    printf '\n\n'
    section LICENCES
  } >"$stage/$name/README.txt"
  cp "$here"/third_party_licenses/* "$stage/$name/licences/"
  [ -z "$web_licences" ] || cp "$web_licences"/* "$stage/$name/licences/"
  find "$stage/$name" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  stamp "$name"
  zip_up "$name" "$name" .
fi
