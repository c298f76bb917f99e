#!/usr/bin/env bash
# run.sh: builds everything and runs the main job on a sample report with the default Data folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh" "$top/build"
exec "$top/build/tools/lumarik" init "$top/build"
