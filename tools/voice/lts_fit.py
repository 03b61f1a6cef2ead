#!/usr/bin/env python3
"""Fits the voice's letter-to-sound rules to CMUdict 0.4 and writes them to
rules.txt:

    python3 tools/voice/lts_fit.py [BYTES]

BYTES is the packed size the rules may take (default RULE_BUDGET).

1. Alignment. Every letter of a dictionary word is paired with none, one
   or two of its phonemes (first pronunciation) by hard EM: the alignment
   of highest probability under the current letter-to-phonemes table,
   then the table counted from those alignments, a few rounds, starting
   from a hand-made table of which phonemes a letter can plausibly stand
   for.
2. Rules. For each letter an ordered list of rules left[letter]right=phones
   in the talker's format (text.c apply_rules: the first rule that fits
   wins), built by transformation-based learning: the rule put in front of
   the list is the context and output that fix the most letters (word
   weight) still wrong, less those it breaks, per byte of packed rule;
   contexts are up to three letters each side and four symbols in all
   (five when all are letters), each literal or a class (^ one
   consonant, + a front vowel E I Y; as the farthest symbol # a vowel, and
   < or > a letter with no vowel between it and the word's edge on its
   side, or the edge itself: < E D says the E of -ED in the word's first
   syllable, SHED, not JUMPED).
   Each letter's list ends in its most common output. Every context also
   comes with a condition on the word's main stress: the rule fits only
   once the letters before have given it (1:), or only before that (0:),
   which the talker knows as it reads left to right. The condition is
   taken first from the dictionary's own stress, then, the rules fitted
   once, from what those rules say (STRESS_PASSES fits in all), so that
   the rules learn from the condition the talker will meet. From the
   second fit on, a word the rules before got wrong in k > 1 letters
   (stress aside) weighs 1/k**WORD_FOCUS of what it weighed in the fit
   before: righting one of its letters rights no word, and the bytes go
   to words one rule can right (held-out words: 0.592 at WORD_FOCUS 2
   over three fits, 0.580 without; 1 over two fits 0.586, 3 over four
   0.589; 2 over four fits, each from the word's own weight rather than
   the last, 0.587).
3. Budget. Each letter's full list is fitted (every rule of gain
   MIN_GAIN or more); then the rules of all letters are dropped one at a
   time, the one whose removal loses the least weight per byte first
   (given the ones already dropped: where it fired, the next rule that
   fits fires), until their packed size fits BYTES. Against cutting
   each list at one score threshold: 0.592, not 0.588 (without the
   reweighting both 0.580).

Words held out by lexicon.py's measurement are never seen. Frequent words
(frequent_words.txt) weigh more. Deterministic; standard library only;
the letters are fitted in JOBS processes: about five minutes and 0.8 GB
of memory at most a process.
Vowels carry CMUdict's primary stress (1) when STRESS is set; else the
talker's stress rule places it.
"""

import heapq
import math
import multiprocessing
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cmudict  # noqa: E402
import lexicon  # noqa: E402

RULE_BUDGET = 8000
FREQUENT_WEIGHT = 2
MIN_GAIN = 2
STRESS = True
EM_ROUNDS = 4
STRESS_PASSES = 3
JOBS = 4
WORD_FOCUS = 2
CONTEXT = 4
SIDE = 3
CLASS_SYMBOLS = '^+#<>'

VOWEL_LETTERS = set('AEIOU')
VOWEL_PHONES = {'AA', 'AE', 'AH', 'AO', 'AW', 'AX', 'AY', 'EH', 'ER', 'EY', 'IH', 'IY',
                'OW', 'OY', 'UH', 'UW'}
SEED = {
    'B': 'B', 'C': 'K S CH SH', 'D': 'D T JH', 'F': 'F V', 'G': 'G JH ZH F',
    'H': 'HH', 'J': 'JH Y HH ZH', 'K': 'K', 'L': 'L', 'M': 'M', 'N': 'N NG', 'P': 'P F',
    'Q': 'K', 'R': 'R ER', 'S': 'S Z SH ZH', 'T': 'T SH CH TH DH', 'V': 'V', 'W': 'W',
    'X': 'K S Z G SH', 'Y': 'Y', 'Z': 'Z S ZH TS', "'": '',
}


def plausible(letter, phone):
    if letter in VOWEL_LETTERS or letter == 'Y':
        if phone in VOWEL_PHONES or phone in ('Y', 'W'):
            return True
    if letter == 'W' and phone in VOWEL_PHONES:
        return True
    return phone in SEED.get(letter, '').split()


