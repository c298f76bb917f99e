#!/usr/bin/env bash
# regenerate_corpus_stats.sh [BUILD_DIR]: rewrites the corpus_* counts of this folder from ../shared/corpus
# beside the checkout (People's Daily parts 1 to 4; part 5 stays out), with the mkdata of BUILD_DIR (default build).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target mkdata >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
LUMARIK_SEGDATA_REGENERATE=1 LUMARIK_NO_PROGRESS=1 "$build/tools/mkdata/mkdata" --src "$top/data" --out "$out" --only segdata
