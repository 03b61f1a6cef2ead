/* Text to phonemes: words, numbers, symbols and letter-to-sound rules.
 *
 * The line is filtered for long runs of one character, cut into words,
 * numbers and symbols, and every word becomes phonemes: through the
 * abbreviation table when a full stop follows it, the exception dictionary,
 * spelling when it has no vowel letter (or in letter mode), or else the
 * letter-to-sound rules. Pauses between words carry the kind of boundary
 * (word, comma, full stop, question, exclamation) for the prosody.
 */
#include "voice.h"
#include "voice_data.h"

unsigned char voice_ph[VOICE_MAX_PHONEMES];
unsigned char voice_mark[VOICE_MAX_PHONEMES];
unsigned int voice_count;

#define WORD_MAX 32

static unsigned char line[256];
static unsigned char line_length;
unsigned char word[WORD_MAX + 8];          /* ' ' letters ' ', zeros */
static unsigned char word_length;
static unsigned int word_start;

/* Character tests as macros that read their character once (one compare
 * of an unsigned difference): they run for every character of the text,
 * where a call costs cc65 more than the test. */
#define is_upper(c) ((unsigned char)((unsigned char)(c) - 'A') < 26)
#define is_lower(c) ((unsigned char)((unsigned char)(c) - 'a') < 26)
#define is_letter(c) ((unsigned char)(((unsigned char)(c) | 32) - 'a') < 26)
#define is_digit(c) ((unsigned char)((unsigned char)(c) - '0') < 10)
static unsigned char upper(unsigned char c) { return is_lower(c) ? (unsigned char)(c - 32) : c; }

static void push(unsigned char code)
{
    /* Two places stay free for the closing pause. */
    if (voice_count < VOICE_MAX_PHONEMES - 2) {
        voice_ph[voice_count] = code;
        voice_mark[voice_count] = 0;
        ++voice_count;
    }
}

/* Ends a word, or strengthens the pause already there. */
static void boundary(unsigned char kind)
{
    if (voice_count == 0)
        return;
    if ((voice_ph[voice_count - 1] & PHONEME_MASK) == PH_PAU) {
        if (voice_mark[voice_count - 1] < kind)
            voice_mark[voice_count - 1] = kind;
        return;
    }
    if (voice_count < VOICE_MAX_PHONEMES) {
        voice_ph[voice_count] = PH_PAU;
        voice_mark[voice_count] = kind;
        ++voice_count;
    }
}

static void push_phonemes(const unsigned char *p, unsigned char n)
{
    while (n--)
        push(*p++);
}

/* ---- dictionary ---------------------------------------------------- */

/* The longest entry that find_entry passed as a prefix of its key, and
 * that prefix's letters after the first. */
static const unsigned char *stem;
static unsigned char stem_length;

/* The key, passed outside the arguments: cc65 would read those through
 * its stack, slowly, in the search loop. */
static const unsigned char *find_key;
static unsigned char find_length;

/* Looks find_key (upper case, find_length letters) up in a packed table.
 * Entries are sorted and grouped by first letter, which the index gives
 * and the entries leave out; each holds a byte (letters shared with the
 * entry before it) * 16 + (letters of its own), those letters, the phoneme
 * count and the phonemes. The search walks the group keeping how many
 * letters the last entry passed shared with the key, and stops at the
 * first entry that sorts after the key. Returns the entry's phoneme count
 * byte or 0. */
static const unsigned char *find_entry(const unsigned char *table, const unsigned int *index)
{
    const unsigned char *p;
    const unsigned char *end;
    const unsigned char *key = find_key;
    unsigned char length = find_length;
    unsigned char matched = 0;       /* letters after the first */
    unsigned char shared, own, k;
    if (!is_upper(key[0]))
        return 0;
    ++key;
    --length;
    p = table + index[key[-1] - 'A'];
    end = table + index[key[-1] - 'A' + 1];
    while (p < end) {
        shared = (unsigned char)(*p >> 4);
        own = (unsigned char)(*p & 15);
        ++p;
        if (shared < matched)
            return 0;                /* past the key */
        if (shared == matched) {
            k = 0;
            while (k < own && matched < length && p[k] == key[matched]) {
                ++k;
                ++matched;
            }
            if (k == own) {
                if (matched == length)
                    return p + own;
                /* a prefix of the key: it sorts before it; the longest
                 * one is the stem of an inflected word (say_inflected) */
                if (matched >= stem_length) {
                    stem_length = matched;
                    stem = p + own;
                }
            } else if (matched == length || p[k] > key[matched]) {
                return 0;
            }
        }
        p += own;
        p += *p + 1;
    }
    return 0;
}

/* The dictionary lies in three parts (voicegen.py split_words). */
static const unsigned char *find_word(const unsigned char *key, unsigned char length)
{
    const unsigned char *entry;
    stem_length = 0;
    find_key = key;
    find_length = length;
    entry = find_entry(dict_words, dict_index);
    if (!entry)
        entry = find_entry(dict_words2, dict_index2);
    if (!entry)
        entry = find_entry(dict_words3, dict_index3);
    return entry;
}

static unsigned char say_entry(const unsigned char *entry)
{
    if (!entry)
        return 0;
    push_phonemes(entry + 1, entry[0]);
    return 1;
}

static void say_rules(void);

/* Says a word given by its spelling (upper case): from the dictionary, or
 * else by the letter-to-sound rules; never spelt, whatever the mode. */
static void say(const char *key)
{
    word_length = 0;
    word[0] = ' ';
    while (key[word_length] && word_length < WORD_MAX) {
        word[word_length + 1] = (unsigned char)key[word_length];
        ++word_length;
    }
    say_rules();
}

static void say_letter(unsigned char c)
{
    const unsigned char *p = letter_names + letter_index[upper(c) - 'A'];
    push_phonemes(p + 1, p[0]);
    boundary(B_WORD);
}

