#!/usr/bin/env python3
"""Counts English words over free text installed from Debian packages and
writes the most frequent ones with their counts:

    python3 tools/voice/count_words.py > tools/voice/frequent_words.txt

Sources, read in sorted order: the licence texts in
/usr/share/common-licenses, the fortune cookie files of the `fortunes`
package, and the section 1 manual pages (troff requests and escapes
stripped). Each licence, each fortune and each manual page is one
document, and a word's score is the share of a source's documents it
appears in, weighted 2 for the fortunes (everyday English), 1/2 for the manuals and
1/4 for the few licences, so that neither the many manual pages nor the
licences' legal words swamp the rest. A word is a run of letters with
inner apostrophes, lower-cased; only words the pronouncing dictionary knows
are kept (single letters but "a" and "i" left out), so that most names of
commands and options drop out. Ties are broken alphabetically.
"""

import glob
import gzip
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cmudict  # noqa: E402

KEEP = 5000
WORD = re.compile(r"[a-z]+(?:'[a-z]+)*")
TROFF_ESCAPE = re.compile(r"\\(?:f[BIRP1-4]|f\(..|\(..|s[-+]?\d|[-&|^e0 ])")


def licence_texts():
    for path in sorted(glob.glob('/usr/share/common-licenses/*')):
        if os.path.isfile(path):
            yield open(path, encoding='utf-8', errors='replace').read()


def fortunes():
    root = '/usr/share/games/fortunes'
    for path in sorted(glob.glob(root + '/*')):
        if os.path.isfile(path) and '.' not in os.path.basename(path):
            text = open(path, encoding='utf-8', errors='replace').read()
            for cookie in re.split(r'\n%\n', text):
                yield cookie


def manual_pages():
    for path in sorted(glob.glob('/usr/share/man/man1/*.1.gz')):
        try:
            text = gzip.open(path, 'rt', encoding='utf-8', errors='replace').read()
        except (OSError, EOFError):
            continue
        lines = [l for l in text.split('\n') if not l.startswith(('.', "'"))]
        yield TROFF_ESCAPE.sub(' ', '\n'.join(lines))


def main():
    known = cmudict.load()
    counts = {}
    for source, weight in ((licence_texts, 0.25), (fortunes, 2), (manual_pages, 0.5)):
        seen = {}
        documents = 0
        for text in source():
            documents += 1
            for w in set(WORD.findall(text.lower())):
                if w in known and (len(w) > 1 or w in ('a', 'i')):
                    seen[w] = seen.get(w, 0) + 1
        for w, n in seen.items():
            counts[w] = counts.get(w, 0) + weight * n / documents
    # scores in millionths, so that the list is plain integers
    ranked = sorted(((w, int(round(v * 1e6))) for w, v in counts.items()),
                    key=lambda kv: (-kv[1], kv[0]))[:KEEP]
    out = sys.stdout
    out.write('# The %d most frequent words of the free English text named in\n' % KEEP)
    out.write('# tools/voice/count_words.py, with their scores; generated, do not edit.\n')
    for w, n in ranked:
        out.write('%s %d\n' % (w, n))


if __name__ == '__main__':
    main()
