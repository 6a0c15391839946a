#!/usr/bin/env bash
# Checks that the plug-in's libraries depend downward only:
#   - no source of a layer includes a header of a layer it may not use;
#   - no library's DEPENDS names such a layer;
#   - the libraries' DEPENDS graph has no cycle.
#
#   tools/check-layers.sh [ROOT]      (default: the checkout this script is in)
#
# Prints every offence and exits 1 when there is one.
set -euo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
plugin="$root/plugin"

# What each layer may use besides itself (README, "Architecture").
declare -A allowed=(
  [base]=""
  [geometry]="base"
  [raster]="base geometry"
  [model]="base geometry raster"
  [adjustment]="base geometry"
  [assembly]="base geometry raster model adjustment"
  [blend]="base geometry raster model"
  [perspective]="base geometry raster model adjustment assembly"
  [ui]="base geometry raster model adjustment assembly blend perspective"
  [entry]="base geometry raster model adjustment assembly blend perspective ui"
)

may_use() {  # LAYER OTHER
  [[ "$1" == "$2" ]] && return 0
  [[ " ${allowed[$1]} " == *" $2 "* ]]
}

status=0
for layer in "${!allowed[@]}"; do
  [[ -d "$plugin/$layer" ]] || { echo "layers: no folder plugin/$layer" >&2; status=1; continue; }
  while IFS=: read -r file line include; do
    target="${include#*\"}"
    target="${target%%/*}"
    [[ -n "${allowed[$target]+set}" ]] || continue
    if ! may_use "$layer" "$target"; then
      echo "layers: ${file#"$root"/}:$line includes ${include#*#include } (layer $layer may not use $target)"
      status=1
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]*/' "$plugin/$layer"/*.h "$plugin/$layer"/*.cpp 2>/dev/null || true)
done

# The DEPENDS of every vistaloom_plugin_library(LAYER ... DEPENDS ...).
edges=""
for list in "$plugin"/*/CMakeLists.txt; do
  layer="$(basename "$(dirname "$list")")"
  depends="$(awk '/vistaloom_plugin_library\(/{inside=1} inside{print} inside&&/\)/{inside=0}' "$list" |
    tr '\n' ' ' | sed -n 's/.*DEPENDS\([^)]*\)).*/\1/p')"
  for dependency in $depends; do
    if [[ -z "${allowed[$layer]+set}" ]] || ! may_use "$layer" "$dependency" || [[ "$layer" == "$dependency" ]]; then
      echo "layers: plugin/$layer/CMakeLists.txt: library $layer may not depend on $dependency"
      status=1
    fi
    edges+="$layer $dependency"$'\n'
  done
done
if ! printf '%s' "$edges" | tsort >/dev/null 2>"${TMPDIR:-/tmp}/layers-tsort.$$"; then
  echo "layers: the libraries depend on each other in a cycle:"
  sed 's/^/  /' "${TMPDIR:-/tmp}/layers-tsort.$$"
  status=1
fi
rm -f "${TMPDIR:-/tmp}/layers-tsort.$$"

if ((status == 0)); then echo "layers: every plug-in library depends downward only"; fi
exit "$status"
