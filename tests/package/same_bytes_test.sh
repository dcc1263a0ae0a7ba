#!/bin/sh
# The same sources give archives of the same bytes: tools/package.sh is run
# again, from the same builds, into this test's scratch folder, later, with
# another umask and time zone, and every archive must equal the one in
# DIST byte for byte.
#
#   tests/package/same_bytes_test.sh VERSION DIST PACKAGE_ARGUMENTS...
#
# PACKAGE_ARGUMENTS are what tools/package.sh takes after VERSION and OUT.
set -u
version=$1
dist=$(readlink -f "$2")
shift 2
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/../scratch.sh"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A zip holds its files' times to two seconds: the second run is made at
# least that much later.
sleep 2
(umask 077 && TZ=Pacific/Kiritimati "$here/tools/package.sh" "$version" "$work/again" "$@") >"$work/out" 2>&1 ||
  { fail "package.sh failed: $(cat "$work/out")"; }
count=0
for archive in "$work/again"/*; do
  [ -f "$archive" ] || continue
  count=$((count + 1))
  name=$(basename "$archive")
  if [ ! -f "$dist/$name" ]; then
    fail "$name is not in $dist"
  elif ! cmp -s "$archive" "$dist/$name"; then
    fail "$name differs from the first run's: $(cmp "$archive" "$dist/$name" 2>&1 | head -n 1)"
  fi
done
[ "$count" -gt 0 ] || fail "package.sh made no archive"
for archive in "$dist"/*; do
  [ -f "$work/again/$(basename "$archive")" ] || fail "$(basename "$archive") was not made again"
done
if [ "$failures" -eq 0 ]; then echo "same bytes test passed ($count archives)"; exit 0; fi
exit 1
