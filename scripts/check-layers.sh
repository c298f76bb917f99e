#!/usr/bin/env bash
# Prints the include graph between the folders of src/ and fails on an include that runs up the layers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top/src"
# Lower layers first; a folder may include only itself and the folders it lists.
declare -A allowed=(
  [foundation]="foundation"
  [CodeTrans]="CodeTrans foundation"
  [Segment]="Segment CodeTrans foundation"
  [Docx]="Docx CodeTrans foundation"
  [ZMT]="ZMT Segment Docx CodeTrans foundation"
  [Vexkel]="Vexkel Segment Docx CodeTrans foundation"
  [Checker]="Checker ZMT Vexkel Segment Docx CodeTrans foundation"
  [API]="API Checker ZMT Vexkel Segment Docx CodeTrans foundation"
)
bad=0
declare -A edges=()
for dir in */; do
  from=${dir%/}
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    to=${inc%%/*}
    [ "$to" = "$inc" ] && to=include
    [ -d "$to" ] || [ "$to" = include ] || continue
    edges["$from -> $to"]=$(( ${edges["$from -> $to"]:-0} + 1 ))
    if [ "$to" != include ] && [[ " ${allowed[$from]:-} " != *" $to "* ]]; then
      echo "upward include: src/$file includes $inc" >&2
      bad=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$from" || true)
  # An extern of a global that another folder defines is a hidden link.
  while IFS= read -r line; do
    name=$(sed -E 's/.*[ *&]([A-Za-z_][A-Za-z0-9_]*)(\[[^]]*\])?;.*/\1/' <<<"${line#*:}")
    if ! grep -rqE "^[^/]*[ *&]$name( =|\(|;|\[|\{)" "$from" --include='*.cpp'; then
      echo "extern of another folder's global: src/${line%%:*}" >&2
      bad=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^extern [^"(]*;' "$from" | grep -v 'environ' || true)
done
for e in "${!edges[@]}"; do
  [ "${e%% *}" = "${e##* }" ] || echo "$e (${edges[$e]})"
done | sort
exit $bad
