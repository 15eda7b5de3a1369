# shellcheck shell=bash
# Sourced by the cross builds (build-qt.sh, build-audio.sh): Debian's source packages, fetched once
# into the cache, and the CPU time a build took.

# fetch_debian_sources CACHE LABEL PACKAGE VERSION [PACKAGE VERSION...]: each source package's files
# in CACHE/src/PACKAGE_VERSION/, kept there so that a rebuild fetches nothing; sets debian_dscs to
# their .dsc files, in order. Fetched with an apt configuration of our own (deb-src entries beside
# the system's deb ones, lists and caches in the cache folder). apt checks each file against the
# signed index, and a file it cannot fetch stops it (mpg123's upstream signature is missing on the
# mirrors): so the files a .dsc lists are checked here against the .dsc's own sums, which apt did
# check, and only a missing upstream signature is let by.
fetch_debian_sources() {
  local cache=$1 label=$2
  shift 2
  debian_dscs=()
  local wanted=() pkg version dl
  while [ $# -ge 2 ]; do
    pkg=$1 version=$2
    shift 2
    dl=$cache/src/${pkg}_$version
    debian_dscs+=("$dl/${pkg}_${version#*:}.dsc")
    [ -f "$dl/.complete" ] || wanted+=("$pkg" "$version")
  done
  [ ${#wanted[@]} -eq 0 ] && return 0
  local apt_dir=$cache/apt-sources log=$cache/apt-sources.log f
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/system.list"
  fi
  if ! grep -qs . "$apt_dir"/sources.list.d/*; then
    echo "Aucune source apt trouvée dans /etc/apt." >&2
    exit 1
  fi
  local apt_opts=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
                  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
  apt-get "${apt_opts[@]}" -q update >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  local sum _size name dsc
  set -- "${wanted[@]}"
  while [ $# -ge 2 ]; do
    pkg=$1 version=$2
    shift 2
    dl=$cache/src/${pkg}_$version
    dsc=$dl/${pkg}_${version#*:}.dsc
    echo "$label : téléchargement des sources de $pkg $version…"
    rm -rf "$dl"
    mkdir -p "$dl"
    (cd "$dl" && apt-get "${apt_opts[@]}" -q source --download-only "$pkg=$version") >>"$log" 2>&1 || true
    [ -f "$dsc" ] || { cat "$log" >&2; exit 1; }
    while read -r sum _size name; do
      [ ! -f "$dl/$name" ] && [[ $name == *.asc ]] && continue
      echo "$sum  $dl/$name" | sha256sum -c --quiet - >/dev/null 2>&1 \
        || { echo "Source $pkg : $name absent ou altéré." >&2; cat "$log" >&2; exit 1; }
    done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
    touch "$dl/.complete"
  done
  rm -rf "$apt_dir"
}

# cpu_seconds BEFORE AFTER: the CPU seconds (user + sys) of the finished children between two
# outputs of `times` saved in files. `times` must run in the build's own shell: a subshell would
# count none of them.
cpu_seconds() {
  awk 'FNR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += (FILENAME == ARGV[1] ? -1 : 1) * (t[1] * 60 + t[2]) } }
       END { printf "%.0f", s }' "$1" "$2"
}
