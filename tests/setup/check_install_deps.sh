#!/usr/bin/env bash
# Checks that every package the build found comes from scripts/install-deps.sh:
# each file that CMake resolved (package config folders, libraries) and each
# pkg-config module with the modules it requires must belong to a Debian package
# in the dependency closure of the script's list. A library installed by hand or
# pulled in by chance would otherwise be missing on a fresh machine.
#   check_install_deps.sh SOURCE_DIR BUILD_DIR
# Exit 77 (skipped) off Debian (no dpkg or apt-cache).
# head or grep -q would close a pipe early, and the writer's SIGPIPE fails the
# pipeline under pipefail when it had not written everything yet (a race that a
# busy machine loses): sed -n 1p reads it all, and grep -q reads here-strings.
set -euo pipefail
src=$1 build=$2
if ! command -v dpkg >/dev/null || ! command -v apt-cache >/dev/null; then
  echo "not a Debian system: dpkg and apt-cache are needed to check the package list" >&2
  exit 77
fi

pkgs=$(sed -n '/^packages=(/,/^)/p' "$src/scripts/install-deps.sh" | sed 's/#.*//; s/packages=(//; s/)//' | tr -s ' \n' ' ')
# The closure holds the listed packages themselves; a closure that lacks one of
# them is an incomplete answer of apt-cache (seen once under a busy parallel
# ctest): asked again, up to three times.
for attempt in 1 2 3; do
  closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances $pkgs 2>/dev/null | grep -E '^[a-z0-9]' | sed 's/:.*//' | sort -u)
  complete=1
  for p in $pkgs; do grep -qxF "$p" <<< "$closure" || complete=0; done
  [ "$complete" -eq 1 ] && break
  echo "apt-cache gave an incomplete closure (attempt $attempt)" >&2
done

# Files CMake resolved: package config folders and libraries found by path.
files=$(sed -n -E 's/^[A-Za-z0-9_]+_(DIR:PATH|LIBRARY:FILEPATH)=(\/.+)$/\2/p' "$build/CMakeCache.txt" | sort -u)

# pkg-config modules the build asks for, and every module they require.
queue=$(grep -rhoE 'pkg_check_modules\([A-Za-z0-9_]+ [^)]*\)' --include=CMakeLists.txt "$src/src" "$src/tests" "$src/bench" "$src/CMakeLists.txt" \
        | sed -E 's/pkg_check_modules\([A-Za-z0-9_]+ //; s/\)//; s/REQUIRED|IMPORTED_TARGET|GLOBAL|QUIET//g' | tr ' ' '\n' | grep -v '^$' | sort -u)
seen=" "
while [ -n "$queue" ]; do
  m=$(echo "$queue" | sed -n 1p); queue=$(echo "$queue" | tail -n +2)
  case "$seen" in *" $m "*) continue;; esac
  seen="$seen$m "
  dir=$(pkg-config --variable=pcfiledir "$m" 2>/dev/null) || { echo "pkg-config module $m not found" >&2; exit 1; }
  files=$(printf '%s\n%s' "$files" "$dir/$m.pc")
  req=$(pkg-config --print-requires --print-requires-private "$m" 2>/dev/null | awk '{print $1}')
  [ -n "$req" ] && queue=$(printf '%s\n%s' "$queue" "$req" | grep -v '^$')
done

missing=0
while IFS= read -r f; do
  [ -n "$f" ] || continue
  if [ -d "$f" ]; then
    # A package config folder: its config file tells the package (shared
    # folders such as /usr/include hold no config file and are left out).
    f=$(ls "$f"/*.cmake 2>/dev/null | sed -n 1p || true)
    [ -n "$f" ] || continue
  fi
  owners=$( (dpkg -S "$f" || dpkg -S "$(readlink -f "$f")") 2>/dev/null | sed -n 1p | cut -d: -f1 | tr -d ' ' | tr ',' '\n')
  if [ -z "$owners" ]; then
    echo "$f belongs to no Debian package (installed by hand?)" >&2
    missing=1
  elif ! grep -qxF "$owners" <<< "$closure"; then
    echo "$f comes from $(echo $owners), which scripts/install-deps.sh does not install" >&2
    missing=1
  fi
done <<< "$files"
[ "$missing" -eq 0 ] || exit 1
echo "every package the build found is installed by scripts/install-deps.sh ($(echo "$files" | wc -l) files checked)"
