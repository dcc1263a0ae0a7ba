#!/bin/sh
# The Linux archive's menu entry, as a player puts it into the menu with the
# script in the game's folder, unpacked where the path holds a space, quotes,
# a dollar sign and a backslash. The folder's entry passes
# desktop-file-validate. `menu-entry.sh add` writes an entry that passes it
# too, and the icon in every size, into the user's data folder and nothing
# else; from that entry GLib's launcher starts the game in the folder; a
# second add changes nothing; `remove` leaves the home as it was before.
# Once with ~/.local/share in a home that holds other entries and icons,
# once with XDG_DATA_HOME in an empty home. A folder whose path holds a % is
# refused, with nothing written. As root the script runs as the user nobody,
# so that even a broken one cannot write outside the scratch folder.
#
#   tests/package/menu_entry_test.sh LINUX_TAR_GZ
set -u
archive=$(readlink -f "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/../scratch.sh"
. "$here/window/helpers.sh"
game_pid=""
trap '[ -z "$game_pid" ] || kill -9 "$game_pid" 2>/dev/null; stop_xvfb; rm -rf "$work"' EXIT
chmod 755 "$work"
export SDL_AUDIODRIVER=dummy
sizes="16 24 32 48 64 128 256"

# Runs the command in $3... as a player whose home is $1 and whose
# XDG_DATA_HOME is $2 (none when empty), with nothing else of this
# environment; as the user nobody when run as root.
as_player() {
  player_home=$1 player_data=$2
  shift 2
  set -- env -i PATH=/usr/bin:/bin HOME="$player_home" ${player_data:+"XDG_DATA_HOME=$player_data"} "$@"
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi
}

# A folder of a player's own, $1 under the scratch folder.
players_folder() {
  mkdir -p "$work/$1"
  [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$work/$1"
  echo "$work/$1"
}

# Every file and folder under $1 with its type and mode, and each file's
# checksum.
snapshot() { (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort); }
files() { (cd "$1" && find . -type f | LC_ALL=C sort); }

# Starts the game from the menu entry $1 with GLib's launcher, as a desktop
# does, and checks that the game in the folder runs: its window shows the
# title screen and the records appear beside it.
launch_from_entry() {
  HOME=$work/launcher DBUS_SESSION_BUS_ADDRESS=disabled: gio launch "$1" >"$work/launch" 2>&1 ||
    { fail "gio cannot start the entry: $(cat "$work/launch")"; return; }
  window=$(game_window 30)
  [ -n "$window" ] || { fail "the entry started no game window: $(cat "$work/launch")"; return; }
  game_pid=$(xprop -id "$window" _NET_WM_PID | awk '{print $3}')
  await_blue "$window" 150 500 above 120 20 || fail "the game from the entry shows no title screen: $seen"
  [ -f "$game_dir/hs.dat" ] || fail "the game from the entry is not the one in $game_dir"
  kill "$game_pid" 2>/dev/null
  timeout 10 sh -c "while kill -0 $game_pid 2>/dev/null; do sleep 0.1; done"
  game_pid=""
  rm -f "$game_dir/hs.dat"
}

# One player: adds the entry, checks it, starts the game from it (with
# "launch" as $5), adds again and removes it. $1 names the case, $2 is the
# folder that holds all of the player's own (compared before and after), $3
# the home, $4 the XDG_DATA_HOME or empty, $6 where the data folder is then.
menu_round() {
  what=$1 root=$2 home=$3 xdg=$4 launch=$5 data=$6
  snapshot "$root" >"$work/home-before"
  files "$root" >"$work/files-before"
  snapshot "$game_dir" >"$work/folder-before"
  as_player "$home" "$xdg" "$game_dir/menu-entry.sh" add >"$work/out" 2>&1 ||
    fail "$what: add failed: $(cat "$work/out")"
  entry=$data/applications/quorvalindrex.desktop
  [ -f "$entry" ] || { fail "$what: add made no $entry"; return; }
  desktop-file-validate "$entry" >"$work/out" 2>&1 || fail "$what: the added entry is not valid: $(cat "$work/out")"
  # The entry and the icons, and nothing else.
  {
    echo ".${entry#"$root"}"
    for size in $sizes; do echo ".${data#"$root"}/icons/hicolor/${size}x$size/apps/quorvalindrex.png"; done
  } | LC_ALL=C sort >"$work/files-expected"
  files "$root" | LC_ALL=C comm -13 "$work/files-before" - >"$work/files-added"
  cmp -s "$work/files-added" "$work/files-expected" ||
    fail "$what: add wrote other files than the entry and the icons: $(diff "$work/files-expected" "$work/files-added")"
  for size in $sizes; do
    cmp -s "$data/icons/hicolor/${size}x$size/apps/quorvalindrex.png" "$game_dir/icons/quorvalindrex-$size.png" ||
      fail "$what: the ${size}-pixel icon in the menu is not the folder's"
  done
  [ "$launch" != launch ] || launch_from_entry "$entry"
  snapshot "$root" >"$work/home-added"
  as_player "$home" "$xdg" "$game_dir/menu-entry.sh" add >"$work/out" 2>&1 || fail "$what: a second add failed"
  snapshot "$root" | cmp -s "$work/home-added" - || fail "$what: a second add changed what the first made"
  snapshot "$game_dir" | cmp -s "$work/folder-before" - || fail "$what: add or the game changed the game's folder"
  as_player "$home" "$xdg" "$game_dir/menu-entry.sh" remove >"$work/out" 2>&1 ||
    fail "$what: remove failed: $(cat "$work/out")"
  snapshot "$root" >"$work/home-after"
  cmp -s "$work/home-before" "$work/home-after" ||
    fail "$what: remove did not leave the home as it was: $(diff "$work/home-before" "$work/home-after")"
  as_player "$home" "$xdg" "$game_dir/menu-entry.sh" remove >"$work/out" 2>&1 || fail "$what: a second remove failed"
}

# The archive, unpacked where the entry must quote the path.
place="$work/Tom's \"best\" \$games \\ here"
mkdir -p "$place"
(cd "$place" && cmake -E tar xf "$archive") || fail "cannot unpack $archive"
set -- "$place"/*
game_dir=$1
for file in quorvalindrex.desktop menu-entry.sh; do
  [ -f "$game_dir/$file" ] || fail "$file missing from the archive"
done
for size in $sizes; do
  [ "$(identify -format '%w %h' "$game_dir/icons/quorvalindrex-$size.png" 2>&1)" = "$size $size" ] ||
    fail "the folder has no $size x $size icon"
done
desktop-file-validate "$game_dir/quorvalindrex.desktop" >"$work/out" 2>&1 ||
  fail "the folder's entry is not valid: $(cat "$work/out")"
start_xvfb || exit 1

# A home in use: other entries and icons, which stay.
home=$(players_folder lived-in)
mkdir -p "$home/.local/share/applications" "$home/.local/share/icons/hicolor/48x48/apps"
echo "[Desktop Entry]" >"$home/.local/share/applications/other.desktop"
cp "$game_dir/icons/quorvalindrex-48.png" "$home/.local/share/icons/hicolor/48x48/apps/other.png"
[ "$(id -u)" -ne 0 ] || chown -R nobody:nogroup "$home"
menu_round "in ~/.local/share" "$home" "$home" "" launch "$home/.local/share"

# An empty home, and a data folder elsewhere that add has to make.
root=$(players_folder empty)
home=$(players_folder empty/home)
data=$(players_folder empty/data)/menus
menu_round "in XDG_DATA_HOME" "$root" "$home" "$data" no-launch "$data"

# A % in the path: refused, nothing written.
percent="$work/100% games"
mkdir "$percent"
cp -a "$game_dir" "$percent/"
home=$(players_folder percent)
set -- "$percent"/*
as_player "$home" "" "$1/menu-entry.sh" add >"$work/out" 2>&1 && fail "a folder path with a % was taken"
grep -q % "$work/out" || fail "the refusal does not say why: $(cat "$work/out")"
[ -z "$(ls -A "$home")" ] || fail "the refused add wrote into the home: $(ls -A "$home")"

finish "menu entry test"
