#!/bin/bash
# Golden outputs of `lumarik check` on the shared documents: every file a check writes beside its
# input (result, document result, content structure, pages, view), for JSON and XML, with the
# revision times blanked. Compare two runs with `diff -r`.
#   scripts/golden_check.sh LUMARIK OUTDIR [FILE...]
# Without FILEs: every .docx (with GOLDEN_CONVERTED=1 also .doc and .wps) of ../shared/testdata and texts made from two of them.
set -u
BIN=$(readlink -f "$1"); OUT=$2; shift 2
HERE=$(cd "$(dirname "$0")" && pwd)
SHARED=${LUMARIK_SHARED_TESTDATA:-$HERE/../../shared/testdata}
WORK=${GOLDEN_WORK:-/tmp/lumarik_golden_work}   # a fixed folder: paths inside the outputs stay the same
rm -rf "$OUT.tmp" && mkdir -p "$OUT.tmp" || exit 2
rm -rf "$WORK" && mkdir -p "$WORK/texts" || exit 2
FILES=("$@")
if [ ${#FILES[@]} -eq 0 ]; then
  [ -d "$SHARED" ] || { echo "golden_check: no shared test data at $SHARED" >&2; exit 2; }
  FILES=("$SHARED"/*.docx)
  # LibreOffice writes a different package on every run (times, offsets): compared only on request.
  [ -n "${GOLDEN_CONVERTED:-}" ] && FILES+=("$SHARED"/*.doc "$SHARED"/*.wps)
  # Texts: one paragraph per line, from the body of two documents (the second repeated to about 1 MB).
  for d in hust_ssm_thesis nju_ds_report; do
    python3 - "$SHARED/$d.docx" "$WORK/texts/$d.txt" <<'PY'
import re, sys, zipfile
x = zipfile.ZipFile(sys.argv[1]).read("word/document.xml").decode("utf-8")
lines = []
for p in re.findall(r"<w:p[ >].*?</w:p>", x, re.S):
    t = "".join(re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", p))
    if t.strip(): lines.append(t)
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(lines) + "\n")
PY
  done
  python3 -c "import sys; t=open(sys.argv[1],encoding='utf-8').read(); open(sys.argv[2],'w',encoding='utf-8').write(t*max(1,1000000//len(t.encode())))" \
    "$WORK/texts/nju_ds_report.txt" "$WORK/texts/nju_ds_report_1mb.txt"
  FILES+=("$WORK"/texts/*.txt)
fi
for f in "${FILES[@]}"; do
  name=$(basename "$f")
  for fmt in json xml; do
    dir="$WORK/run/$name.$fmt"
    mkdir -p "$dir" && cp "$f" "$dir/"
    (cd "$dir" && "$BIN" check "$name" --type 6 --format $fmt > "$dir/stdout.txt" 2> "$dir/stderr.txt"; echo "exit $?" >> "$dir/stdout.txt")
    rm -f "$dir/$name" "$dir"/*.err "$dir"/*.log "$dir/stderr.txt"
    # Revision marks carry the minute they were made.
    find "$dir" -type f \( -name '*.htm' -o -name '*.json' -o -name '*.xml' -o -name 'stdout.txt' \) -print0 |
      xargs -0 -r sed -i -E 's/datetime=\\?"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}\\?"/datetime="T"/g'
    mv "$dir" "$OUT.tmp/$name.$fmt"
  done
done
rm -rf "$OUT" && mv "$OUT.tmp" "$OUT"
echo "golden_check: $(find "$OUT" -type f | wc -l) files in $OUT"
