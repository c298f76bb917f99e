#!/usr/bin/env bash
# test.sh [BUILD_DIR] [extra cmake args...]: builds everything and runs the test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}
shift || true
bash "$top/scripts/build.sh" "$dir" "$@"
cd "$dir"
ctest --output-on-failure -j "$(nproc)"