# Two phonemes from one letter: both plausible for it (X: K S, U: Y UW),
# or a syllabic L, M, N with its schwa (ABLE, PRISM).
SYLLABIC = {'L': 'AX L', 'M': 'AX M', 'N': 'AX N'}


def pair_allowed(letter, chunk):
    a, b = chunk.split()
    return (plausible(letter, a) and plausible(letter, b)) or SYLLABIC.get(letter) == chunk


def strip(p):
    return p.rstrip('012')


def align(letters, phones, logp, default):
    """Best split of phones (stress-free names) over letters: a list of
    (start, end) phone spans, one per letter, or None."""
    n, m = len(letters), len(phones)
    if m > 2 * n:
        return None
    neg = -1e18
    best = [[neg] * (m + 1) for _ in range(n + 1)]
    back = [[0] * (m + 1) for _ in range(n + 1)]
    best[0][0] = 0.0
    for i in range(n):
        row = best[i]
        table = logp.get(letters[i], {})
        nxt = best[i + 1]
        bk = back[i + 1]
        lo = max(0, m - 2 * (n - i))
        for j in range(lo, m + 1):
            s = row[j]
            if s <= neg:
                continue
            for k in (0, 1, 2):
                if j + k > m:
                    break
                chunk = ' '.join(phones[j:j + k])
                if k == 2 and not pair_allowed(letters[i], chunk):
                    continue
                v = s + table.get(chunk, default[k])
                if v > nxt[j + k]:
                    nxt[j + k] = v
                    bk[j + k] = k
    if best[n][m] <= neg:
        return None
    spans = []
    j = m
    for i in range(n, 0, -1):
        k = back[i][j]
        spans.append((j - k, j))
        j -= k
    spans.reverse()
    return spans


def seed_table(words):
    counts = {}
    for letters, phones in words:
        for ch in set(letters):
            t = counts.setdefault(ch, {})
            t[''] = t.get('', 0) + 0.1
            for p in set(phones):
                if plausible(ch, p):
                    t[p] = t.get(p, 0) + 1
    return counts


def log_table(counts):
    logp = {}
    for ch, t in counts.items():
        total = sum(t.values())
        logp[ch] = {c: math.log((v + 0.1) / (total + 1.0)) for c, v in t.items()}
    return logp


def fit_alignment(words):
    plain = [(w, [strip(p) for p in ph]) for w, ph in words]
    logp = log_table(seed_table(plain))
    default = (-12.0, -16.0, -20.0)
    spans = None
    for _ in range(EM_ROUNDS):
        counts = {}
        spans = []
        for letters, phones in plain:
            s = align(letters, phones, logp, default)
            spans.append(s)
            if s is None:
                continue
            for ch, (a, b) in zip(letters, s):
                t = counts.setdefault(ch, {})
                c = ' '.join(phones[a:b])
                t[c] = t.get(c, 0) + 1
        logp = log_table(counts)
    return spans


def first_of_run(letters, spans):
    """Where a run of vowel letters (W and Y after the first among them)
    says one sound, the run's first letter carries it (BR[E]AK, D[O]UGH,
    P[I]ECE, BR[O]WSER): the same choice in every word, so the rules for
    the run's letters agree."""
    spans = list(spans)
    i = 0
    while i < len(letters):
        j = i
        while j < len(letters) and (letters[j] in VOWEL_LETTERS or
                                    (j > i and letters[j] in 'WY')):
            j += 1
        if j - i > 1:
            said = [k for k in range(i, j) if spans[k][0] != spans[k][1]]
            if len(said) == 1 and said[0] != i:
                a, b = spans[said[0]]
                spans[i] = (a, b)
                for k in range(i + 1, j):
                    spans[k] = (b, b)
        i = max(j, i + 1)
    return spans


def output_of(phones, a, b):
    out = []
    for p in phones[a:b]:
        name = strip(p)
        if name in VOWEL_PHONES and STRESS and p.endswith('1'):
            name += '1'
        out.append(name)
    return ' '.join(out)


def is_consonant(c):
    return 'A' <= c <= 'Z' and c not in VOWEL_LETTERS


