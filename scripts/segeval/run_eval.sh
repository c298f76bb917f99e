#!/usr/bin/env bash
# Measures the segmenter beside jieba (python3-jieba) and friso (package friso, when installed): F1 on pd1998 part 5 (kept out of every statistic) and on
# ud_gsdsimp (dev + test), UPOS accuracy on ud_gsdsimp, throughput on 1 MB of part 5, start-up.
# usage: scripts/segeval/run_eval.sh BUILD_DIR [OUT_DIR]   (BUILD_DIR holds Data and tools/segeval/segeval)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
out="${2:-$build/segeval-out}"
corpus="$here/../../../shared/corpus"
mkdir -p "$out"
seg="$build/tools/segeval/segeval"

# Gold and raw text (the raw lines are the gold lines without blanks and brackets).
/usr/bin/python3 - "$corpus" "$out" <<'PY'
import sys, re
corpus, out = sys.argv[1], sys.argv[2]
def strip(l):
    return ''.join(w.lstrip('[').split(']')[0] for w in l.split())
gold = [l.rstrip('\n') for l in open(f'{corpus}/pd1998_janfeb/pd1998_janfeb_part5.txt', encoding='utf-8') if l.strip()]
open(f'{out}/pd5.gold', 'w', encoding='utf-8').write('\n'.join(gold) + '\n')
open(f'{out}/pd5.raw', 'w', encoding='utf-8').write('\n'.join(strip(l) for l in gold) + '\n')
ud = []
up = []
for s in ('dev', 'test'):
    ud += [l.rstrip('\n') for l in open(f'{corpus}/ud_gsdsimp/gsdsimp_{s}.seg.txt', encoding='utf-8')]
    up += [l.rstrip('\n') for l in open(f'{corpus}/ud_gsdsimp/gsdsimp_{s}.upos.txt', encoding='utf-8')]
open(f'{out}/ud.gold', 'w', encoding='utf-8').write('\n'.join(ud) + '\n')
open(f'{out}/ud.upos', 'w', encoding='utf-8').write('\n'.join(up) + '\n')
open(f'{out}/ud.raw', 'w', encoding='utf-8').write('\n'.join(l.replace(' ', '') for l in ud) + '\n')
raw = open(f'{out}/pd5.raw', encoding='utf-8').read().encode('utf-8')[:1000000]
open(f'{out}/bench1mb.txt', 'wb').write(raw[:raw.rfind(b'\n') + 1])
PY

for set in pd5 ud; do
  "$seg" --data "$build" < "$out/$set.raw" > "$out/$set.ours"
  /usr/bin/python3 "$here/jieba_run.py" seg "$out/$set.raw" > "$out/$set.jieba"
  echo "== $set segmentation"
  printf 'ours : '; /usr/bin/python3 "$here/segscore.py" seg "$out/$set.gold" "$out/$set.ours"
  printf 'jieba: '; /usr/bin/python3 "$here/segscore.py" seg "$out/$set.gold" "$out/$set.jieba"
  if command -v friso >/dev/null; then
    /usr/bin/python3 "$here/friso_run.py" seg "$out/$set.raw" > "$out/$set.friso"
    printf 'friso: '; /usr/bin/python3 "$here/segscore.py" seg "$out/$set.gold" "$out/$set.friso"
  fi
done
"$seg" --data "$build" --pos < "$out/pd5.raw" > "$out/pd5.ours.pos"
/usr/bin/python3 "$here/jieba_run.py" pos "$out/pd5.raw" > "$out/pd5.jieba.pos"
echo "== pd5 segmentation, person names split the PKU way (from the tagged output; jieba from posseg)"
printf 'ours : '; /usr/bin/python3 "$here/segscore.py" segnames "$out/pd5.gold" "$out/pd5.ours.pos"
printf 'jieba: '; /usr/bin/python3 "$here/segscore.py" segnames "$out/pd5.gold" "$out/pd5.jieba.pos"
"$seg" --data "$build" --pos < "$out/ud.raw" > "$out/ud.ours.pos"
/usr/bin/python3 "$here/jieba_run.py" pos "$out/ud.raw" > "$out/ud.jieba.pos"
echo "== ud tagging"
printf 'ours : '; /usr/bin/python3 "$here/segscore.py" pos "$out/ud.upos" "$out/ud.ours.pos"
printf 'jieba: '; /usr/bin/python3 "$here/segscore.py" pos "$out/ud.upos" "$out/ud.jieba.pos"
echo "== throughput (1 MB of pd1998 part 5, single thread)"
printf 'ours tagging on : '; "$seg" --data "$build" --pos --bench "$out/bench1mb.txt"
printf 'ours tagging off: '; "$seg" --data "$build" --bench "$out/bench1mb.txt"
/usr/bin/python3 "$here/jieba_run.py" bench "$out/bench1mb.txt"
if command -v friso >/dev/null; then /usr/bin/python3 "$here/friso_run.py" bench "$out/bench1mb.txt"; fi
echo "== start-up"
"$seg" --data "$build" --startup
