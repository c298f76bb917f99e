#!/usr/bin/env python3
"""Derives the keyword scanner's character tables (committed beside this script) from Unihan
(Debian unicode-data) and the shape-similar lists of pycorrector (Apache-2.0).

  python3 derive.py UNIHAN_DIR SAME_STROKE_TXT

Writes, in code-point order so that a rerun gives the same bytes:
  pinyin.txt   char TAB syllable   (first kMandarin reading, toneless, lower case, u-umlaut as v)
  xing2zi.txt  variant TAB standard (a GBK form outside GB2312 -> its GB2312 form)
"""
import bz2
import os
import sys
import unicodedata


def enc_len(c, codec):
    try:
        return len(c.encode(codec))
    except UnicodeEncodeError:
        return 0


def is_gbk2(c):
    return enc_len(c, 'gbk') == 2


def is_gb2312(c):
    return enc_len(c, 'gb2312') == 2


def read_unihan(folder, name):
    path = os.path.join(folder, name)
    if os.path.exists(path + '.bz2'):
        data = bz2.open(path + '.bz2', 'rt', encoding='utf-8')
    else:
        data = open(path, encoding='utf-8')
    with data:
        for line in data:
            if not line.startswith('U+'):
                continue
            code, field, value = line.rstrip('\n').split('\t', 2)
            yield chr(int(code[2:], 16)), field, value


def toneless(reading):
    s = ''
    for ch in unicodedata.normalize('NFD', reading.lower()):
        if unicodedata.combining(ch):
            if ch == '\u0308':  # diaeresis: u-umlaut
                s = s[:-1] + 'v'
            continue
        s += ch
    return s


def main():
    unihan, same_stroke = sys.argv[1], sys.argv[2]
    out = os.path.dirname(os.path.abspath(__file__))

    pinyin = {}
    for c, field, value in read_unihan(unihan, 'Unihan_Readings.txt'):
        if field == 'kMandarin' and is_gbk2(c):
            syllable = toneless(value.split()[0])
            if syllable.isascii() and syllable.isalpha():
                pinyin[c] = syllable
    with open(os.path.join(out, 'pinyin.txt'), 'w', encoding='utf-8', newline='\n') as f:
        for c in sorted(pinyin):
            f.write(f'{c}\t{pinyin[c]}\n')

    priority = ['kSimplifiedVariant', 'kZVariant', 'kCompatibilityVariant', 'kSemanticVariant',
                'kSpoofingVariant']
    found = {}
    for c, field, value in read_unihan(unihan, 'Unihan_Variants.txt'):
        if field not in priority or not is_gbk2(c) or is_gb2312(c):
            continue
        for item in value.split():
            target = chr(int(item.split('<')[0][2:], 16))
            if target != c and is_gb2312(target):
                rank = priority.index(field)
                if c not in found or rank < found[c][0]:
                    found[c] = (rank, target)
                break
    # Shape-similar lists: a GBK form outside GB2312 stands for the first GB2312 form of its line.
    with open(same_stroke, encoding='utf-8') as f:
        for line in f:
            chars = line.strip().split('\t')
            standard = next((c for c in chars if is_gb2312(c)), None)
            for c in chars:
                if standard and c != standard and is_gbk2(c) and not is_gb2312(c) and c not in found:
                    found[c] = (len(priority), standard)
    with open(os.path.join(out, 'xing2zi.txt'), 'w', encoding='utf-8', newline='\n') as f:
        for c in sorted(found):
            f.write(f'{c}\t{found[c][1]}\n')


if __name__ == '__main__':
    main()