def side_variants(chars, edge):
    """Every context of one side made of the letters in chars (nearest
    first, ending at the word boundary ' ' at the latest): each symbol the
    letter itself or a class it belongs to; # only as the farthest, and so
    edge ('<' on the left, '>' on the right) at the word's edge or where
    no vowel lies between that letter and the edge, the letter's own place
    included (window writes those letters in lower case)."""
    out = [()]
    partial = [()]
    for k, c in enumerate(chars):
        nxt = []
        letter = c.upper()
        for prefix in partial:
            nxt.append(prefix + (letter,))
            if is_consonant(letter):
                nxt.append(prefix + ('^',))
            if letter in 'EIY':
                nxt.append(prefix + ('+',))
        out.extend(nxt)
        if letter in VOWEL_LETTERS:
            out.extend(prefix + ('#',) for prefix in partial)
        if c.islower() or c == ' ':
            out.extend(prefix + (edge,) for prefix in partial)
        partial = nxt
        if c == ' ':
            break
    return out


def contexts_of(left, right, stressed):
    """(left, right, condition) contexts of a window: literal ones up to
    CONTEXT + 1 symbols in all, ones with classes up to CONTEXT; each
    without a condition ('') and with the window's own (stressed: '1' when
    the letters before gave the word's main stress, else '0')."""
    return [(lc, rc, cond) for lc, rc in side_contexts(left, right) for cond in ('', stressed)]


def side_contexts(left, right):
    lv = side_variants(left, '<')
    rv = side_variants(right, '>')
    out = []
    for lc in lv:
        lcls = any(s in CLASS_SYMBOLS for s in lc)
        for rc in rv:
            total = len(lc) + len(rc)
            cls = lcls or any(s in CLASS_SYMBOLS for s in rc)
            if total <= CONTEXT or (total == CONTEXT + 1 and not cls):
                out.append((lc, rc))
    return out


def rule_bytes(ctx, out):
    return 1 + len(ctx[0]) + len(ctx[1]) + (len(out.split()) if out else 0)


def fit_letter(groups):
    """groups: {(left, right): {output: weight}}. Returns the rules chosen,
    in the order chosen: (score, gain, ctx, output, bytes)."""
    keys = sorted(groups)
    dist = [groups[k] for k in keys]
    pred = [None] * len(keys)
    ctx_id = {}
    ctx_list = []
    members = []
    gctx = []
    for g, (left, right, stressed) in enumerate(keys):
        ids = []
        for c in contexts_of(left, right, stressed):
            i = ctx_id.get(c)
            if i is None:
                i = len(ctx_list)
                ctx_id[c] = i
                ctx_list.append(c)
                members.append([])
            members[i].append(g)
            ids.append(i)
        gctx.append(ids)
    best_out = []
    best_w = []
    for i, c in enumerate(ctx_list):
        t = {}
        for g in members[i]:
            for o, w in dist[g].items():
                t[o] = t.get(o, 0) + w
        o = min(t, key=lambda x: (-t[x], x))
        best_out.append(o)
        best_w.append(t[o])
    right_w = [0] * len(ctx_list)
    size = [rule_bytes(c, best_out[i]) for i, c in enumerate(ctx_list)]

    def score(i):
        return (best_w[i] - right_w[i]) / size[i]

    heap = [(-score(i), ctx_list[i], i) for i in range(len(ctx_list))
            if best_w[i] - right_w[i] >= MIN_GAIN]
    heapq.heapify(heap)
    chosen = []
    chosen_ids = []
    default = ctx_id[((), (), '')]
    first = True
    while heap:
        if first:
            i = default
            first = False
        else:
            s, _, i = heapq.heappop(heap)
            if -s != score(i):
                continue
        gain = best_w[i] - right_w[i]
        if gain < MIN_GAIN and chosen:
            continue
        chosen.append((score(i), gain, ctx_list[i], best_out[i], size[i]))
        o = best_out[i]
        touched = set()
        for g in members[i]:
            old = dist[g].get(pred[g], 0)
            new = dist[g].get(o, 0)
            pred[g] = o
            if new != old:
                d = new - old
                for c in gctx[g]:
                    right_w[c] += d
                    touched.add(c)
        for c in touched:
            if best_w[c] - right_w[c] >= MIN_GAIN:
                heapq.heappush(heap, (-score(c), ctx_list[c], c))
    chosen_ids.extend(ctx_id[r[2]] for r in chosen)
    return chosen, removal_order(chosen, [members[i] for i in chosen_ids], dist)