/* ---- letter-to-sound rules ---------------------------------------- */

static unsigned char is_vowel(unsigned char c)
{
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

static unsigned char is_consonant(unsigned char c)
{
    return is_upper(c) && !is_vowel(c);
}

/* Classes of each letter of the word (CLASS_*), for the rules' contexts.
 * CLASS_START marks the places from the word's start up to its first
 * vowel, CLASS_END the places from its last vowel's end to the word's end
 * (edges included): a vowel here is A E I O U, or Y after the first letter
 * (lts_fit.py edge_vowel). */
unsigned char word_class[WORD_MAX + 8];

static unsigned char edge_vowel(unsigned char i)
{
    return is_vowel(word[i]) || (word[i] == 'Y' && i > 1);
}

static void classify_word(void)
{
    unsigned char i;
    unsigned char c;
    unsigned char edge = CLASS_START;
    /* the right contexts reach at most four places past the last letter */
    for (i = 0; i < word_length + 5; ++i) {
        c = word[i];
        if (edge_vowel(i))
            edge = 0;
        word_class[i] = (unsigned char)((is_vowel(c) ? CLASS_VOWEL : is_consonant(c) ? CLASS_CONSONANT : 0) | edge);
        if (c == 'E' || c == 'I' || c == 'Y')
            word_class[i] |= CLASS_FRONT;
    }
    for (i = word_length + 1; !edge_vowel(i); --i) {
        word_class[i] |= CLASS_END;
        if (!i)
            break;
    }
}

/* The first of a letter's rules (voicegen.py pack_rules) from lts_rule
 * on whose contexts fit the word at lts_pos (every list ends in a rule
 * without contexts, which always fits): each context
 * symbol a letter (or the word's edge) that must stand at its place, or a
 * class (CLASS_*) the letter there must belong to. Inside a block of rules
 * for one next letter the right contexts start after that letter. A rule
 * whose head carries RULE_STRESS fits only where RULE_STRESSED in it
 * equals that of lts_stress: RULE_STRESS, plus RULE_STRESSED once the
 * letters before gave the word its main stress. Leaves lts_rule at the
 * rule's phonemes and gives their count; adds RULE_STRESSED to
 * lts_stress when one of them carries the main stress. On the 6502 this is lts_scan in
 * talker/src/rules.s: it runs for every rule tried, several dozen a
 * letter. */
#ifdef __CC65__
extern const unsigned char *lts_rule;
extern unsigned char lts_pos;
extern unsigned char lts_stress;
#pragma zpsym("lts_rule")
#pragma zpsym("lts_pos")
#pragma zpsym("lts_stress")
unsigned char lts_scan(void);
#else
static const unsigned char *lts_rule;
static unsigned char lts_pos;
static unsigned char lts_stress;

static unsigned char lts_scan(void)
{
    const unsigned char *block_end = lts_rule;
    const unsigned char *right;
    unsigned char head, next, k, p, sym, left_n, right_n, fits;
    for (;;) {
        head = *lts_rule;
        if (head == RULE_BLOCK) {
            if (lts_rule[1] == word[lts_pos + 1]) {
                block_end = lts_rule + 3 + lts_rule[2];
                lts_rule += 3;
            } else {
                lts_rule += 3 + lts_rule[2];
            }
            continue;
        }
        fits = 1;
        if (head & RULE_STRESS) {
            head ^= lts_stress;
            fits = head < RULE_BLOCK;
            head &= (unsigned char)(RULE_BLOCK - 1);
        }
        next = (unsigned char)(lts_rule < block_end ? lts_pos + 2 : lts_pos + 1);
        left_n = (unsigned char)(head & 3);
        right_n = (unsigned char)((head >> 2) & 3);
        right = lts_rule + 1 + left_n;
        if (!fits) {
            lts_rule = right + right_n + (head >> 4);
            continue;
        }
        p = (unsigned char)(lts_pos - 1);
        for (k = 0; k < left_n; ++k, --p) {
            sym = lts_rule[1 + k];
            if (sym != word[p] && !(sym < CLASS_ANY && (word_class[p] & sym)))
                break;
        }
        if (k == left_n) {
            p = next;
            for (k = 0; k < right_n; ++k, ++p) {
                sym = right[k];
                if (sym != word[p] && !(sym < CLASS_ANY && (word_class[p] & sym)))
                    break;
            }
            if (k == right_n) {
                lts_rule = right + right_n;
                for (k = 0; k < (head >> 4); ++k)
                    if (lts_rule[k] & STRESS_PRIMARY)
                        lts_stress = RULE_STRESS | RULE_STRESSED;
                return (unsigned char)(head >> 4);
            }
        }
        lts_rule = right + right_n + (head >> 4);
    }
}
#endif

/* Each letter of the word through the first of its rules that fits; from
 * the first phoneme with the main stress on, the rules for after it. */
static void apply_rules(void)
{
    unsigned char c;
    unsigned char n;
    classify_word();
    lts_stress = RULE_STRESS;
    for (lts_pos = 1; (c = word[lts_pos]) != ' '; ++lts_pos) {
        c = c == '\'' ? 26 : (unsigned char)(c - 'A');
        lts_rule = lts_rules + lts_index[c];
        n = lts_scan();
        push_phonemes(lts_rule, n);
    }
}

static const char *const prefixes[] = {"DE", "RE", "CON", "COM", 0};

/* Whether the word in word[] starts with an unstressed prefix followed by
 * a consonant and more than the prefix's vowel. */
static unsigned char unstressed_prefix(void)
{
    unsigned char k, n;
    const char *p;
    for (k = 0; prefixes[k]; ++k) {
        p = prefixes[k];
        for (n = 0; p[n] && word[n + 1] == (unsigned char)p[n]; ++n)
            ;
        if (!p[n] && word_length > n + 2 && is_consonant(word[n + 1]) && is_vowel(word[n + 2]))
            return 1;
        if (!p[n] && word_length > n + 2 && is_consonant(word[n + 1]) && is_consonant(word[n + 2]) &&
            is_vowel(word[n + 3]))
            return 1;
    }
    return 0;
}

/* Gives the word's first full vowel the main stress, and reduces the
 * other open and mid vowels the rules gave it (AE EH AA AH UH) to schwa,
 * as unstressed syllables are said in English. */
static void stress_word(void)
{
    unsigned int i;
    unsigned int first = 0xFFFF;
    unsigned int stressed = 0xFFFF;
    unsigned char code;
    /* Where the rules placed the main stress, they may have placed it on
     * several syllables (each read in its own context): the first keeps
     * it, right about two times in three, and the others keep a secondary
     * stress, full vowels without the accent. */
    for (i = word_start; i < voice_count; ++i) {
        if (voice_ph[i] & STRESS_PRIMARY) {
            while (++i < voice_count)
                if (voice_ph[i] & STRESS_PRIMARY)
                    voice_ph[i] = (unsigned char)((voice_ph[i] & ~STRESS_PRIMARY) | STRESS_SECONDARY);
            return;
        }
    }
    for (i = word_start; i < voice_count; ++i) {
        code = voice_ph[i] & PHONEME_MASK;
        if (!(ph_flags[code] & PF_VOWEL))
            continue;
        if (first == 0xFFFF)
            first = i;
        if (code != PH_AX && stressed == 0xFFFF)
            stressed = i;
    }
    if (stressed == 0xFFFF)
        stressed = first;
    if (stressed == 0xFFFF)
        return;
    /* after an unstressed prefix (de-, re-, con-, com-) the stress falls
     * on the next vowel: decide, return, control, complete */
    if (unstressed_prefix()) {
        for (i = stressed + 1; i < voice_count; ++i) {
            if (ph_flags[voice_ph[i] & PHONEME_MASK] & PF_VOWEL) {
                stressed = i;
                break;
            }
        }
    }
    /* a schwa the rules gave is the unstressed AH: stressed, it is AH */
    if (voice_ph[stressed] == PH_AX)
        voice_ph[stressed] = PH_AH;
    voice_ph[stressed] |= STRESS_PRIMARY;
}

/* A phrase made only of unstressed words (a function word said alone,
 * "and so on") still carries an accent: its last word takes the stress it
 * would have as a content word, on its first vowel. */
static void accent_phrases(void)
{
    unsigned int i;
    unsigned int last_word = 0;
    unsigned int vowel = 0xFFFF;
    unsigned char stressed = 0;
    unsigned char code;
    for (i = 0; i < voice_count; ++i) {
        code = voice_ph[i] & PHONEME_MASK;
        if (code == PH_PAU) {
            if (voice_mark[i] >= B_COMMA) {
                if (!stressed && vowel != 0xFFFF)
                    voice_ph[vowel] |= STRESS_PRIMARY;
                stressed = 0;
                vowel = 0xFFFF;
            }
            last_word = i + 1;
            continue;
        }
        if (voice_ph[i] & (STRESS_PRIMARY | STRESS_SECONDARY))
            stressed = 1;
        if ((ph_flags[code] & PF_VOWEL) && (vowel == 0xFFFF || vowel < last_word))
            vowel = i;
    }
}

static void spell_word(void)
{
    unsigned char i;
    for (i = 1; i <= word_length; ++i)
        if (is_upper(word[i]))
            say_letter(word[i]);
}

static unsigned char has_vowel_letter(void)
{
    unsigned char i;
    for (i = 1; i <= word_length; ++i)
        if (is_vowel(word[i]) || word[i] == 'Y')
            return 1;
    return 0;
}

static void end_word(void)
{
    word[word_length + 1] = ' ';
    word[word_length + 2] = 0;
    word[word_length + 3] = 0;
    word[word_length + 4] = 0;
}

/* The word in word[] from the dictionary, or else by the rules. */
static void say_base(void)
{
    end_word();
    if (!say_entry(find_word(word + 1, word_length))) {
        word_start = voice_count;
        apply_rules();
        stress_word();
    }
}

/* The -s ending of plurals and possessives after a word's last sound:
 * S after a voiceless one, the vowel and Z after a hissing one, else Z. */
static void push_s_ending(unsigned char last, unsigned char vowel)
{
    if (ph_flags[last] & PF_SIBILANT) {
        push(vowel);
        push(PH_Z);
    } else if (last == PH_P || last == PH_T || last == PH_K || last == PH_F || last == PH_TH) {
        push(PH_S);
    } else {
        push(PH_Z);
    }
}

/* Whether the letters after the apostrophe at word[a] are ending. */
static unsigned char ending_is(unsigned char a, const char *ending)
{
    unsigned char i;
    for (i = 0; ending[i]; ++i)
        if (word[a + 1 + i] != (unsigned char)ending[i])
            return 0;
    return a + i == word_length;
}

/* A contraction or a possessive that the dictionary does not hold (it's,
 * I'm, isn't, we'll, John's): the word before the apostrophe, then the
 * ending's sounds; -'s as the plural is said after the word's last sound
 * (S after a voiceless one, AX Z after a hissing one, else Z). Returns 0
 * for any other word. */
static unsigned char say_contraction(void)
{
    unsigned char a;
    unsigned char last;
    const char *sounds;
    for (a = 2; a < word_length && word[a] != '\''; ++a)
        ;
    if (a >= word_length)
        return 0;
    if (ending_is(a, "T") && word[a - 1] == 'N' && a > 2) {
        word_length = (unsigned char)(a - 2);
        say_base();
        push(PH_AX);
        push(PH_N);
        push(PH_T);
        return 1;
    }
    if (ending_is(a, "S")) sounds = "";
    else if (ending_is(a, "M")) sounds = "M";
    else if (ending_is(a, "RE")) sounds = "R";
    else if (ending_is(a, "LL")) sounds = "L";
    else if (ending_is(a, "VE")) sounds = "V";
    else if (ending_is(a, "D")) sounds = "D";
    else return 0;
    word_length = (unsigned char)(a - 1);
    say_base();
    switch (*sounds) {
    case 'M': push(PH_M); break;
    case 'R': push(PH_R); break;
    case 'L': push(PH_L); break;
    case 'V': push(PH_V); break;
    case 'D': push(PH_D); break;
    default:
        last = voice_ph[voice_count - 1] & PHONEME_MASK;
        push_s_ending(last, PH_AX);
    }
    return 1;
}

/* ---- inflected words ------------------------------------------------ */

/* Whether the word's letters from word[i] on are ending (upper case). */
static unsigned char rest_is(unsigned char i, const char *ending)
{
    while (*ending)
        if (word[i++] != (unsigned char)*ending++)
            return 0;
    return i == word_length + 1;
}

/* A word the dictionary lacks but whose stem it holds (the longest entry
 * that is a prefix of the word: find_entry noted it) before one of the
 * endings -S, -ES, -ED, -ING, -LY, the -D of a stem in E (HOPE-D), or a
 * doubled consonant and -ED or -ING (STOP-PED): the stem's entry, then
 * the ending said after the stem's last sound (JUMPED T, NEEDED AX D,
 * HOPES S, BOXES AX Z). The dictionary holds the words the rules get
 * wrong, and their inflected forms would mostly go wrong too. Stems have
 * four letters at least: shorter entries are mostly function words (NOT,
 * SHE). Returns 0 for any other word. */
static void say_ending(unsigned char ending);

static unsigned char say_inflected(void)
{
    unsigned char i = (unsigned char)(stem_length + 2);   /* the ending */
    unsigned char ending;                                /* 1 -s, 2 -ed, 3 -ing, 4 -ly */
    if (stem_length < 3)
        return 0;
    if (word[i] == word[i - 1] && is_consonant(word[i]) &&
        (rest_is((unsigned char)(i + 1), "ED") || rest_is((unsigned char)(i + 1), "ING")))
        ++i;
    if (rest_is(i, "S") || rest_is(i, "ES"))
        ending = 1;
    else if (rest_is(i, "ED") || (word[i - 1] == 'E' && rest_is(i, "D")))
        ending = 2;
    else if (rest_is(i, "ING"))
        ending = 3;
    else if (rest_is(i, "LY"))
        ending = 4;
    else
        return 0;
    say_entry(stem);
    say_ending(ending);
    return 1;
}

/* The ending (say_inflected) after the sounds said last. */
static void say_ending(unsigned char ending)
{
    unsigned char last = voice_ph[voice_count - 1] & PHONEME_MASK;
    switch (ending) {
    case 1:
        push_s_ending(last, PH_AX);
        break;
    case 2:
        if (last == PH_T || last == PH_D)
            push(PH_AX);
        push((ph_flags[last] & PF_VOICED) || last == PH_T ? PH_D : PH_T);
        break;
    case 3:
        push(PH_IH);
        push(PH_NG);
        break;
    default:
        if (last != PH_L)            /* GENERAL-LY has one L */
            push(PH_L);
        push(PH_IY);
        break;
    }
}

/* A word the dictionary lacks whose stem changed its spelling before the
 * ending: the E left out before -ING (MAKING, MAKE), the Y written I
 * before -ES and -ED (FAMILIES, STUDIED). The stem (four
 * letters at least) is looked up in place of the ending's first letters;
 * returns 0 when the dictionary lacks it too. (-ILY goes to the rules:
 * the Y of READY, EASY is a schwa in READILY, EASILY.) */
static unsigned char say_respelled(void)
{
    unsigned char at = (unsigned char)(word_length - 2);   /* the ending's I */
    unsigned char ending;
    const unsigned char *entry;
    if (word_length < 6 || word[at] != 'I')
        return 0;
    if (rest_is((unsigned char)(at + 1), "NG"))
        ending = 3;
    else if (rest_is((unsigned char)(at + 1), "ES"))
        ending = 1;
    else if (rest_is((unsigned char)(at + 1), "ED"))
        ending = 2;
    else
        return 0;
    word[at] = ending == 3 ? 'E' : 'Y';
    entry = find_word(word + 1, at);
    word[at] = 'I';
    if (!entry)
        return 0;
    say_entry(entry);
    say_ending(ending);
    return 1;
}

static void say_rules(void)
{
    end_word();
    if (!say_entry(find_word(word + 1, word_length)) && !say_contraction() && !say_inflected() &&
        !say_respelled()) {
        word_start = voice_count;
        apply_rules();
        stress_word();
    }
    boundary(B_WORD);
}

static void say_word(void)
{
    end_word();
    if (voice_set.letter_mode || !has_vowel_letter()) {
        spell_word();
        return;
    }
    if (word_length == 1 && !find_word(word + 1, 1)) {
        say_letter(word[1]);
        return;
    }
    say_rules();
}

/* ---- numbers -------------------------------------------------------- */

static const char *const small_numbers[20] = {
    "ZERO", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE",
    "TEN", "ELEVEN", "TWELVE", "THIRTEEN", "FOURTEEN", "FIFTEEN", "SIXTEEN",
    "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
static const char *const tens_words[10] = {
    "", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
static const char *const scale_words[4] = {"", "THOUSAND", "MILLION", "BILLION"};

static unsigned char digits[16];
static unsigned char digit_count;
static unsigned char grouped;        /* written with thousands separators */

static void say_two_digits(unsigned char n)
{
    if (n < 20) {
        say(small_numbers[n]);
        return;
    }
    say(tens_words[n / 10]);
    if (n % 10)
        say(small_numbers[n % 10]);
}

/* Says 0-999 given as three digit values; nothing for 0. */
static void say_group(unsigned char h, unsigned char t, unsigned char u)
{
    if (h) {
        say(small_numbers[h]);
        say("HUNDRED");
    }
    if (t || u)
        say_two_digits((unsigned char)(t * 10 + u));
}

static void say_digits_one_by_one(void)
{
    unsigned char i;
    for (i = 0; i < digit_count; ++i)
        say(small_numbers[digits[i]]);
}

static void say_integer(void)
{
    unsigned char i;
    unsigned char groups;
    unsigned char lead;
    unsigned char g[3];
    unsigned char n;
    unsigned char any = 0;

    if (digit_count > 12 || (digit_count > 1 && digits[0] == 0)) {
        say_digits_one_by_one();
        return;
    }
    if (digit_count == 4 && !grouped && (digits[2] || digits[3]) &&
        ((digits[0] == 1 && digits[1] != 0) || (digits[0] == 2 && (digits[1] || digits[2])))) {
        /* 1100-1999 and 2010-2099 read as years: nineteen eighty-four,
         * nineteen oh five, twenty nineteen (2001-2009: two thousand one) */
        say_two_digits((unsigned char)(digits[0] * 10 + digits[1]));
        if (digits[2] == 0) {
            push(PH_OW | STRESS_PRIMARY);
            boundary(B_WORD);
            say(small_numbers[digits[3]]);
        } else {
            say_two_digits((unsigned char)(digits[2] * 10 + digits[3]));
        }
        return;
    }
    groups = (unsigned char)((digit_count + 2) / 3);
    lead = (unsigned char)(digit_count - (groups - 1) * 3);
    i = 0;
    while (groups) {
        g[0] = g[1] = g[2] = 0;
        n = groups == (unsigned char)((digit_count + 2) / 3) ? lead : 3;
        while (n) {
            g[0] = g[1];
            g[1] = g[2];
            g[2] = digits[i++];
            --n;
        }
        --groups;
        if (g[0] || g[1] || g[2]) {
            say_group(g[0], g[1], g[2]);
            if (groups)
                say(scale_words[groups]);
            any = 1;
        }
    }
    if (!any)
        say("ZERO");
}

/* Turns the last number word just said into its ordinal. */
static void make_ordinal(void)
{
    unsigned int end;
    unsigned char last;
    if (voice_count < 2)
        return;
    end = voice_count - 1;                 /* the word's closing pause */
    last = voice_ph[end - 1] & PHONEME_MASK;
    voice_count = end;
    if (last == PH_N && voice_count >= 3 && (voice_ph[voice_count - 2] & PHONEME_MASK) == PH_AH) {
        voice_count -= 3;                  /* one -> first */
        say("FIRST");
        return;
    }
    if (last == PH_UW) {
        voice_count -= 2;                  /* two -> second */
        say("SECOND");
        return;
    }
    if (last == PH_IY && (voice_ph[voice_count - 2] & PHONEME_MASK) == PH_R) {
        voice_count -= 3;                  /* three -> third */
        say("THIRD");
        return;
    }
    if (last == PH_V) {
        voice_ph[voice_count - 1] = PH_F;  /* five, twelve -> fifth, twelfth */
        if ((voice_ph[voice_count - 2] & PHONEME_MASK) == PH_AY)
            voice_ph[voice_count - 2] = PH_IH | STRESS_PRIMARY;
    } else if (last == PH_IY) {
        push(PH_AX);                       /* twenty -> twentieth */
    } else if (last == PH_T && (voice_ph[voice_count - 2] & PHONEME_MASK) == PH_EY) {
        voice_count -= 1;                  /* eight -> eighth keeps its t */
        push(PH_T);
    } else if (last == PH_N && (voice_ph[voice_count - 2] & PHONEME_MASK) == PH_AY) {
        /* nine -> ninth */
    }
    push(PH_TH);
    boundary(B_WORD);
}

/* Reads the digits of a number starting at line[i] into digits[]; returns
 * the index after them. */
static unsigned char read_integer(unsigned char i)
{
    digit_count = 0;
    grouped = 0;
    for (;;) {
        if (is_digit(line[i])) {
            if (digit_count < sizeof digits)
                digits[digit_count++] = (unsigned char)(line[i] - '0');
            else
                break;
            ++i;
            continue;
        }
        /* thousands separators: a comma followed by exactly three digits */
        if (line[i] == ',' && is_digit(line[i + 1]) && is_digit(line[i + 2]) &&
            is_digit(line[i + 3]) && !is_digit(line[i + 4]) && digit_count) {
            grouped = 1;
            ++i;
            continue;
        }
        break;
    }
    return i;
}

static unsigned char two_digits_at(unsigned char i)
{
    return is_digit(line[i]) && is_digit(line[i + 1]) && !is_digit(line[i + 2]);
}

/* How many digits stand at line[i] (up to 5). */
static unsigned char digit_run(unsigned char i)
{
    unsigned char n = 0;
    while (n < 5 && is_digit(line[i + n]))
        ++n;
    return n;
}

static unsigned char number_is_one(void)
{
    return digit_count == 1 && digits[0] == 1;
}

/* Reopens the word just said (drops its closing pause). */
static unsigned char reopen(void)
{
    if (voice_count == 0 || (voice_ph[voice_count - 1] & PHONEME_MASK) != PH_PAU)
        return 0;
    --voice_count;
    return voice_count ? (unsigned char)(voice_ph[voice_count - 1] & PHONEME_MASK) : PH_PAU;
}

/* Turns the number word just said into its plural: the 1990s, the
 * eighties, in twos. */
static void make_plural(void)
{
    push_s_ending(reopen(), PH_IH);
    boundary(B_WORD);
}

/* Where the word w (upper case) follows line[i] after spaces, the index
 * after it; else 0. */
static unsigned char word_follows(unsigned char i, const char *w)
{
    while (line[i] == ' ')
        ++i;
    while (*w) {
        if (upper(line[i]) != (unsigned char)*w)
            return 0;
        ++i;
        ++w;
    }
    return is_letter(line[i]) ? 0 : i;
}

static unsigned char capital_follows(unsigned char i)
{
    while (line[i] == ' ')
        ++i;
    return is_upper(line[i]);
}

static const char *const scale_after[3] = {"THOUSAND", "MILLION", "BILLION"};

/* A sum of money from line[i]: $4.99 four dollars ninety-nine, $1 one
 * dollar, $0.50 fifty cents, $2 million two million dollars. unit holds
 * the singular and plural of the unit and of its hundredth. */
static unsigned char say_money(unsigned char i, const char *const *unit)
{
    unsigned char j;
    unsigned char one;
    unsigned char cents = 0;
    unsigned char whole = 0;
    i = read_integer(i);
    for (j = 0; j < digit_count; ++j)
        whole |= digits[j];
    one = number_is_one();
    if (line[i] == '.' && two_digits_at((unsigned char)(i + 1))) {
        cents = (unsigned char)((line[i + 1] - '0') * 10 + line[i + 2] - '0');
        i += 3;
        if (whole || !cents) {
            say_integer();
            say(unit[one ? 0 : 1]);
        }
        if (cents) {
            say_two_digits(cents);
            if (!whole)
                say(unit[cents == 1 ? 2 : 3]);
        }
        return i;
    }
    say_integer();
    if (line[i] == '.' && is_digit(line[i + 1])) {
        say("POINT");
        for (++i; is_digit(line[i]); ++i)
            say(small_numbers[line[i] - '0']);
        one = 0;
    }
    for (j = 0; j < 3; ++j) {
        if (word_follows(i, scale_after[j])) {
            i = word_follows(i, scale_after[j]);
            say(scale_after[j]);
            one = 0;
            break;
        }
    }
    say(unit[one ? 0 : 1]);
    return i;
}

static const char *const dollars[4] = {"DOLLAR", "DOLLARS", "CENT", "CENTS"};
static const char *const euros[4] = {"EURO", "EUROS", "CENT", "CENTS"};
static const char *const pounds[4] = {"POUND", "POUNDS", "PENNY", "PENCE"};
static const char *const yen[4] = {"YEN", "YEN", "SEN", "SEN"};

/* Reads a number starting at line[i]; returns the index after it. */
static unsigned char read_number(unsigned char i)
{
    unsigned char j;
    unsigned char minutes;
    i = read_integer(i);
    /* times: 9:30 nine thirty, 9:05 nine oh five, 9:00 nine o'clock */
    if (line[i] == ':' && digit_count <= 2 && two_digits_at((unsigned char)(i + 1))) {
        say_integer();
        minutes = (unsigned char)((line[i + 1] - '0') * 10 + line[i + 2] - '0');
        if (minutes == 0) {
            say("O'CLOCK");
        } else {
            if (minutes < 10)
                say("OH");
            say_two_digits(minutes);
        }
        return (unsigned char)(i + 3);
    }
    /* telephone numbers (555-0123, 800-555-0123) and the three-digit
     * service numbers (911) go digit by digit; ranges (1990-1995, 100-200)
     * do not */
    if ((digit_count == 3 && !grouped && line[i] == '-' &&
         (digit_run((unsigned char)(i + 1)) == 4 ||
          (digit_run((unsigned char)(i + 1)) == 3 && line[i + 4] == '-' &&
           digit_run((unsigned char)(i + 5)) == 4))) ||
        (digit_count == 3 && !grouped && digits[0] && digits[1] == 1 && digits[2] == 1 &&
         line[i] != '.' && !is_letter(line[i]))) {
        for (;;) {
            say_digits_one_by_one();
            if (line[i] != '-' || !is_digit(line[i + 1]))
                return i;
            i = read_integer((unsigned char)(i + 1));
        }
    }
    say_integer();
    if (line[i] == '.' && is_digit(line[i + 1])) {
        say("POINT");
        ++i;
        while (is_digit(line[i])) {
            say(small_numbers[line[i] - '0']);
            ++i;
        }
        return i;
    }
    j = i;
    if (line[j] == '\'' && upper(line[j + 1]) == 'S' && !is_letter(line[j + 2]))
        ++j;
    if (upper(line[j]) == 'S' && !is_letter(line[j + 1])) {
        make_plural();
        return (unsigned char)(j + 1);
    }
    j = i;
    if (is_letter(line[j]) && is_letter(line[j + 1]) && !is_letter(line[j + 2])) {
        unsigned char a = upper(line[j]);
        unsigned char b = upper(line[j + 1]);
        if ((a == 'S' && b == 'T') || (a == 'N' && b == 'D') || (a == 'R' && b == 'D') ||
            (a == 'T' && b == 'H')) {
            make_ordinal();
            return (unsigned char)(j + 2);
        }
    }
    return i;
}

/* ---- words that need their context ---------------------------------- */

/* Value of a Roman numeral of I, V and X (2-39), or 0 when the word is
 * none. */
static unsigned char roman_value(void)
{
    unsigned char i;
    unsigned char v, next;
    unsigned char total = 0;
    for (i = 1; i <= word_length; ++i) {
        switch (word[i]) {
        case 'I': v = 1; break;
        case 'V': v = 5; break;
        case 'X': v = 10; break;
        default: return 0;
        }
        switch (word[i + 1]) {
        case 'I': next = 1; break;
        case 'V': next = 5; break;
        case 'X': next = 10; break;
        default: next = 0; break;
        }
        if (next > v)
            total -= v;
        else
            total += v;
    }
    return (unsigned char)total;
}

/* Says n (1-99) as a cardinal. */
static void say_small(unsigned char n)
{
    digit_count = 0;
    grouped = 0;
    if (n >= 10)
        digits[digit_count++] = (unsigned char)(n / 10);
    digits[digit_count++] = (unsigned char)(n % 10);
    say_integer();
}

/* Whether an upper-case word can be read as a word (NASA, NATO, UNESCO)
 * rather than spelt (FBI, USA, HTML): four letters or more, a vowel, and
 * consonant runs English allows: at most two at either end and three
 * inside, a first pair that begins words (BL, ST, TR ...). */
static const char onsets[] = "BLBRCHCLCRDRFLFRGLGRPHPLPRSCSHSKSLSMSNSPSTSWTHTRTW";

static unsigned char consonant_letter(unsigned char c)
{
    return is_upper(c) && !is_vowel(c) && c != 'Y';
}

static unsigned char readable(void)
{
    unsigned char i, run, k;
    unsigned char vowel = 0;
    if (word_length < 4)
        return 0;
    run = 0;
    for (i = 1; i <= word_length; ++i) {
        if (consonant_letter(word[i])) {
            if (++run > 3)
                return 0;
            if (run == 2 && i == 2) {
                for (k = 0; onsets[k]; k += 2)
                    if (onsets[k] == word[1] && onsets[k + 1] == word[2])
                        break;
                if (!onsets[k])
                    return 0;
            }
            if (run == 3 && i == 3)
                return 0;
        } else {
            run = 0;
            vowel = 1;
        }
    }
    return vowel && run <= 2;
}

/* Previous word: its first letter was a capital (previous_name), one
 * that did not just start a sentence (previous_capital); it counts things
 * (World War II, Chapter IV). */
static unsigned char previous_name;
static unsigned char previous_capital;
static unsigned char previous_counts;
static unsigned char sentence_start;
static unsigned char line_has_lower;

static const char *const counting_words[] = {
    "WAR", "CHAPTER", "PART", "VOLUME", "BOOK", "ACT", "PHASE", "TYPE", "CLASS", "LEVEL", 0};

static unsigned char is_word(const char *w)
{
    unsigned char i = 1;
    while (*w) {
        if (word[i] != (unsigned char)*w)
            return 0;
        ++i;
        ++w;
    }
    return i == word_length + 1;
}

/* A word made of letters and full stops (U.S., e.g., a.m.) from line[i],
 * one letter already in word[]: its letters spelt, or read when it is e.g.
 * or i.e.; returns the index after the last stop. */
static unsigned char say_dotted(unsigned char i)
{
    while (line[i] == '.' && is_letter(line[i + 1]) && !is_letter(line[i + 2]) &&
           word_length < WORD_MAX) {
        word[++word_length] = upper(line[i + 1]);
        i += 2;
    }
    if (line[i] == '.')
        ++i;
    end_word();
    if (is_word("EG")) {
        say("FOR");
        say("EXAMPLE");
    } else if (is_word("IE")) {
        say("THAT");
        say("IS");
    } else {
        spell_word();
    }
    return i;
}

/* An abbreviation before its full stop at line[i], said; returns 0 when
 * the word is none. */
static unsigned char say_abbreviation(unsigned char i)
{
    const unsigned char *entry;
    if (is_word("ST")) {
        say(previous_capital || !capital_follows((unsigned char)(i + 1)) ? "STREET" : "SAINT");
        return 1;
    }
    if (is_word("DR")) {
        say(previous_capital ? "DRIVE" : "DOCTOR");
        return 1;
    }
    if (is_word("NO")) {
        while (line[++i] == ' ')
            ;
        if (!is_digit(line[i]))
            return 0;
    }
    word[word_length + 1] = 0;
    find_key = word + 1;
    find_length = word_length;
    entry = find_entry(dict_abbreviations, abbreviation_index);
    if (!entry)
        return 0;
    say_entry(entry);
    boundary(B_WORD);
    return 1;
}

/* Says the word just gathered from line[start..i); returns the index to
 * go on from. */
static unsigned char say_gathered(unsigned char start, unsigned char i)
{
    unsigned char all_caps = word_length >= 2;
    unsigned char k, value;
    for (k = 1; k <= word_length; ++k)
        if (is_lower(line[start + k - 1]))
            all_caps = 0;
    if (!voice_set.letter_mode) {
        if (word_length == 1 && line[i] == '.' && is_letter(line[i + 1]) && line[i + 2] == '.')
            return say_dotted(i);
        if (line[i] == '.' && say_abbreviation(i))
            return (unsigned char)(i + 1);
        if (is_digit(line[i])) {
            /* the currency words the text's symbols became, before their
             * number: euros5 is five euros */
            if (is_word("EUROS"))
                return say_money(i, euros);
            if (is_word("POUNDS"))
                return say_money(i, pounds);
            if (is_word("YEN"))
                return say_money(i, yen);
        }
        if (all_caps && previous_name && (value = roman_value()) != 0) {
            /* Henry VIII is Henry the eighth; World War II, war two */
            if (previous_counts) {
                say_small(value);
            } else {
                say("THE");
                say_small(value);
                make_ordinal();
            }
            return i;
        }
        if (all_caps && line_has_lower && has_vowel_letter() && !readable() &&
            !find_word(word + 1, word_length)) {
            spell_word();
            return i;
        }
    }
    say_word();
    return i;
}

/* ---- symbols -------------------------------------------------------- */

/* Symbol, its level (1: read when some are read, 2: only when all are),
 * and up to two words. */
struct symbol_name {
    unsigned char symbol;
    unsigned char level;
    const char *first;
    const char *second;
};

static const struct symbol_name symbols[] = {
    {'$', 1, "DOLLAR", 0},       {'%', 1, "PERCENT", 0},      {'&', 1, "AND", 0},
    {'@', 1, "AT", 0},           {'#', 1, "NUMBER", 0},       {'+', 1, "PLUS", 0},
    {'=', 1, "EQUALS", 0},       {'*', 2, "STAR", 0},         {'/', 2, "SLASH", 0},
    {'<', 2, "LESS", 0},         {'>', 2, "GREATER", 0},      {'^', 2, "CARET", 0},
    {'~', 2, "TILDE", 0},        {'|', 2, "BAR", 0},          {'\\', 2, "BACKSLASH", 0},
    {'_', 2, "UNDERSCORE", 0},   {'`', 2, "GRAVE", 0},        {'(', 2, "OPEN", "PAREN"},
    {')', 2, "CLOSE", "PAREN"},  {'[', 2, "OPEN", "BRACKET"}, {']', 2, "CLOSE", "BRACKET"},
    {'{', 2, "OPEN", "BRACE"},   {'}', 2, "CLOSE", "BRACE"},  {'"', 2, "QUOTE", 0},
    {'\'', 2, "APOSTROPHE", 0},  {'-', 2, "DASH", 0},         {'.', 2, "PERIOD", 0},
    {',', 2, "COMMA", 0},        {'?', 2, "QUESTION", "MARK"},
    {'!', 2, "EXCLAMATION", "MARK"}, {';', 2, "SEMICOLON", 0}, {':', 2, "COLON", 0},
};

static void say_symbol(unsigned char c)
{
    unsigned char i;
    for (i = 0; i < sizeof symbols / sizeof symbols[0]; ++i) {
        if (symbols[i].symbol != c)
            continue;
        if (symbols[i].level > voice_set.punctuation)
            return;
        say(symbols[i].first);
        if (symbols[i].second)
            say(symbols[i].second);
        return;
    }
}

static unsigned char pause_kind(unsigned char c)
{
    switch (c) {
    case ',': case ';': case ':': return B_COMMA;
    case '.': return B_PERIOD;
    case '?': return B_QUESTION;
    case '!': return B_EXCLAIM;
    default: return 0;
    }
}

/* ---- the line ------------------------------------------------------- */

/* Copies the text, keeping at most repeat_filter characters of any run of
 * one character (0 keeps them all), control characters turned into
 * spaces. */
static void filter_line(const unsigned char *text, unsigned char length)
{
    unsigned char i;
    unsigned char c;
    unsigned char run = 0;
    unsigned char previous = 0;
    unsigned char limit = voice_set.repeat_filter ? voice_set.repeat_filter : 255;
    line_length = 0;
    for (i = 0; i < length; ++i) {
        c = (unsigned char)(text[i] & 0x7F);
        if (c < ' ')
            c = ' ';
        run = c == previous ? (unsigned char)(run + 1) : 1;
        previous = c;
        if (run > limit || line_length >= 250)
            continue;
        line[line_length++] = c;
    }
    line[line_length] = 0;
    line[line_length + 1] = 0;
    line[line_length + 2] = 0;
}

void voice_text(const unsigned char *text, unsigned char length)
{
    unsigned char i = 0;
    unsigned char c;
    unsigned char kind;
    unsigned char start;
    unsigned char capital;

    filter_line(text, length);
    voice_count = 0;
    previous_name = 0;
    previous_capital = 0;
    previous_counts = 0;
    sentence_start = 1;
    line_has_lower = 0;
    for (i = 0; i < line_length; ++i)
        if (is_lower(line[i]))
            line_has_lower = 1;
    i = 0;
    while (i < line_length) {
        c = line[i];
        if (is_letter(c)) {
            start = i;
            word_length = 0;
            word[0] = ' ';
            while (is_letter(line[i]) || (line[i] == '\'' && is_letter(line[i + 1]) && word_length)) {
                if (word_length < WORD_MAX)
                    word[++word_length] = upper(line[i]);
                ++i;
            }
            end_word();
            capital = is_upper(line[start]) && !sentence_start;
            kind = 0;
            for (c = 0; counting_words[c]; ++c)
                if (is_word(counting_words[c]))
                    kind = 1;
            i = say_gathered(start, i);
            previous_name = is_upper(line[start]);
            previous_capital = capital;
            previous_counts = kind;
            sentence_start = 0;
            continue;
        }
        if (c != ' ')
            previous_name = previous_capital = 0;
        if (is_digit(c)) {
            sentence_start = 0;
            if (voice_set.letter_mode) {
                say(small_numbers[c - '0']);
                ++i;
                continue;
            }
            i = read_number(i);
            continue;
        }
        if (c == '-' && is_digit(line[i + 1]) && !voice_set.letter_mode &&
            (i == 0 || !is_letter(line[i - 1])) && (i == 0 || !is_digit(line[i - 1]))) {
            say("MINUS");
            ++i;
            continue;
        }
        if (c == '$' && is_digit(line[i + 1]) && voice_set.punctuation && !voice_set.letter_mode) {
            /* $5 is read five dollars */
            i = say_money((unsigned char)(i + 1), dollars);
            continue;
        }
        if (c == '%' && voice_set.punctuation && i > 0 && is_digit(line[i - 1])) {
            say("PERCENT");
            ++i;
            continue;
        }
        if (c != ' ') {
            say_symbol(c);
            kind = pause_kind(c);
            /* a full stop between letters or digits is no sentence end */
            if (kind == B_PERIOD && is_letter(line[i + 1]))
                kind = B_WORD;
            if (kind >= B_PERIOD)
                sentence_start = 1;
            if (kind)
                boundary(kind);
            else
                boundary(B_WORD);
        }
        ++i;
    }
    boundary(B_PERIOD);
    accent_phrases();
}
