#!/usr/bin/python3
"""jieba on the same lines, for comparison: jieba_run.py seg|pos|bench FILE (seg: default mode, pos: posseg)."""
import sys
import time

import jieba
import jieba.posseg

jieba.setLogLevel(60)
jieba.initialize()
mode, path = sys.argv[1], sys.argv[2]
lines = open(path, encoding='utf-8').read().split('\n')
if lines and lines[-1] == '':
    lines.pop()
if mode == 'bench':
    data = sum(len(l.encode('utf-8')) + 1 for l in lines)
    for m, f in (('cut', lambda l: list(jieba.cut(l))), ('posseg', lambda l: list(jieba.posseg.cut(l)))):
        t = time.perf_counter()
        for l in lines:
            f(l)
        d = time.perf_counter() - t
        print(f'jieba {m}: bytes {data} seconds {d:.3f} MB/s {data / 1e6 / d:.3f}')
    sys.exit(0)
out = sys.stdout
for l in lines:
    if mode == 'seg':
        ws = [w for w in jieba.cut(l) if w.strip()]
    else:
        ws = [f'{p.word}/{p.flag}' for p in jieba.posseg.cut(l) if p.word.strip()]
    out.write(' '.join(ws) + '\n')