def removal_order(chosen, matched, dist):
    """The order in which the rules chosen (but the first, the default)
    are best dropped, fewest letters lost per byte first: each step drops
    the rule whose removal loses the least weight per byte (negative where
    it does more harm than good) given the ones already dropped. matched
    holds each rule's groups. Returns (loss per byte, rule) in that order.
    Per group the rules that fit it, tried last to first; the two it meets
    first alive at the list's end, others dropped lazily."""
    n = len(chosen)
    out_of = [r[3] for r in chosen]
    fits = {}
    for i in range(n):
        for g in matched[i]:
            fits.setdefault(g, []).append(i)
    alive = [True] * n
    loss = [0] * n
    where = matched
    for g, rs in fits.items():
        if len(rs) > 1:
            d = dist[g]
            loss[rs[-1]] += d.get(out_of[rs[-1]], 0) - d.get(out_of[rs[-2]], 0)
    size = [r[4] for r in chosen]
    heap = [(loss[i] / size[i], i) for i in range(1, n)]
    heapq.heapify(heap)
    order = []

    def settle(rs):
        while len(rs) > 1 and not alive[rs[-2]]:
            del rs[-2]

    while heap:
        v, r = heapq.heappop(heap)
        if not alive[r] or v != loss[r] / size[r]:
            continue
        order.append((v, r))
        alive[r] = False
        for g in where[r]:
            rs = fits[g]
            d = dist[g]
            if rs[-1] == r:
                rs.pop()
                settle(rs)
                f = rs[-1]
                if len(rs) > 1:
                    loss[f] += d.get(out_of[f], 0) - d.get(out_of[rs[-2]], 0)
                    heapq.heappush(heap, (loss[f] / size[f], f))
            elif len(rs) > 1 and rs[-2] == r:
                f = rs[-1]
                del rs[-2]
                settle(rs)
                loss[f] += d.get(out_of[r], 0) - (d.get(out_of[rs[-2]], 0) if len(rs) > 1 else 0)
                heapq.heappush(heap, (loss[f] / size[f], f))
    return order


def edge_vowel(word, k):
    """Whether word[k] counts as a vowel for the edge classes < and >:
    A E I O U, and Y after the first letter (BY, STYLE, DYED)."""
    c = word[k]
    return c in VOWEL_LETTERS or (c == 'Y' and k > 0)


def window(word, i):
    """The letters left and right of word[i], nearest first, up to SIDE
    or the word's edge ' '; a letter with no vowel (edge_vowel) between it
    and the edge on its side, itself included, in lower case."""
    vowel = [edge_vowel(word, k) for k in range(len(word))]
    left = []
    for k in range(i - 1, -2, -1):
        c = word[k] if k >= 0 else ' '
        if k >= 0 and not any(vowel[:k + 1]):
            c = c.lower()
        left.append(c)
        if c == ' ' or len(left) == SIDE:
            break
    right = []
    for k in range(i + 1, len(word) + 1):
        c = word[k] if k < len(word) else ' '
        if k < len(word) and not any(vowel[k:]):
            c = c.lower()
        right.append(c)
        if c == ' ' or len(right) == SIDE:
            break
    return tuple(left), tuple(right)


def training_words(cmu):
    ranked = [w for w in lexicon.frequent_words() if w in cmu]
    frequent = set(ranked[:lexicon.CONSIDERED])
    held = set(lexicon.held_out_words(cmu))
    words = []
    for w in sorted(cmu):
        if w in held:
            continue
        words.append((w.upper(), cmu[w][0], FREQUENT_WEIGHT if w in frequent else 1))
    return words


