#!/usr/bin/env bash
# run.sh: builds everything and runs the main job: checks the sample report with the default Data folder.
# The result is printed on stdout and written beside the copy of the report in build/sample/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/build.sh" "$top/build"
mkdir -p "$top/build/sample"
cp "$top/samples/sample_report.txt" "$top/build/sample/"
exec "$top/build/tools/lumarik/lumarik" check "$top/build/sample/sample_report.txt" --type 3 --format json
