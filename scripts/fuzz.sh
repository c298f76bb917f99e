#!/usr/bin/env bash
# Bounded libFuzzer runs of the harnesses in tests/fuzz (Debian clang, ASan+UBSan). Fails on a
# crash, a sanitizer report or an input that runs over its time limit.
#   scripts/fuzz.sh [BUILD_DIR]      (default build-fuzz)
# LUMARIK_FUZZ_DATA_ROOT: a folder holding a built "Data" folder (default: build/, which the tests
#   build first); LUMARIK_FUZZ_SECONDS: seconds per harness (default 25).
# The seed corpora are made at run time from ../shared/testdata (when present) and kept in the
# build folder only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${1:-build-fuzz}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
data_root=${LUMARIK_FUZZ_DATA_ROOT:-$top/build}
seconds=${LUMARIK_FUZZ_SECONDS:-25}
shared="$top/../shared/testdata"

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/packages.d/fuzz.txt)" >&2
  exit 1
fi
if [ ! -d "$data_root/Data" ]; then
  echo "fuzz: no Data folder under $data_root (build the project first or set LUMARIK_FUZZ_DATA_ROOT)" >&2
  exit 1
fi
data_root=$(cd "$data_root" && pwd)

echo "== fuzz: building the library with clang into $build"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUMARIK_SANITIZE=address \
  -DLUMARIK_TESTS=OFF -DLUMARIK_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
layers="lumarik_API lumarik_Checker lumarik_ZMT lumarik_Vexkel lumarik_Docx lumarik_Segment lumarik_CodeTrans lumarik_foundation"
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $layers
libs=()
for l in $layers; do
  if [ -f "$build/lib$l.a" ]; then libs+=("$build/lib$l.a"); fi
done
# shellcheck disable=SC2207
deps=($(pkg-config --libs jsoncpp minizip libpcre2-8) -lz -lcurl -lpthread)
# shellcheck disable=SC2207
incs=($(pkg-config --cflags jsoncpp minizip libpcre2-8))

out="$build/fuzz"
mkdir -p "$out"
harnesses="fuzz_check_text fuzz_word_reader fuzz_result_reload fuzz_vorda fuzz_rule_expression"
for h in $harnesses; do
  clang++ -std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -DLUMARIK_BUILDING_LIBRARY -I"$top/src" -I"$top/include" -I"$top/tests/fuzz" \
    "${incs[@]}" "tests/fuzz/$h.cpp" -Wl,--start-group "${libs[@]}" -Wl,--end-group "${deps[@]}" -o "$out/$h"
done

echo "== fuzz: seed corpora"
seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{fuzz_check_text,fuzz_word_reader,fuzz_result_reload,fuzz_vorda,fuzz_rule_expression}
printf '\x01第一章 绪论\n1.1 研究背景\n表1 数据\n参考文献\n[1] 张三. 论文[J]. 2020.\n' >"$seeds/fuzz_check_text/tiny"
cp "$seeds/fuzz_check_text/tiny" "$seeds/fuzz_vorda/tiny"
printf '\x01{"docxPath": "x", "docxFile": "r", "Paras": []}' >"$seeds/fuzz_result_reload/tiny"
printf '\x00{[指导教师;导师]2+[/nr]}s{[^^]a;b]}' >"$seeds/fuzz_rule_expression/expr"
# An audit file of one rule (count, a record of nine words, two tokens), an empty pool and table, no lists.
printf '\x01\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0\x01\0\0\0\x07\0\0\0' >"$seeds/fuzz_rule_expression/audit"
if [ -d "$shared" ]; then
  python3 - "$shared" "$seeds" <<'EOF'
import os, sys, zipfile
shared, seeds = sys.argv[1], sys.argv[2]
n = 0
for base, _, files in os.walk(shared):
    for name in sorted(files):
        path = os.path.join(base, name)
        ext = name.rsplit('.', 1)[-1].lower()
        if ext in ('tex', 'md', 'bib'):
            text = open(path, 'rb').read()[:16384]
            for h in ('fuzz_check_text', 'fuzz_vorda'):
                open(os.path.join(seeds, h, 'seed%d' % n), 'wb').write(b'\x01' + text)
        elif ext == 'docx':
            try:
                z = zipfile.ZipFile(path)
                parts = []
                for part in ('word/document.xml', 'word/styles.xml', 'word/numbering.xml'):
                    parts.append(z.read(part)[:65536] if part in z.namelist() else b'')
                open(os.path.join(seeds, 'fuzz_word_reader', 'seed%d' % n), 'wb').write(b'\0'.join(parts))
            except zipfile.BadZipFile:
                pass
        n += 1
EOF
  # Real results to reload: the host checks one of the texts.
  host="$data_root/tools/lumarik/lumarik"
  if [ -x "$host" ]; then
    work=$(mktemp -d)
    first=$(find "$shared" -name '*.tex' | sort | head -1)
    if [ -n "$first" ]; then
      head -c 8000 "$first" >"$work/seed.txt"
      for f in json xml; do
        (cd "$work" && LUMARIK_DATA_ROOT="$data_root" LUMARIK_NO_PROGRESS=1 "$host" check seed.txt --format $f \
          >/dev/null 2>&1) || true
      done
      k=0
      for f in "$work"/seed.json "$work"/seed_Check.json; do
        [ -f "$f" ] && { printf '\x01' | cat - "$f" >"$seeds/fuzz_result_reload/json$k"; k=$((k + 1)); }
      done
      for f in "$work"/seed.xml "$work"/seed_Check.xml; do
        [ -f "$f" ] && { printf '\x00' | cat - "$f" >"$seeds/fuzz_result_reload/xml$k"; k=$((k + 1)); }
      done
    fi
    rm -rf "$work"
  fi
else
  echo "fuzz: $shared is absent; running from the built-in seeds only"
fi

echo "== fuzz: $seconds s per harness"
status=0
for h in $harnesses; do
  case $h in
    fuzz_word_reader) max_len=65536 ;;
    fuzz_result_reload) max_len=32768 ;;
    *) max_len=8192 ;;
  esac
  corpus="$out/corpus/$h"
  work="$out/work/$h"
  rm -rf "$work"
  mkdir -p "$corpus" "$out/artifacts" "$work"
  echo "-- $h"
  if ! LUMARIK_FUZZ_DATA_ROOT="$data_root" LUMARIK_FUZZ_WORK="$work" LUMARIK_NO_PROGRESS=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=0 \
    "$out/$h" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=$max_len \
    -artifact_prefix="$out/artifacts/$h-" -print_final_stats=1 "$corpus" "$seeds/$h" \
    >"$out/$h.log" 2>&1; then
    echo "fuzz: $h failed; see $out/$h.log and $out/artifacts" >&2
    tail -40 "$out/$h.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done " "$out/$h.log" | tail -2 || true
  fi
  rm -rf "$work"
done
exit $status
