#!/usr/bin/env bash
# build.sh [BUILD_DIR] [extra cmake args...]: installs missing packages, configures and builds everything.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup-deps.sh"
dir=${1:-$top/build}
shift || true
cmake -S "$top" -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
