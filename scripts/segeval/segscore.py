#!/usr/bin/python3
"""Scores word segmentation and tagging: precision, recall and F1 over word spans; UPOS accuracy.

  segscore.py seg GOLD PRED            gold and predicted files, one sentence a line, words split by blanks
  segscore.py segnames GOLD PRED_POS   as seg over "word/tag" predictions, with person names written the PKU
                                       way first: a word tagged nr* that starts with a surname of friso-dict's
                                       list becomes surname + given name (江泽民 -> 江 泽民)
  segscore.py pos GOLD_UPOS PRED_POS   gold "word/UPOS" lines, predicted "word/tag" lines (our tags or jieba's)

A span is (start, end) in characters of the line without blanks; a predicted word counts when both its
ends match a gold word. Tagging accuracy is over all gold words: a gold word is right when the same span
is predicted with a tag that maps (TAG_TO_UPOS below) to the gold UPOS. Brackets of compound names in the
PKU corpus ("[人民 大会堂]") are dropped.
"""
import sys

# Our tag set (data/segment/tagset.txt) and jieba's tags share the ICTCLAS letters; the first letters
# decide unless a full tag is listed. Choices follow UD Chinese GSD: 了/着/过 are AUX, 是 AUX,
# classifiers NOUN, 的/地/得 PART, demonstratives DET, time and place words NOUN.
TAG_TO_UPOS_FULL = {
    'nr': 'PROPN', 'nrf': 'PROPN', 'nr1': 'PROPN', 'nr2': 'PROPN', 'nrj': 'PROPN', 'nrt': 'PROPN', 'nrfg': 'PROPN',
    'ns': 'PROPN', 'nsf': 'PROPN', 'nt': 'PROPN', 'nz': 'PROPN',
    'ad': 'ADV', 'an': 'NOUN', 'vn': 'NOUN', 'vd': 'ADV', 'vshi': 'AUX',
    'ule': 'AUX', 'ul': 'AUX', 'uzhe': 'AUX', 'uz': 'AUX', 'uguo': 'AUX', 'ug': 'AUX',
    'rz': 'DET', 'rzt': 'DET', 'rzs': 'DET', 'rzv': 'DET',
    'mq': 'NUM', 'cc': 'CCONJ', 'eng': 'X',
}
TAG_TO_UPOS_FIRST = {
    'n': 'NOUN', 'v': 'VERB', 'a': 'ADJ', 'b': 'ADJ', 'z': 'ADJ', 'd': 'ADV', 'm': 'NUM', 'q': 'NOUN', 'r': 'PRON',
    'p': 'ADP', 'c': 'CCONJ', 'u': 'PART', 'e': 'INTJ', 'o': 'INTJ', 'y': 'PART', 'h': 'PART', 'k': 'PART',
    'w': 'PUNCT', 'x': 'X', 't': 'NOUN', 'f': 'NOUN', 's': 'NOUN', 'i': 'NOUN', 'l': 'NOUN', 'j': 'PROPN',
    'g': 'NOUN', 's': 'NOUN',
}


def to_upos(tag, word=''):
    # jieba tags punctuation "x": a word without letters or digits tagged x counts as punctuation.
    if tag in ('x', 'xx') and word and not any(ch.isalnum() for ch in word):
        return 'PUNCT'
    if tag in TAG_TO_UPOS_FULL:
        return TAG_TO_UPOS_FULL[tag]
    return TAG_TO_UPOS_FIRST.get(tag[:1].lower(), 'X')


def words(line):
    out = []
    for w in line.split():
        w = w.lstrip('[')
        k = w.find(']')
        if k > 0:
            w = w[:k]
        if w:
            out.append(w)
    return out


def spans(ws):
    s, pos = [], 0
    for w in ws:
        s.append((pos, pos + len(w)))
        pos += len(w)
    return s


def split_tagged(tok):
    k = tok.rfind('/')
    if k <= 0:
        return tok, ''
    return tok[:k], tok[k + 1:]


SURNAMES_FILE = '/usr/share/friso/dict/UTF-8/lex-lname.lex'


def pku_names(line):
    surnames = pku_names.surnames
    if surnames is None:
        surnames = pku_names.surnames = {l.strip() for l in open(SURNAMES_FILE, encoding='utf-8')
                                         if l.strip() and not l.startswith('#')}
    out = []
    for tok in line.split():
        w, t = split_tagged(tok)
        if t.startswith('nr') and len(w) >= 2:
            n = 2 if len(w) >= 3 and w[:2] in surnames else (1 if w[:1] in surnames else 0)
            if n and len(w) - n <= 2:
                out += [w[:n], w[n:]]
                continue
        out.append(w)
    return ' '.join(out)


pku_names.surnames = None


def score_seg(gold_path, pred_path, names=False):
    tp = ng = npred = bad = 0
    with open(gold_path, encoding='utf-8') as g, open(pred_path, encoding='utf-8') as p:
        for gl, pl in zip(g, p):
            gw, pw = words(gl), (pku_names(pl) if names else pl).split()
            if ''.join(gw) != ''.join(pw):
                bad += 1
            gs, ps = set(spans(gw)), set(spans(pw))
            tp += len(gs & ps)
            ng += len(gs)
            npred += len(ps)
    pr = tp / npred if npred else 0.0
    rc = tp / ng if ng else 0.0
    f1 = 2 * pr * rc / (pr + rc) if pr + rc else 0.0
    print(f'P {pr:.4f} R {rc:.4f} F1 {f1:.4f} (gold words {ng}, lines whose text differs {bad})')


def score_pos(gold_path, pred_path):
    right = total = matched = 0
    with open(gold_path, encoding='utf-8') as g, open(pred_path, encoding='utf-8') as p:
        for gl, pl in zip(g, p):
            gt = [split_tagged(t) for t in gl.split()]
            pt = [split_tagged(t) for t in pl.split()]
            pmap = dict(zip(spans([w for w, _ in pt]), [t for _, t in pt]))
            for sp, (w, up) in zip(spans([w for w, _ in gt]), gt):
                total += 1
                if sp in pmap:
                    matched += 1
                    if to_upos(pmap[sp], w) == up:
                        right += 1
    print(f'UPOS accuracy {right / total:.4f} over {total} gold words '
          f'(spans found {matched / total:.4f}, accuracy on found spans {right / max(matched, 1):.4f})')


if __name__ == '__main__':
    if len(sys.argv) != 4 or sys.argv[1] not in ('seg', 'segnames', 'pos'):
        sys.exit(__doc__)
    if sys.argv[1] == 'pos':
        score_pos(sys.argv[2], sys.argv[3])
    else:
        score_seg(sys.argv[2], sys.argv[3], sys.argv[1] == 'segnames')
