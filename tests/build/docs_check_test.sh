#!/bin/sh
# The docs check (tools/check_docs.py) on a small repository of its own: a
# link to a missing file, a link to a missing heading and a missing path in
# backticks are each reported, while what exists, web addresses, build
# output and placeholders pass; once they are mended the check passes.
#
#   tests/build/docs_check_test.sh
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/../scratch.sh"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/src/game" "$work/tests"
: >"$work/src/game/frame.cpp"
cat >"$work/docs/guide.md" <<'DOC'
# A guide

## The record file

See [the README](../README.md#the-game), `src/game/frame.cpp` and `src/game/*.cpp`.
DOC
cat >"$work/README.md" <<'DOC'
# The game

[Guide](docs/guide.md), [its records](docs/guide.md#the-record-file), [a site](https://example.org/x),
`build/quorvalindrex`, `docs/NAME.png`, `make test`.

Broken: [gone](docs/gone.md), [no heading](docs/guide.md#the-music), `src/game/states.cpp`.

```sh
cat src/not/checked/in/code/blocks
```
DOC
out=$(python3 "$here/tools/check_docs.py" "$work")
status=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ $status -eq 1 ] || fail "exit status $status with broken names, expected 1"
for name in 'docs/gone.md' 'docs/guide.md#the-music' 'src/game/states.cpp'; do
  echo "$out" | grep -qF "$name" || fail "$name not reported"
done
[ "$(echo "$out" | wc -l)" -eq 3 ] || fail "more reported than the three broken names: $out"

# Mended: the file, the heading and the path exist.
: >"$work/docs/gone.md"
: >"$work/src/game/states.cpp"
echo "## The music" >>"$work/docs/guide.md"
out=$(python3 "$here/tools/check_docs.py" "$work") || fail "mended docs still fail: $out"

[ $failures -eq 0 ] && echo "docs check: all cases pass"
[ $failures -eq 0 ]
