#!/usr/bin/env bash
# The data builder must give the same bytes from the same sources: two builds of the Data folder are compared.
set -euo pipefail
mkdata=$1
src=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
LUMARIK_NO_PROGRESS=1 "$mkdata" --src "$src" --out "$t/a" >/dev/null 2>&1
sleep 1
LUMARIK_NO_PROGRESS=1 "$mkdata" --src "$src" --out "$t/b" >/dev/null 2>&1
diff -r "$t/a" "$t/b"
echo "identical: $(find "$t/a" -type f | wc -l) files"
