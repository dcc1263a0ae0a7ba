#!/bin/sh
# The Linux program asks the system for nothing but glibc 2.31 or older
# symbols: no C++ runtime (GLIBCXX, CXXABI) and no libgcc_s (GCC_) symbol,
# nothing of SDL, Vorbis or a display or sound server linked, and in the
# Debian 11 build root the loader finds every library it needs among
# glibc's own.
#
#   tests/package/linux_program_test.sh PROGRAM BUILD_ROOT
set -u
program=$(readlink -f "$1")
root=$(readlink -f "$2")
. "$(dirname "$0")/../scratch.sh"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
glibc="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1"

objdump -T "$program" >"$work/symbols" 2>&1 || fail "objdump cannot read $program: $(cat "$work/symbols")"
newest=$(grep -oE 'GLIBC_[0-9]+(\.[0-9]+)+' "$work/symbols" | sed 's/GLIBC_//' | sort -uV | tail -n 1)
[ -n "$newest" ] || fail "no glibc symbol versions read from $program"
[ "$(printf '%s\n2.31\n' "$newest" | sort -V | tail -n 1)" = 2.31 ] ||
  fail "the program asks for glibc $newest, newer than 2.31: $(grep -E "GLIBC_$newest" "$work/symbols" | head -n 3)"
grep -E '(GLIBCXX|CXXABI|GCC)_[0-9]' "$work/symbols" >"$work/runtime"
[ ! -s "$work/runtime" ] || fail "the program asks the system for GCC's runtime: $(head -n 3 "$work/runtime")"

for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case " $glibc " in *" $lib "*) ;; *) fail "the program needs $lib, which is not glibc's" ;; esac
done

# The loader of the program's machine lists what it would load in the root:
# the program is put at the root's /mnt in a mount namespace of this test's
# own (the root is not written), and the loader run there, on this machine
# or under qemu-user through binfmt_misc.
loader=$(readelf -l "$program" | sed -n 's/.*interpreter: \(.*\)\]/\1/p')
[ -n "$loader" ] || fail "the program names no loader"
mkdir "$work/mnt" && cp "$program" "$work/mnt/"
unshare --mount --propagation private --fork sh -c 'mount --bind "$1" "$2/mnt" && exec chroot "$2" "$3" --list "/mnt/$4"' \
  sh "$work/mnt" "$root" "$loader" "$(basename "$program")" >"$work/ldd" 2>&1 ||
  fail "the loader in Debian 11 cannot load the program: $(cat "$work/ldd")"
while read -r name _ path _; do
  case $name in linux-vdso.so.1 | /*) continue ;; esac
  case " $glibc " in *" $name "*) ;; *) fail "in Debian 11 the program loads $name ($path)" ;; esac
  case $path in /lib/* | /usr/lib/*) ;; *) fail "in Debian 11, $name is $path" ;; esac
done <"$work/ldd"

if [ "$failures" -eq 0 ]; then echo "Linux program test passed: $program"; exit 0; fi
exit 1
