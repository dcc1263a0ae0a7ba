#!/bin/sh
# The Linux archive's start script (tools/linux/start.sh, as tools/package.sh
# fills it in) on machines it must refuse and machines it must start on,
# told apart by fake uname and getconf: a refusal is one line on stderr,
# nothing on stdout, status 1, and the program not started; a start runs
# the program beside the script, from another folder and through a link,
# with every argument as it was given and the program's own status.
#
#   tests/package/start_script_test.sh
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/../scratch.sh"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The game's folder, where the path holds a space, with a stand-in program
# that reports its arguments and ends with status 7.
game="$work/my games/quorvalindrex"
mkdir -p "$game" "$work/bin" "$work/elsewhere"
sed -e 's/@MACHINE@/x86_64/' -e 's/@ARCHIVE@/linux-x86_64/' "$here/tools/linux/start.sh" >"$game/quorvalindrex"
printf '#!/bin/sh\nfor a in "$@"; do echo "[$a]"; done\nexit 7\n' >"$game/quorvalindrex.bin"
chmod 755 "$game/quorvalindrex" "$game/quorvalindrex.bin"
ln -s "$game/quorvalindrex" "$work/elsewhere/link"
# uname -m and getconf GNU_LIBC_VERSION as the case says; an empty C
# library is a system without glibc, whose getconf knows no such name.
printf '#!/bin/sh\necho "$FAKE_MACHINE"\n' >"$work/bin/uname"
printf '#!/bin/sh\n[ -n "$FAKE_LIBC" ] || { echo "getconf: unknown name" >&2; exit 1; }\necho "$FAKE_LIBC"\n' >"$work/bin/getconf"
chmod 755 "$work/bin/uname" "$work/bin/getconf"

# machine | C library | what the script must do
while IFS='|' read -r machine libc expected; do
  what="$machine with '${libc:-no glibc}'"
  (cd "$work/elsewhere" && FAKE_MACHINE=$machine FAKE_LIBC=$libc PATH="$work/bin:$PATH" \
    ./link "two words" "" '$HOME' >"$work/out" 2>"$work/err")
  status=$?
  case $expected in
    start)
      [ "$status" -eq 7 ] || fail "$what: ended with status $status, not the program's 7: $(cat "$work/err")"
      printf '[two words]\n[]\n[$HOME]\n' | cmp -s - "$work/out" || fail "$what: the program got other arguments: $(cat "$work/out")"
      [ ! -s "$work/err" ] || fail "$what: printed $(cat "$work/err")"
      ;;
    refuse*)
      [ "$status" -eq 1 ] || fail "$what: ended with status $status, not 1"
      [ ! -s "$work/out" ] || fail "$what: the program started: $(cat "$work/out")"
      [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: not one line: $(cat "$work/err")"
      naming=${expected#refuse }
      grep -qF "$naming" "$work/err" || fail "$what: the line does not name $naming: $(cat "$work/err")"
      ;;
  esac
done <<'CASES'
x86_64|glibc 2.31|start
x86_64|glibc 2.36|start
x86_64|glibc 2.100|start
x86_64|glibc 3.0|start
aarch64|glibc 2.36|refuse aarch64
i686|glibc 2.31|refuse i686
x86_64||refuse glibc
x86_64|glibc 2.30|refuse 2.30
x86_64|glibc 2.4|refuse 2.4
x86_64|glibc 1.40|refuse 1.40
CASES

if [ "$failures" -eq 0 ]; then echo "start script test passed"; exit 0; fi
exit 1
