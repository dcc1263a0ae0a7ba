#!/bin/sh
# The cache of finished library prefixes (tools/library-prefix.sh), driven
# by a small stand-in build script whose "library" is one pkg-config file,
# with apt's source packages faked: a prefix is built once, taken from the
# cache into another folder with its paths moved there, built anew when a
# source package changes, and never taken from an entry that is not whole
# or not of its key; a build that fails leaves nothing behind.
#
#   tests/build/library_cache_test.sh
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/../scratch.sh"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

# The stand-in build script beside a copy of the shared files, as the real
# ones sit in tools/.
mkdir -p "$work/tools/fake" "$work/bin"
cp "$here/tools/library-prefix.sh" "$here/tools/cross-prefix.cmake" "$work/tools/"
: >"$work/tools/fake/toolchain.cmake"
cat >"$work/tools/fake/build-deps.sh" <<'SCRIPT'
#!/bin/sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/toolchain.cmake
. "$here/../library-prefix.sh"
prefix_begin fake "$1" "libfoo" "coreutils" "$0" "$toolchain"
build() {
  [ -z "${FAIL:-}" ] || return 1
  [ -d "$(source_of libfoo)" ] || return 1
  mkdir -p "$prefix/lib/pkgconfig"
  printf 'prefix=%s\nlibdir=${prefix}/lib\n' "$prefix" >"$prefix/lib/pkgconfig/foo.pc"
  echo built >>"$BUILDS"
}
step "foo" build
prefix_end
SCRIPT
# apt and dpkg-source for one source package whose version FOO sets.
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
case "$*" in
  *--print-uris*) echo "'http://deb.example/libfoo_$FOO.dsc' libfoo_$FOO.dsc 100 SHA256:$FOO" ;;
  *--download-only*) echo "Source: libfoo" >"libfoo_$FOO.dsc" ;;
  *) exit 1 ;;
esac
STUB
cat >"$work/bin/dpkg-source" <<'STUB'
#!/bin/sh
mkdir "libfoo-$FOO"
STUB
chmod +x "$work/bin/apt-get" "$work/bin/dpkg-source" "$work/tools/fake/build-deps.sh"
export PATH="$work/bin:$PATH" QV_DEPS_CACHE="$work/cache" BUILDS="$work/builds" FOO=1.0
: >"$BUILDS"
run() { "$work/tools/fake/build-deps.sh" "$work/$1" >"$work/out" 2>&1; }
builds() { wc -l <"$BUILDS"; }
entries() { find "$work/cache" -mindepth 1 -maxdepth 1 | wc -l; }

run one || fail "the first build failed: $(cat "$work/out")"
[ "$(builds)" -eq 1 ] || fail "the first build ran $(builds) times"
[ -f "$work/one/.complete" ] || fail "the built prefix has no stamp"
[ "$(entries)" -eq 1 ] || fail "the cache holds $(entries) entries after the first build"

run one && [ "$(builds)" -eq 1 ] || fail "a complete prefix was built again"

# A new clone's prefix, in a build folder that does not exist yet.
run clone/build/deps || fail "taking the prefix from the cache failed: $(cat "$work/out")"
[ "$(builds)" -eq 1 ] || fail "a second folder was built instead of taken from the cache"
grep -qx "prefix=$work/clone/build/deps" "$work/clone/build/deps/lib/pkgconfig/foo.pc" ||
  fail "the cached prefix still names another folder: $(cat "$work/clone/build/deps/lib/pkgconfig/foo.pc")"
cmp -s "$work/one/.complete" "$work/clone/build/deps/.complete" || fail "the copied prefix has another stamp"

# Another version of a source package is another key.
FOO=1.1 run three && [ "$(builds)" -eq 2 ] || fail "a new source package version did not build anew"
[ "$(entries)" -eq 2 ] || fail "the cache holds $(entries) entries after a second key"

# An entry without its stamp (a copy that was stopped), or with another
# key's stamp, is never taken.
for entry in "$work"/cache/fake-*; do
  [ "$(cat "$entry/.complete")" = "$(cat "$work/three/.complete")" ] && break
done
rm "$entry/.complete"
FOO=1.1 run four && [ "$(builds)" -eq 3 ] || fail "an entry without its stamp was taken"
echo "not the key" >"$entry/.complete"
FOO=1.1 run five && [ "$(builds)" -eq 4 ] || fail "an entry with another key's stamp was taken"
# The build that found it damaged has put a whole one in its place.
FOO=1.1 run five-again && [ "$(builds)" -eq 4 ] || fail "a damaged entry was not replaced by the next build"

# A build that fails leaves its prefix unstamped and the cache as it was.
before=$(ls -A "$work/cache")
if FAIL=1 FOO=1.2 run six; then fail "a failing build succeeded"; fi
[ ! -f "$work/six/.complete" ] || fail "a failed build left a stamp"
[ "$(ls -A "$work/cache")" = "$before" ] || fail "a failed build changed the cache: $(ls -A "$work/cache")"
FOO=1.2 run six && [ "$(builds)" -eq 5 ] && [ -f "$work/six/.complete" ] ||
  fail "the build after a failed one did not finish: $(cat "$work/out")"

if [ "$failures" -gt 0 ]; then
  echo "library cache test: $failures failed"
  exit 1
fi
echo "library cache test passed"
