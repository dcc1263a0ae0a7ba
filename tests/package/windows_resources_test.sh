#!/bin/sh
# What Explorer shows of the Windows archive's quorvalindrex.exe, read back
# with wrestool and icotool: an icon group with the sizes 16, 24, 32, 48,
# 64, 128 and 256, each the very picture the Linux archive carries, and a
# version resource with the product's name and the version the title shows
# (VERSION, the archives' version), in the strings and the fixed numbers.
#
#   tests/package/windows_resources_test.sh WINDOWS_ZIP LINUX_TAR_GZ VERSION
set -u
windows_archive=$(readlink -f "$1")
linux_archive=$(readlink -f "$2")
version=$3
here=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/../scratch.sh"
. "$here/window/helpers.sh"
trap 'rm -rf "$work"' EXIT
sizes="16 24 32 48 64 128 256"

mkdir "$work/windows" "$work/linux" "$work/icons"
(cd "$work/windows" && cmake -E tar xf "$windows_archive") || fail "cannot unpack $windows_archive"
(cd "$work/linux" && cmake -E tar xf "$linux_archive") || fail "cannot unpack $linux_archive"
exe=$(echo "$work"/windows/*/quorvalindrex.exe)
icons=$(echo "$work"/linux/*/icons)

# The icon group (resource type 14), rebuilt as an .ico file.
wrestool -x -t 14 "$exe" >"$work/group.ico" 2>"$work/err" && [ -s "$work/group.ico" ] ||
  fail "quorvalindrex.exe holds no icon group: $(cat "$work/err")"
found=$(icotool -l "$work/group.ico" 2>&1 | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\) --bit-depth=32 .*/\1/p' | tr '\n' ' ')
[ "$found" = "$sizes " ] || fail "the icon group's 32-bit sizes are: $found"
icotool -x -o "$work/icons" "$work/group.ico" 2>"$work/err" || fail "icotool cannot read the icon group: $(cat "$work/err")"
for size in $sizes; do
  set -- "$work"/icons/*_"${size}x${size}x32.png"
  png_pixels "$1" >"$work/exe-pixels" 2>/dev/null
  png_pixels "$icons/quorvalindrex-$size.png" >"$work/linux-pixels"
  [ -s "$work/linux-pixels" ] && cmp -s "$work/exe-pixels" "$work/linux-pixels" ||
    fail "the .exe's ${size}-pixel icon is not the Linux archive's"
done

# The version resource (type 16), as it lies in the program.
if ! wrestool -x --raw -t 16 "$exe" >"$work/version.bin" 2>"$work/err" || [ ! -s "$work/version.bin" ]; then
  fail "quorvalindrex.exe holds no version resource: $(cat "$work/err")"
elif ! python3 "$here/package/version_info.py" "$work/version.bin" >"$work/version" 2>&1; then
  fail "the version resource cannot be read: $(cat "$work/version")"
else
  major=${version%%.*}
  minor=$(echo "${version#*.}" | sed 's/^0*\([0-9]\)/\1/')
  lacks=""
  for line in "ProductName=Quorvalindrex" "ProductVersion=$version" "FileVersion=$version" \
    "FixedFileVersion=$major.$minor.0.0" "FixedProductVersion=$major.$minor.0.0" \
    "OriginalFilename=quorvalindrex.exe"; do
    grep -qxF "$line" "$work/version" || lacks="$lacks $line;"
  done
  grep -q '^FileDescription=..........' "$work/version" || lacks="$lacks a description;"
  grep -q '^LegalCopyright=Copyright ' "$work/version" || lacks="$lacks a copyright line;"
  [ -z "$lacks" ] || fail "the version resource lacks$lacks it holds: $(tr '\n' ';' <"$work/version")"
fi

finish "Windows resources test"
