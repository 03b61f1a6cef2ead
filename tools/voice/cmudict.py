"""Reads CMUdict 0.4 as Debian's festlex-cmu installs it, in Festival's
lexicon format: ("word" pos (((phones) stress) ...)).

load() gives {word: [pronunciation, ...]} in the file's order, each
pronunciation a list of the voice's phoneme names, every vowel carrying its
syllable's stress digit (0 none, 1 primary, 2 secondary)."""

import re

PATH = '/usr/share/festival/dicts/cmu/cmudict-0.4.out'
ENTRY = re.compile(r'^\("([^"]+)" \S+ \((.*)\)\)$')
SYLLABLE = re.compile(r'\(\(([a-z ]+)\) (\d)\)')
VOWELS = {'aa', 'ae', 'ah', 'ao', 'aw', 'ax', 'ay', 'eh', 'er', 'ey', 'ih', 'iy',
          'ow', 'oy', 'uh', 'uw'}


def load(path=PATH):
    words = {}
    with open(path, encoding='latin-1') as f:
        for line in f:
            m = ENTRY.match(line.strip())
            if not m:
                continue
            word = m.group(1)
            if not re.fullmatch(r"[a-z]+(?:'[a-z]+)*", word):
                continue
            phones = []
            for syllable, stress in SYLLABLE.findall(m.group(2)):
                for p in syllable.split():
                    phones.append(p.upper() + stress if p in VOWELS else p.upper())
            pron = words.setdefault(word, [])
            if phones and phones not in pron:
                pron.append(phones)
    return words


def plain(phones):
    """The phonemes with stress left aside (and so AX, the unstressed AH,
    the same as AH)."""
    out = []
    for p in phones:
        p = p.rstrip('012')
        out.append('AH' if p == 'AX' else p)
    return ' '.join(out)
