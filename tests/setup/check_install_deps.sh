#!/usr/bin/env bash
# Checks that every package the build used comes from scripts/install-deps.sh:
# each file the build touched by any route must belong to a Debian package in
# the dependency closure of the script's list (or be essential to every Debian
# system). The routes: every header the compiler read (ninja's dependency
# records), every library on a link line (by path or by -l name), every file or
# folder CMake resolved (package config folders, libraries, include folders),
# and each pkg-config module with the modules it requires. A library installed
# by hand or pulled in by chance would otherwise be missing on a fresh machine.
#   check_install_deps.sh SOURCE_DIR BUILD_DIR
# Exit 77 (skipped) off Debian (no dpkg or apt-cache).
# head or grep -q would close a pipe early, and the writer's SIGPIPE fails the
# pipeline under pipefail when it had not written everything yet (a race that a
# busy machine loses): files are used in place of pipes into early readers.
set -euo pipefail
src=$1 build=$2
if ! command -v dpkg >/dev/null || ! command -v apt-cache >/dev/null; then
  echo "not a Debian system: dpkg and apt-cache are needed to check the package list" >&2
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

pkgs=$(sed -n '/^packages=(/,/^)/p' "$src/scripts/install-deps.sh" | sed 's/#.*//; s/packages=(//; s/)//' | tr -s ' \n' ' ')
# The closure holds the listed packages themselves; a closure that lacks one of
# them is an incomplete answer of apt-cache: asked again, up to three times.
for attempt in 1 2 3; do
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $pkgs 2>/dev/null > "$tmp/depends" || true
  grep -E '^[a-z0-9]' "$tmp/depends" | sed 's/:.*//' | sort -u > "$tmp/closure" || true
  complete=1
  for p in $pkgs; do grep -qxF "$p" "$tmp/closure" || complete=0; done
  [ "$complete" -eq 1 ] && break
  echo "apt-cache gave an incomplete closure (attempt $attempt)" >&2
done
# Packages every Debian system has need not be named.
dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' 2>/dev/null \
  | awk '$2=="yes" || $3=="required" {print $1}' >> "$tmp/closure"
sort -u -o "$tmp/closure" "$tmp/closure"

: > "$tmp/files"
# Files and folders CMake resolved.
sed -n -E 's/^[A-Za-z0-9_]+_(DIR|LIBRARY|LIBRARIES|LIBRARY_[A-Z]+|INCLUDE_DIR|INCLUDE_DIRS):(PATH|FILEPATH|STRING)=(\/.+)$/\3/p' \
  "$build/CMakeCache.txt" | tr ';' '\n' >> "$tmp/files"
if command -v ninja >/dev/null && [ -f "$build/build.ninja" ]; then
  # Every header the compiler read.
  (cd "$build" && ninja -t deps) 2>/dev/null | awk '/^    \//{print $1}' >> "$tmp/files" || true
  # Every library the linker was given: by path, or by -l name as the compiler finds it.
  (cd "$build" && ninja -t commands) 2>/dev/null | tr ' ' '\n' > "$tmp/words" || true
  grep -E '^/usr/.*\.(so|a)(\.[0-9.]+)?$' "$tmp/words" >> "$tmp/files" || true
  for l in $(grep -E '^-l[A-Za-z0-9_.+-]+$' "$tmp/words" | sort -u | sed 's/^-l//'); do
    f=$(cc -print-file-name="lib$l.so")
    [ "$f" = "lib$l.so" ] && f=$(cc -print-file-name="lib$l.a")
    [ "${f#/}" != "$f" ] && echo "$f" >> "$tmp/files"
  done
fi

# pkg-config modules the build asks for, and every module they require.
queue=$(grep -rhoE 'pkg_check_modules\([A-Za-z0-9_]+ [^)]*\)' --include=CMakeLists.txt "$src/src" "$src/tests" "$src/bench" "$src/CMakeLists.txt" \
        | sed -E 's/pkg_check_modules\([A-Za-z0-9_]+ //; s/\)//; s/REQUIRED|IMPORTED_TARGET|GLOBAL|QUIET//g' | tr ' ' '\n' | grep -v '^$' | sort -u)
seen=" "
while [ -n "$queue" ]; do
  m=$(sed -n 1p <<< "$queue"); queue=$(tail -n +2 <<< "$queue")
  case "$seen" in *" $m "*) continue;; esac
  seen="$seen$m "
  dir=$(pkg-config --variable=pcfiledir "$m" 2>/dev/null) || { echo "pkg-config module $m not found" >&2; exit 1; }
  echo "$dir/$m.pc" >> "$tmp/files"
  req=$(pkg-config --print-requires --print-requires-private "$m" 2>/dev/null | awk '{print $1}')
  [ -n "$req" ] && queue=$(printf '%s\n%s' "$queue" "$req" | grep -v '^$')
done

# Only the system's files: /usr/local and the build's own files are no package's.
: > "$tmp/paths"
while IFS= read -r f; do
  case "$f" in /usr/local/*|"") continue;; /usr/*|/lib*|/etc/*) ;; *) continue;; esac
  if [ -d "$f" ]; then
    # A package config folder: its config file tells the package (shared
    # folders such as /usr/include hold no config file and are left out).
    f=$(ls "$f"/*.cmake 2>/dev/null | sed -n 1p || true)
    [ -n "$f" ] || continue
  fi
  [ -e "$f" ] && echo "$f" >> "$tmp/paths"
done < <(sort -u "$tmp/files")
[ -s "$tmp/paths" ] || { echo "no build records found in $build" >&2; exit 1; }

# dpkg -S takes many paths at once; a path it cannot place is asked again by
# its real name (a symbolic link made by the alternatives system or merged /usr).
xargs -a "$tmp/paths" -d '\n' -n 200 dpkg -S 2>/dev/null | grep -v '^diversion ' > "$tmp/owners" || true
sed 's/^.*: //' "$tmp/owners" | sort -u > "$tmp/placed"
sort -u "$tmp/paths" | comm -23 - "$tmp/placed" > "$tmp/unplaced"
while IFS= read -r f; do
  real=$(readlink -f "$f")
  line=$(dpkg -S "$real" 2>/dev/null | grep -v '^diversion ' | sed -n 1p || true)
  if [ -z "$line" ]; then
    echo "$f belongs to no Debian package (installed by hand?)" >&2
    echo "?" >> "$tmp/missing"
  else
    echo "${line%%: *}: $f" >> "$tmp/owners"
  fi
done < "$tmp/unplaced"

# Each file's owners (one of several suffices) must be in the closure.
while IFS= read -r line; do
  owners=${line%%: /*} file=${line#*: }
  ok=0
  for o in $(tr ',' ' ' <<< "$owners"); do
    grep -qxF "${o%%:*}" "$tmp/closure" && { ok=1; break; }
  done
  if [ "$ok" -eq 0 ]; then
    echo "$owners" >> "$tmp/missing"
    echo "$file comes from $owners, which scripts/install-deps.sh does not install" >> "$tmp/report"
  fi
done < "$tmp/owners"
if [ -s "$tmp/report" ] 2>/dev/null; then
  # One line per package, with one of its files.
  sort -t' ' -k4,4 -u "$tmp/report" >&2
fi
[ ! -s "$tmp/missing" ] || exit 1
echo "every package the build used is installed by scripts/install-deps.sh ($(wc -l < "$tmp/paths") files checked)"
