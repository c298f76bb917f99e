#!/usr/bin/env bash
# data_reproducible.sh MKDATA DATA_SOURCES: the data builder gives the same bytes from the same sources, and
# needs nothing beside the tree: a second build, from a copy of the sources with ../shared hidden, is compared
# with the first byte for byte.
set -euo pipefail
mkdata=$1
src=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
export LUMARIK_NO_PROGRESS=1
"$mkdata" --src "$src" --out "$t/a" >/dev/null 2>"$t/a.log" || { cat "$t/a.log"; exit 1; }
mkdir -p "$t/clone"
cp -r "$src" "$t/clone/data"
sleep 1
LUMARIK_HIDE_SHARED=1 "$mkdata" --src "$t/clone/data" --out "$t/b" >/dev/null 2>"$t/b.log" || { cat "$t/b.log"; exit 1; }
diff -r "$t/a" "$t/b"
echo "identical with and without ../shared: $(find "$t/a" -type f | wc -l) files"
