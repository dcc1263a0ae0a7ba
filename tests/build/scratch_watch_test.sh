#!/bin/sh
# The shell tests' scratch folder (tests/scratch.sh) goes however its test
# ends: a test killed outright (SIGKILL, with everything it started, as
# CTest stops one that outlives its timeout) runs none of its own clean-up,
# and the watch removes the folder all the same; one that ends as usual
# removes its own. The watch refuses to look after what is not a folder.
#
#   tests/build/scratch_watch_test.sh
set -u
. "$(dirname "$0")/../scratch.sh"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# A shell test as any, in a tree of its own, whose temporary folders are made
# in ours; it says where its scratch is and what it started, and ends when
# that does.
mkdir -p "$work/tests/any" "$work/tmp"
cp "$(dirname "$0")/../scratch.sh" "$(dirname "$0")/../watch_scratch.sh" "$work/tests/"
cat >"$work/tests/any/test.sh" <<'TEST'
. "$(dirname "$0")/../scratch.sh"
trap 'rm -rf "$work"' EXIT
: >"$work/half-written"
sleep 300 &
echo "$work $$ $!" >"$1.tmp" && mv "$1.tmp" "$1"
wait
TEST

# $1: the test's scratch folder; true once it is gone, within 10 s.
gone_soon() {
  tenths=0
  while [ -e "$1" ]; do
    [ $tenths -lt 100 ] || return 1
    sleep 0.1
    tenths=$((tenths + 1))
  done
}

# $1: how it ends (killed, ends).
run_test() {
  rm -f "$work/said"
  TMPDIR=$work/tmp sh "$work/tests/any/test.sh" "$work/said" &
  shell=$!
  tenths=0
  while [ ! -f "$work/said" ] && [ $tenths -lt 100 ]; do sleep 0.1; tenths=$((tenths + 1)); done
  read -r folder pid sleeper <"$work/said" || { fail "$1: the test never said where its scratch is"; return; }
  case $folder in "$work/tmp/"*) ;; *) fail "$1: the scratch $folder is not in the test's TMPDIR"; return ;; esac
  [ -f "$folder/half-written" ] || fail "$1: no scratch folder at $folder"
  if [ "$1" = killed ]; then kill -9 "$sleeper" "$pid"; else kill "$sleeper"; fi
  wait "$shell" 2>/dev/null
  gone_soon "$folder" || fail "$1: the scratch $folder is still there 10 s after its test"
}
run_test killed
run_test ends

# Nothing but a folder, and only for a process that is there.
sh "$(dirname "$0")/../watch_scratch.sh" $$ "$work/tmp/none" && fail "the watch took a folder that is not there"
: >"$work/file"
sh "$(dirname "$0")/../watch_scratch.sh" $$ "$work/file" && fail "the watch took a file"
sh "$(dirname "$0")/../watch_scratch.sh" $$ "" && fail "the watch took an empty name"
sh "$(dirname "$0")/../watch_scratch.sh" $$ && fail "the watch took no folder"
sh -c 'exit 0' &
gone=$!
wait "$gone"
mkdir "$work/kept"
sh "$(dirname "$0")/../watch_scratch.sh" "$gone" "$work/kept" && fail "the watch took a process that is gone"
sleep 1.5
[ -f "$work/file" ] || fail "the watch removed a file"
[ -d "$work/kept" ] || fail "the watch removed a folder for a process that was gone before it"
[ -z "$(ls -A "$work/tmp")" ] || fail "left in the test's TMPDIR: $(ls -A "$work/tmp")"

[ $failed -eq 0 ] && echo "scratch watch test passed"
exit $failed
