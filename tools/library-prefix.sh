# What the scripts that build a cross target's libraries share: Debian's
# source packages, the build steps, and a cache of finished prefixes
# outside the clone. Sourced by tools/windows/build-deps.sh and
# tools/web/build-deps.sh:
#
#   prefix_begin KIND PREFIX "SOURCE PACKAGES" "TOOL PACKAGES" RECIPE_FILE...
#   step "what" command ...        (builds into $prefix, works in $work)
#   prefix_end
#
# A prefix is known by its key: the recipe files (the build script, the
# tool chain files, this file), the exact source packages apt would fetch
# (names, versions and hashes) and the versions of the tool packages (the
# compilers, GoogleTest's sources). prefix_begin exits the script when
# PREFIX already holds a complete build of that key, or fills it from the
# cache; otherwise it fetches and unpacks the sources into $work for the
# caller to build, and prefix_end stamps the prefix and adds it to the
# cache.
#
# The cache lives in ${XDG_CACHE_HOME:-$HOME/.cache}/quorvalindrex, or in
# QV_DEPS_CACHE when that is set (set and empty: no cache). An entry is
# used only under its full key and only with the stamp that is written
# after everything else, and it appears under that name by one rename of
# a finished copy: a stale entry has another name, and a half-written one
# has none.

# The source packages come from the machine's own Debian archive: a
# deb-src entry is added beside each Debian deb entry (same URIs, suites,
# components and key) when there is none yet.
have_deb_src() {
  grep -hqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources
}
add_deb_src() {
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822: every stanza whose Types hold deb, again as deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \n]|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      /etc/apt/sources.list.d/debian.sources >/etc/apt/sources.list.d/debian-src.sources
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/debian-src.list
    [ -s /etc/apt/sources.list.d/debian-src.list ] || rm -f /etc/apt/sources.list.d/debian-src.list
  fi
}
# What apt would fetch for the source packages, one file a line with its
# hash; adds the deb-src entry (as root) when apt knows no sources yet.
source_files() {
  if ! uris=$(apt-get source --print-uris -qq "$@" 2>/dev/null); then
    if [ "$(id -u)" -ne 0 ]; then
      echo "$kind libraries: apt knows no Debian source packages; run  sudo tools/install-deps.sh test  once" >&2
      return 1
    fi
    # The Windows and the web libraries are built side by side: one adds
    # the entry and updates apt at a time, and the other finds it done.
    exec 9</etc/apt/sources.list.d
    flock 9
    if ! uris=$(apt-get source --print-uris -qq "$@" 2>/dev/null); then
      have_deb_src || add_deb_src
      apt-get update -qq
      uris=$(apt-get source --print-uris -qq "$@") || { exec 9<&-; return 1; }
    fi
    exec 9<&-
  fi
  echo "$uris" | awk '{ print $2, $4 }'
}

prefix_begin() {
  kind=$1
  prefix=$(realpath -m "$2")
  source_packages=$3
  tool_packages=$4
  shift 4
  # shellcheck disable=SC2086
  sources=$(source_files $source_packages) || exit 1
  # shellcheck disable=SC2086
  tools=$(dpkg-query -W $tool_packages) || exit 1
  key=$(printf '%s\n' "$sources" "$tools" |
    cat "$@" "$here/../library-prefix.sh" "$here/../cross-prefix.cmake" - | sha256sum | cut -c1-24)
  stamp=$prefix/.complete
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then exit 0; fi
  started=$(date +%s)

  cache=${QV_DEPS_CACHE-${XDG_CACHE_HOME:-${HOME:-}/.cache}/quorvalindrex}
  [ -n "${XDG_CACHE_HOME:-}${HOME:-}${QV_DEPS_CACHE:-}" ] || cache=""
  entry=${cache:+$cache/$kind-$key}
  if [ -n "$entry" ] && [ -f "$entry/.complete" ] && [ "$(cat "$entry/.complete")" = "$key" ]; then
    take_from_cache && exit 0
    echo "$kind libraries: the cached build in $entry cannot be copied; building anew" >&2
  fi

  work=$prefix.work
  rm -rf "$prefix" "$prefix.part" "$work"
  mkdir -p "$prefix" "$work/src"
  echo "$kind libraries: building from Debian's source packages into $prefix"
  # shellcheck disable=SC2086
  (cd "$work/src" && apt-get source --download-only -qq $source_packages &&
    for dsc in *.dsc; do dpkg-source --no-check -x "$dsc" || exit 1; done) >"$work/sources.log" 2>&1 ||
    { cat "$work/sources.log" >&2; echo "$kind libraries: cannot fetch or unpack the source packages" >&2; exit 1; }
}

# The unpacked source folder of a package.
source_of() { find "$work/src" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

step() {
  echo "$kind libraries: $1"
  shift
  "$@" || { echo "$kind libraries: failed; the log is in $work" >&2; exit 1; }
}

# The cached prefix was built elsewhere: its pkg-config files, CMake
# packages and scripts name that folder, and are pointed at this one.
take_from_cache() {
  rm -rf "$prefix" "$prefix.part" &&
    mkdir -p "$(dirname "$prefix")" &&
    cp -a "$entry" "$prefix.part" &&
    rm -f "$prefix.part/.complete" &&
    built_at=$(cat "$prefix.part/.origin") &&
    grep -rlIF "$built_at" "$prefix.part" | while read -r file; do
      sed -i "s|$built_at|$prefix|g" "$file" || exit 1
    done &&
    mv "$prefix.part" "$prefix" &&
    echo "$key" >"$stamp" &&
    touch "$entry" &&
    echo "$kind libraries: taken from the cache ($entry)"
}

# Adds the finished prefix to the cache. A cache that cannot be written
# costs the next run a build, nothing else.
add_to_cache() {
  [ -n "$entry" ] || return 0
  mkdir -p "$cache" 2>/dev/null || return 0
  copy=$(mktemp -d "$cache/.$kind-$key.XXXXXX" 2>/dev/null) || return 0
  # What lies under the name without the stamp of this key is damaged.
  [ ! -e "$entry" ] || [ "$(cat "$entry/.complete" 2>/dev/null)" = "$key" ] || drop "$entry"
  if cp -a "$prefix/." "$copy/" && echo "$prefix" >"$copy/.origin" && mv -T "$copy" "$entry" 2>/dev/null; then
    echo "$kind libraries: kept in the cache ($entry)"
  else
    rm -rf "$copy"  # or another run was first
  fi
  # Builds of other keys unused for a month, and copies left by a run that
  # was stopped, go.
  find "$cache" -mindepth 1 -maxdepth 1 -name "$kind-*" ! -name "$kind-$key" -mtime +30 |
    while read -r old; do drop "$old"; done
  find "$cache" -mindepth 1 -maxdepth 1 -name ".$kind-*" -mmin +600 -exec rm -rf {} + 2>/dev/null
  return 0
}

# An entry loses its stamp first: removed half-way, it is no longer taken.
drop() { rm -f "$1/.complete" && rm -rf "$1"; }

prefix_end() {
  rm -rf "$work"
  echo "$key" >"$stamp"
  add_to_cache
  echo "$kind libraries: done in $(($(date +%s) - started)) s"
}

# Builds and installs a CMake project into the prefix with the tool chain
# file $toolchain: cmake_build NAME SOURCE [CMAKE ARGUMENTS...]
cmake_build() {
  name=$1
  src=$2
  shift 2
  cmake -S "$src" -B "$work/build-$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQV_DEPS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 &&
    cmake --build "$work/build-$name" -j "${JOBS:-2}" >>"$work/$name.log" 2>&1 &&
    cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1
}
