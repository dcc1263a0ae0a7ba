#!/bin/sh
# Lets this machine start ARM64 programs as its own, through qemu-user
# (binfmt_misc, with the interpreter opened here, so that it works inside
# an ARM64 system's chroot too). Needs root; does nothing when it is so.
set -eu
dir=/proc/sys/fs/binfmt_misc
[ -e "$dir/register" ] || mount binfmt_misc -t binfmt_misc "$dir"
[ -e "$dir/qemu-aarch64" ] || update-binfmts --enable qemu-aarch64 2>/dev/null || true
if [ ! -e "$dir/qemu-aarch64" ]; then
  printf '%s' ':qemu-aarch64:M::\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-aarch64-static:F' >"$dir/register"
fi
grep -q '^enabled' "$dir/qemu-aarch64" || echo 1 >"$dir/qemu-aarch64"