def write_rules(path, rules, total):
    lines = [
        '# English letter-to-sound rules fitted to CMUdict 0.4 by',
        '# tools/voice/lts_fit.py (%d bytes packed); do not edit.' % total,
        '# left[letter]right=phonemes: for each letter the rules are tried in',
        '# order and the first whose contexts fit wins. A rule written after',
        '# "1:" fits only once the letters before have given the word its main',
        '# stress, one after "0:" only before that.',
        '#',
        '# Context symbols: (space) word boundary, ^ one consonant,',
        '# + one front vowel E I Y, # one vowel, < and > the word\'s edge or a',
        '# letter with no vowel (A E I O U, Y after the first letter) between it',
        '# and the edge on its side (as the farthest symbol); other letters stand',
        '# for themselves. Phonemes are written with the names of the inventory;',
        '# a 1 marks primary stress; nothing = silent.',
    ]
    for letter in sorted(rules, key=lambda c: (c == "'", c)):
        lines.append('')
        lines.append('# ' + letter)
        for ctx, out in reversed(rules[letter]):
            left = ''.join(reversed(ctx[0]))
            right = ''.join(ctx[1])
            cond = ctx[2] + ':' if ctx[2] else ''
            lines.append('%s%s[%s]%s=%s' % (cond, left, letter, right, out))
    with open(path, 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def said_flags(words, rules):
    """For every word, the stress condition of each letter as the rules
    give it (read left to right as text.c does): '1' once an earlier
    letter's phonemes carried the main stress, else '0'."""
    rank = {letter: {ctx: k for k, (ctx, _) in enumerate(rs)} for letter, rs in rules.items()}
    cache = {}
    out = []
    outputs = []
    for w in words:
        stressed = '0'
        flags = []
        outs = []
        outputs.append(outs)
        for i, ch in enumerate(w):
            flags.append(stressed)
            key = (ch, window(w, i), stressed)
            said = cache.get(key)
            if said is None:
                left, right = key[1]
                ranks = rank.get(ch, {})
                best = max((ranks[c] for c in contexts_of(left, right, stressed) if c in ranks),
                           default=None)
                said = rules[ch][best][1] if best is not None else ''
                cache[key] = said
            outs.append(said)
            if '1' in said:
                stressed = '1'
        out.append(flags)
    return out, outputs


_GROUPS = None


def _fit_one(letter):
    return fit_letter(_GROUPS[letter])


def fit_rules(words, spans, flags, budget):
    """The rules of every letter within budget bytes, for the words'
    alignments and stress conditions."""
    groups = {}
    for (w, ph, weight), s, f in zip(words, spans, flags):
        if s is None:
            continue
        for i, (a, b) in enumerate(first_of_run(w, s)):
            out = output_of(ph, a, b)
            g = groups.setdefault(w[i], {}).setdefault(window(w, i) + (f[i],), {})
            g[out] = g.get(out, 0) + weight
    global _GROUPS
    _GROUPS = groups
    with multiprocessing.Pool(JOBS) as pool:
        fitted = dict(zip(sorted(groups), pool.map(_fit_one, sorted(groups))))
    _GROUPS = None
    # the rules of all letters dropped together, the one that loses least
    # per byte first, until they fit
    total = sum(r[4] for rs, _ in fitted.values() for r in rs) + 2 * 28
    dropped = {letter: set() for letter in fitted}
    heads = [(order[0][0], letter, 0) for letter, (_, order) in fitted.items() if order]
    heapq.heapify(heads)
    while total > budget and heads:
        _, letter, k = heapq.heappop(heads)
        rs, order = fitted[letter]
        r = order[k][1]
        dropped[letter].add(r)
        total -= rs[r][4]
        if k + 1 < len(order):
            heapq.heappush(heads, (order[k + 1][0], letter, k + 1))
    kept = {letter: [r for i, r in enumerate(rs) if i not in dropped[letter]]
            for letter, (rs, _) in fitted.items()}
    rules = {letter: [(r[2], r[3]) for r in rs] for letter, rs in kept.items()}
    return rules, total


def focused(words, spans, said):
    """The words reweighted for word accuracy: a word whose letters the
    rules fitted before (said, as said_flags gives them) get wrong in k
    places (stress aside), k > 1, weighs 1/k**WORD_FOCUS of its weight
    before. Prints the share of words the rules got right."""
    out = []
    right = 0
    for (w, ph, weight), s, outs in zip(words, spans, said):
        if s is None:
            out.append((w, ph, weight))
            continue
        k = sum(o.replace('1', '') != output_of(ph, a, b).replace('1', '')
                for o, (a, b) in zip(outs, first_of_run(w, s)))
        right += k == 0
        out.append((w, ph, weight / k ** WORD_FOCUS if k > 1 else weight))
    print('words right in fitting: %.3f' % (right / len(words)))
    return out


def main():
    budget = int(sys.argv[1]) if len(sys.argv) > 1 else RULE_BUDGET
    cmu = cmudict.load()
    words = training_words(cmu)
    spans = fit_alignment([(w, ph) for w, ph, _ in words])
    print('aligned %d words, %d left out' % (sum(s is not None for s in spans),
                                             sum(s is None for s in spans)))
    # the stress condition first from the dictionary's own stress, then,
    # refitted, as the rules fitted before give it
    flags = []
    for (w, ph, _), s in zip(words, spans):
        if s is None:
            flags.append(None)
            continue
        f = []
        stressed = '0'
        for a, b in first_of_run(w, s):
            f.append(stressed)
            if '1' in output_of(ph, a, b):
                stressed = '1'
        flags.append(f)
    for k in range(STRESS_PASSES):
        rules, n = fit_rules(words, spans, flags, budget)
        if k + 1 < STRESS_PASSES:
            flags, said = said_flags([w for w, _, _ in words], rules)
            if WORD_FOCUS:
                words = focused(words, spans, said)
    write_rules(os.path.join(HERE, 'rules.txt'), rules, n)
    print('%d rules, %d bytes' % (sum(len(r) for r in rules.values()), n))


if __name__ == '__main__':
    main()
