#!/usr/bin/env python3
"""Fits the voice's exception lexicon to CMUdict and measures its
letter-to-sound accuracy:

    python3 tools/voice/lexicon.py [--write]

The voice is built on the host without the generated lexicon and every one
of the most frequent words (frequent_words.txt) is read by it; a word whose
phonemes, stress aside, are none of CMUdict's pronunciations of it goes into
the lexicon with CMUdict's first pronunciation, most frequent first, until
the lexicon's byte budget is spent. --write stores the result in
lexicon.txt; without it the committed lexicon is measured as it is.

Printed: the word accuracy (phoneme-exact, stress aside) of the rules alone
on dictionary words held out from the fitting (every 20th word of CMUdict
not among the words considered), and of the whole voice (hand dictionary,
lexicon and rules) on the 2,000 most frequent words, and on the frequent
words after them (outside the lexicon's reach but for their stems: the
inflected forms text.c reads through the stem's entry). Needs festlex-cmu and
a C compiler; standard library only otherwise.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import cmudict  # noqa: E402
import voicegen  # noqa: E402

# Words considered for the lexicon, and the bytes it may take packed in
# the talker image (see voicegen.pack_words), leaving room for the
# measuring build of instructions.sh.
CONSIDERED = 4000
BUDGET = 11800
FREQUENT = 2000
HELD_OUT_STEP = 20


def frequent_words():
    out = []
    for line in open(os.path.join(HERE, 'frequent_words.txt'), encoding='ascii'):
        if line.startswith('#') or not line.strip():
            continue
        out.append(line.split()[0])
    return out


def held_out_words(cmu):
    """Every HELD_OUT_STEP-th word of CMUdict (of two letters or more)
    not among the CONSIDERED most frequent words: never seen by the
    fitting of the rules (lts_fit.py) or of the lexicon."""
    ranked = [w for w in frequent_words() if w in cmu]
    skip = set(ranked[:CONSIDERED])
    return [w for w in sorted(cmu) if w not in skip and len(w) > 1][::HELD_OUT_STEP]


def build_host(scratch, lexicon):
    data = os.path.join(scratch, 'data')
    os.makedirs(data, exist_ok=True)
    cmd = [sys.executable, os.path.join(HERE, 'voicegen.py')]
    if not lexicon:
        cmd.append('--no-lexicon')
    subprocess.run(cmd + [data], check=True)
    exe = os.path.join(scratch, 'lts_host' + ('' if lexicon else '_rules'))
    voice = os.path.join(ROOT, 'talker', 'voice')
    subprocess.run(['cc', '-O2', '-w', '-I', data, '-I', voice, '-o', exe,
                    os.path.join(HERE, 'lts_host.c'), os.path.join(voice, 'text.c'),
                    os.path.join(voice, 'speak.c'), os.path.join(data, 'voice_data.c')],
                   check=True)
    return exe


def read_words(exe, words):
    result = subprocess.run([exe], input=''.join(w + '\n' for w in words), capture_output=True,
                            text=True, check=True)
    out = {}
    for line in result.stdout.split('\n'):
        if '\t' in line:
            w, phones = line.split('\t')
            out[w] = phones.split()
    return out


def correct(said, prons):
    return cmudict.plain(said) in {cmudict.plain(p) for p in prons}


def packed_bytes(entries):
    words = {w.upper(): voicegen.phoneme_bytes(p) for w, p in entries}
    return len(voicegen.pack_words(words)[0])


def fitting(wrong):
    """The longest run of the most frequent wrong words that fits."""
    low, high = 0, len(wrong)
    while low < high:
        mid = (low + high + 1) // 2
        if packed_bytes(wrong[:mid]) <= BUDGET:
            low = mid
        else:
            high = mid - 1
    return wrong[:low]


INFLECTIONS = ('s', 'es', 'ed', 'd', 'ing', 'ly')


# A stem's last letter respelled before an ending (text.c say_respelled):
# MAK(E)-ING, FAMIL(Y)-IES, STUD(Y)-IED.
RESPELLED = (('ing', 'e'), ('ies', 'y'), ('ied', 'y'))


def inflected(word, stems):
    """Whether text.c may read word as a stem of stems (four letters or
    more) and an ending."""
    return (any(word.endswith(e) and len(word) - len(e) >= 4 and
                any(word[:k] in stems for k in range(4, len(word) - len(e) + 1))
                for e in INFLECTIONS) or
            any(word.endswith(e) and len(word) >= 6 and word[:-3] + last in stems
                for e, last in RESPELLED))


def fit(cmu, exe_rules, considered, scratch):
    """The words the rules get wrong, most frequent first, within the
    budget; then, twice, the same with the voice that holds them, where
    the inflected forms of the words kept are left to their stems (text.c
    say_inflected): the entries it reads right go, and the budget they
    free takes further words."""
    said = read_words(exe_rules, considered)
    hand = set()
    for line in open(os.path.join(HERE, 'dictionary.txt'), encoding='ascii'):
        if line.strip() and not line.startswith('#'):
            hand.add(line.split()[0].lower())
    wrong = [w for w in considered
             if w not in hand and not correct(said[w], cmu[w]) and len(w) <= 16]
    kept = fitting([(w, cmu[w][0]) for w in wrong])
    for _ in range(2):
        stems = hand | {w for w, _ in kept}
        trial = [(w, p) for w, p in kept if not inflected(w, stems)]
        write_lexicon(trial, packed_bytes(trial))
        exe = build_host(scratch, lexicon=True)
        said = read_words(exe, considered)
        lexicon_words = {w for w, _ in trial}
        wrong = [w for w in considered if w not in hand and len(w) <= 16 and
                 (w in lexicon_words or not correct(said[w], cmu[w]))]
        kept = fitting([(w, cmu[w][0]) for w in wrong])
    return kept, packed_bytes(kept)


def write_lexicon(entries, spent):
    with open(os.path.join(HERE, 'lexicon.txt'), 'w', encoding='ascii', newline='\n') as f:
        f.write('# Words the letter-to-sound rules get wrong, most frequent first, with\n')
        f.write("# CMUdict 0.4's pronunciation; generated by tools/voice/lexicon.py --write\n")
        f.write('# (%d entries, %d bytes packed); do not edit. From CMUdict 0.4 as\n' %
                (len(entries), spent))
        f.write("# Festival's festlex-cmu distributes it, modified: entries selected and\n")
        f.write('# converted to the voice\'s phonemes; notices in talker/ATTRIBUTION.md.\n')
        for w, phones in entries:
            f.write('%s %s\n' % (w.upper(), ' '.join(phones)))


def main():
    write = '--write' in sys.argv[1:]
    cmu = cmudict.load()
    ranked = [w for w in frequent_words() if w in cmu]
    considered = ranked[:CONSIDERED]
    held_out = held_out_words(cmu)
    with tempfile.TemporaryDirectory() as scratch:
        exe_rules = build_host(scratch, lexicon=False)
        if write:
            entries, spent = fit(cmu, exe_rules, considered, scratch)
            write_lexicon(entries, spent)
            print('lexicon: %d entries, %d bytes' % (len(entries), spent))
        exe = build_host(scratch, lexicon=True)
        rules_said = read_words(exe_rules, held_out)
        voice_said = read_words(exe, ranked)
        rules_top = read_words(exe_rules, ranked[:FREQUENT])
    held = sum(correct(rules_said[w], cmu[w]) for w in held_out)
    top = sum(correct(voice_said[w], cmu[w]) for w in ranked[:FREQUENT])
    top_rules = sum(correct(rules_top[w], cmu[w]) for w in ranked[:FREQUENT])
    rest = ranked[FREQUENT:]
    rest_ok = sum(correct(voice_said[w], cmu[w]) for w in rest)
    print('letter-to-sound rules, held-out CMUdict words: %.3f (%d of %d)' %
          (held / len(held_out), held, len(held_out)))
    print('letter-to-sound rules, %d most frequent words: %.3f' % (FREQUENT, top_rules / FREQUENT))
    print('voice (dictionary, lexicon, rules), %d most frequent words: %.3f (%d of %d)' %
          (FREQUENT, top / FREQUENT, top, FREQUENT))
    print('voice, the next %d frequent words: %.3f' % (len(rest), rest_ok / len(rest)))


if __name__ == '__main__':
    main()
