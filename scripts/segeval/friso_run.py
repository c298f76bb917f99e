#!/usr/bin/python3
"""friso on the same lines, for comparison: friso_run.py seg|bench FILE (friso's interactive shell, complex mode)."""
import os
import subprocess
import sys
import time

INI = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'friso.ini')


def run(lines):
    text = ''.join(l.replace('\r', ' ') + '\n' for l in lines) + 'quit\n'
    t = time.perf_counter()
    out = subprocess.run(['friso', '-init', INI], input=text.encode('utf-8'), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=False).stdout.decode('utf-8', 'replace')
    return out, time.perf_counter() - t


mode, path = sys.argv[1], sys.argv[2]
lines = open(path, encoding='utf-8').read().split('\n')
if lines and lines[-1] == '':
    lines.pop()
lines = [l if l.strip() else '' for l in lines]
if mode == 'bench':
    _, base = run([])
    _, d = run(lines)
    data = sum(len(l.encode('utf-8')) + 1 for l in lines)
    print(f'friso: bytes {data} seconds {d - base:.3f} MB/s {data / 1e6 / max(d - base, 1e-9):.3f} (start-up {base:.3f} s left out)')
    sys.exit(0)
out, _ = run(lines)
results = []
parts = out.split('分词结果:\n')[1:]
for p in parts:
    results.append(' '.join(p.split('\nDone')[0].split()))
for i, l in enumerate(lines):
    sys.stdout.write((results[i] if i < len(results) else '') + '\n')
