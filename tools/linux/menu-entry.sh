#!/bin/sh
# Puts Quorvalindrex into your desktop's application menu, or takes it out:
#
#   ./menu-entry.sh add      the menu entry and the icon go into your own data
#                            folder ($XDG_DATA_HOME, else ~/.local/share); the
#                            entry starts the game in this folder
#   ./menu-entry.sh remove   takes them out again, with the folders they leave
#                            empty
#
# Nothing is written anywhere else, and nothing needs root. Once this folder
# is moved or deleted the entry no longer shows; run add again from the new
# place.
set -eu
here=$(cd "$(dirname "$0")" && pwd -P)
[ -n "${HOME:-}" ] || { echo "menu-entry.sh: HOME is not set" >&2; exit 1; }
# A relative XDG_DATA_HOME is ignored, as desktops ignore it.
case ${XDG_DATA_HOME:-} in
  /*) data=$XDG_DATA_HOME ;;
  *) data=$HOME/.local/share ;;
esac
apps=$data/applications
icons=$data/icons/hicolor
entry=$apps/quorvalindrex.desktop
sizes="16 24 32 48 64 128 256"

# The program's path as an Exec argument: in double quotes, with a backslash
# before each ", `, $ and \; then, as in every string value of the entry,
# each backslash doubled.
exec_argument() {
  printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/^/"/' -e 's/$/"/'
}

# A plain string value: each backslash doubled.
string_value() { printf '%s' "$1" | sed -e 's/\\/\\\\/g'; }

add() {
  [ -x "$here/quorvalindrex" ] || { echo "menu-entry.sh: no quorvalindrex beside this script" >&2; exit 1; }
  # An entry cannot hold a line break, and GLib's menus take a doubled % in
  # the program's path literally, so such a folder is not offered to them.
  case $here in
    *%* | *'
'*)
      echo "menu-entry.sh: a menu cannot start a game whose folder path holds a % or a line break;" \
        "move the folder elsewhere and run this again" >&2
      exit 1
      ;;
  esac
  # A data folder made here is the user's alone, as the XDG base directory
  # rules ask.
  [ -d "$data" ] || { mkdir -p "$data" && chmod 700 "$data"; }
  for size in $sizes; do
    mkdir -p "$icons/${size}x$size/apps"
    cp "$here/icons/quorvalindrex-$size.png" "$icons/${size}x$size/apps/quorvalindrex.png"
  done
  mkdir -p "$apps"
  # The menu reads the entry as soon as it appears: it is written aside and
  # renamed into place whole.
  EXEC=$(exec_argument "$here/quorvalindrex") TRY_EXEC=$(string_value "$here/quorvalindrex") awk '
    /^#/ { next }
    /^Exec=/ { print "Exec=" ENVIRON["EXEC"]; print "TryExec=" ENVIRON["TRY_EXEC"]; next }
    { print }
  ' "$here/quorvalindrex.desktop" >"$entry.new"
  mv -f "$entry.new" "$entry"
  echo "Quorvalindrex is in the application menu, as $entry"
}

remove() {
  rm -f "$entry" "$entry.new"
  for size in $sizes; do
    rm -f "$icons/${size}x$size/apps/quorvalindrex.png"
    rmdir "$icons/${size}x$size/apps" "$icons/${size}x$size" 2>/dev/null || true
  done
  rmdir "$icons" "$data/icons" "$apps" "$data" 2>/dev/null || true
  [ "$data" != "$HOME/.local/share" ] || rmdir "$HOME/.local" 2>/dev/null || true
  echo "Quorvalindrex is out of the application menu"
}

case ${1:-} in
  add) add ;;
  remove) remove ;;
  *) echo "usage: $0 add|remove" >&2; exit 2 ;;
esac
