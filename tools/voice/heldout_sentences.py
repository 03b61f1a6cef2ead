#!/usr/bin/env python3
"""Writes a held-out list of sentences for measure-sentences, drawn from the
fortune cookie files of the fortunes packages, which no tuning of the voice
has looked at: plain prose sentences of 6 to 16 words, letters and ordinary
punctuation only, no name inside the sentence, every word among the 3000
most frequent words of tools/voice/frequent_words.txt (so the list tests the
sound, not the letter-to-sound rules on rare words). The pick is by a hash
of the sentence, the same on every run.

    heldout_sentences.py [COUNT] > tools/voice/sentences-heldout.txt
"""
import glob
import hashlib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = ['fortunes', 'wisdom', 'platitudes', 'people', 'work', 'education',
         'love', 'men-women', 'miscellaneous', 'humorists', 'politics']


def frequent(limit):
    words = set()
    with open(os.path.join(HERE, 'frequent_words.txt'), encoding='utf-8') as f:
        for line in f:
            if line.startswith('#'):
                continue
            words.add(line.split()[0])
            if len(words) >= limit:
                break
    return words


def sentences(text):
    for cookie in text.split('\n%\n'):
        if '--' in cookie or '\t' in cookie:
            continue
        flat = ' '.join(cookie.split())
        for s in re.findall(r'[A-Z][^.?!]*[.?!]', flat):
            yield s


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 80
    common = frequent(3000)
    found = {}
    for name in FILES:
        for path in glob.glob('/usr/share/games/fortunes/' + name):
            with open(path, encoding='latin-1') as f:
                for s in sentences(f.read()):
                    if not re.fullmatch(r"[A-Za-z ,]+[.?!]", s):
                        continue
                    words = s[:-1].replace(',', ' ').split()
                    if not 6 <= len(words) <= 16:
                        continue
                    if any(w[0].isupper() for w in words[1:] if w != 'I'):
                        continue
                    ref = [w.lower() for w in words]
                    if any(w not in common for w in ref):
                        continue
                    found[s] = ' '.join(ref)
    picked = sorted(found, key=lambda s: hashlib.sha1(s.encode()).hexdigest())[:count]
    print('# Held-out sentences from the fortunes packages (tools/voice/heldout_sentences.py).')
    for s in picked:
        print('%s\t%s' % (s, found[s]))


if __name__ == '__main__':
    main()
