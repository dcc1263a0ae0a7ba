#!/bin/sh
# Makes a clean Debian system of a given release and machine for playing
# the Linux archives in, as a player's desktop has it: Debian's base system
# and the desktop's libraries (the X11 client libraries, ALSA, Mesa's GL
# driver), with no SDL and no Vorbis. Prints its path.
#
# Only the first stage of debootstrap runs (it unpacks the base system);
# the desktop's packages are then unpacked into it as they are, with their
# dependencies resolved here from the release's package list, and the
# loader's cache made: a player's system, made in a minute rather than
# configured package by package. Kept in the library cache (see
# tools/library-prefix.sh) under a key made from this script, written
# aside and renamed into place whole.
#
#   tools/linux/play-root.sh RELEASE ARCH FALLBACK     (say bookworm arm64)
set -eu
suite=${1:?usage: play-root.sh RELEASE ARCH FALLBACK}
arch=${2:?usage: play-root.sh RELEASE ARCH FALLBACK}
fallback=${3:?usage: play-root.sh RELEASE ARCH FALLBACK}
# What a desktop has that SDL opens for a window with GL and for sound.
desktop="libx11-6 libxext6 libxcursor1 libxi6 libxrandr2 libxss1 libxxf86vm1 libxfixes3 libxkbcommon0
  libasound2 libgl1 libglx-mesa0 libgl1-mesa-dri libegl1"

[ "$(id -u)" -eq 0 ] || { echo "the clean Debian roots are made as root" >&2; exit 1; }
cache=${QV_DEPS_CACHE-${XDG_CACHE_HOME:-${HOME:-}/.cache}/quorvalindrex}
[ -n "${XDG_CACHE_HOME:-}${HOME:-}${QV_DEPS_CACHE:-}" ] || cache=""
key=$(sha256sum "$0" | cut -c1-16)
if [ -n "$cache" ] && mkdir -p "$cache" 2>/dev/null; then home=$cache; else home=$(realpath -m "$fallback"); fi
root=$home/play-$suite-$arch-$key
if [ -f "$root/.complete" ]; then touch "$root"; echo "$root"; exit 0; fi

. "$(dirname "$0")/mirror.sh"
mirror=$(debian_mirror)

mkdir -p "$home"
new=$(mktemp -d "$home/.play-$suite-$arch-$key.XXXXXX")
trap 'rm -rf "$new" "$new.debs"' EXIT
log=$new.log
started=$(date +%s)
debootstrap --foreign --arch="$arch" --variant=minbase "$suite" "$new" "$mirror" >"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; echo "clean $suite $arch root: debootstrap failed (log $log)" >&2; exit 1; }

# The desktop's packages and what they depend on, less what the base
# system holds: their download paths in the archive.
mkdir -p "$new.debs"
# shellcheck disable=SC2086
python3 - "$mirror" "$suite" "$arch" "$new/debootstrap/debpaths" $desktop >"$new.debs/list" 2>>"$log" <<'PY' ||
import lzma, re, sys, urllib.request
mirror, suite, arch, debpaths, *wanted = sys.argv[1:]
with urllib.request.urlopen(f"{mirror}/dists/{suite}/main/binary-{arch}/Packages.xz") as answer:
    text = lzma.decompress(answer.read()).decode()
packages, provided = {}, {}
for stanza in text.split("\n\n"):
    fields = dict(re.findall(r"^([\w-]+): (.*)$", stanza, re.M))
    if "Package" not in fields:
        continue
    packages.setdefault(fields["Package"], fields)
    for name in re.findall(r"([\w.+-]+)(?: \([^)]*\))?(?:,|$)", fields.get("Provides", "")):
        provided.setdefault(name, fields["Package"])
have = {line.split()[0] for line in open(debpaths) if line.strip()}
def real(name):
    # A renamed library (libasound2 became libasound2t64) is found by what
    # its new package provides.
    return name if name in packages else provided.get(name)
todo, chosen = [real(name) for name in wanted], []
while todo:
    name = todo.pop()
    if name is None or name in have or name in chosen:
        continue
    chosen.append(name)
    for group in packages[name].get("Depends", "").split(","):
        options = [real(option.split("(")[0].split(":")[0].strip()) for option in group.split("|") if option.strip()]
        options = [option for option in options if option]
        if options and not any(option in have or option in chosen for option in options):
            todo.append(options[0])
for name in sorted(chosen):
    print(f"{mirror}/{packages[name]['Filename']}")
PY
  { tail -n 20 "$log" >&2; echo "clean $suite $arch root: cannot resolve the desktop's packages (log $log)" >&2; exit 1; }
(cd "$new.debs" && xargs -n 8 -P 4 curl -sSfL --remote-name-all <list) >>"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; echo "clean $suite $arch root: cannot fetch the desktop's packages (log $log)" >&2; exit 1; }
# The base system's packages that the first stage only fetched, then the
# desktop's.
for deb in $(awk -v root="$new" '{print root $2}' "$new/debootstrap/debpaths") "$new.debs"/*.deb; do
  dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$new" || exit 1
done 2>>"$log"
rm -rf "$new/debootstrap" "$new/var/cache/apt/archives/"*.deb "$new.debs"
[ ! -L "$new/proc" ] || { rm "$new/proc" && mkdir "$new/proc"; }
mkdir -p "$new/proc" "$new/play" "$new/tmp/.X11-unix"
chmod 1777 "$new/tmp"
chroot "$new" /sbin/ldconfig >>"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; echo "clean $suite $arch root: ldconfig failed (log $log)" >&2; exit 1; }
rm -f "$log"
echo "$key" >"$new/.complete"
chmod 755 "$new"
if mv -T "$new" "$root" 2>/dev/null; then trap - EXIT; fi
echo "clean $suite $arch root: done in $(($(date +%s) - started)) s" >&2
find "$home" -mindepth 1 -maxdepth 1 -name "play-$suite-$arch-*" ! -name "play-$suite-$arch-$key" -mtime +30 -exec rm -rf {} + 2>/dev/null
echo "$root"
