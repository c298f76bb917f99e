#!/usr/bin/env bash
# corpus_counts_current.sh MKDATA DATA_SOURCES SHARED: the corpus counts committed under data/segdata are what the
# data builder counts from SHARED/corpus today (exit 77, a skip, when the corpus is absent).
set -euo pipefail
mkdata=$1
src=$2
shared=$3
if [ ! -d "$shared/corpus" ]; then
  echo "$shared/corpus absent: the committed corpus counts are not compared"
  exit 77
fi
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
# The builder finds the corpus beside the tree of its sources: a copy, so the checkout is not rewritten.
mkdir -p "$t/tree"
cp -r "$src" "$t/tree/data"
ln -s "$(cd "$shared" && pwd)" "$t/shared"
LUMARIK_SEGDATA_REGENERATE=1 LUMARIK_NO_PROGRESS=1 "$mkdata" --src "$t/tree/data" --out "$t/out" --only segdata \
  >/dev/null 2>"$t/log" || { cat "$t/log"; exit 1; }
for f in "$src"/segdata/corpus_*; do
  cmp "$f" "$t/tree/data/segdata/${f##*/}" || { echo "${f##*/} is stale: run data/segdata/regenerate_corpus_stats.sh"; exit 1; }
done
echo "the committed corpus counts are current"
