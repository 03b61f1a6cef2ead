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
static unsigned char word[WORD_MAX + 8];   /* ' ' letters ' ', zeros */
static unsigned char word_length;
static unsigned int word_start;

static unsigned char is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
static unsigned char is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
static unsigned char is_letter(unsigned char c) { return is_upper(c) || is_lower(c); }
static unsigned char is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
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

/* Looks key (upper case, NUL-terminated) up in a packed table; returns the
 * entry's phoneme count byte or 0. */
static const unsigned char *find_entry(const unsigned char *table, const unsigned int *index,
                                       const unsigned char *key, unsigned char length)
{
    const unsigned char *p;
    const unsigned char *end;
    unsigned char i;
    unsigned char c;
    if (!is_upper(key[0]))
        return 0;
    p = table + index[key[0] - 'A'];
    end = table + index[key[0] - 'A' + 1];
    while (p < end) {
        i = 0;
        for (;;) {
            c = p[i];
            if ((c & 0x7F) != (i < length ? key[i] : 0))
                break;
            ++i;
            if (c & 0x80) {
                if (i == length)
                    return p + i;
                break;
            }
        }
        while (!(*p & 0x80))
            ++p;
        ++p;
        p += *p + 1;
    }
    return 0;
}

static unsigned char say_entry(const unsigned char *entry)
{
    if (!entry)
        return 0;
    push_phonemes(entry + 1, entry[0]);
    return 1;
}

/* Says a word of the dictionary given by its spelling. */
static void say(const char *key)
{
    unsigned char n = 0;
    while (key[n])
        ++n;
    say_entry(find_entry(dict_words, dict_index, (const unsigned char *)key, n));
    boundary(B_WORD);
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

static unsigned char is_voiced_consonant(unsigned char c)
{
    return c == 'B' || c == 'D' || c == 'V' || c == 'G' || c == 'J' || c == 'L' ||
           c == 'M' || c == 'N' || c == 'R' || c == 'W' || c == 'Z';
}

static unsigned char is_front_vowel(unsigned char c)
{
    return c == 'E' || c == 'I' || c == 'Y';
}

static unsigned char is_sibilant(unsigned char c)
{
    return c == 'S' || c == 'C' || c == 'G' || c == 'Z' || c == 'X' || c == 'J';
}

static unsigned char is_long_u_consonant(unsigned char c)
{
    return c == 'T' || c == 'S' || c == 'R' || c == 'D' || c == 'L' || c == 'Z' ||
           c == 'N' || c == 'J';
}

/* Matches a right context at word position p; returns 1 on success. */
static unsigned char match_right(const unsigned char *ctx, unsigned char n, unsigned char p)
{
    unsigned char c;
    unsigned char w;
    while (n--) {
        c = *ctx++;
        w = word[p];
        switch (c) {
        case '#':
            if (!is_vowel(w))
                return 0;
            while (is_vowel(word[p]))
                ++p;
            break;
        case '*':
            if (!is_consonant(w))
                return 0;
            while (is_consonant(word[p]))
                ++p;
            break;
        case ':':
            while (is_consonant(word[p]))
                ++p;
            break;
        case '^':
            if (!is_consonant(w))
                return 0;
            ++p;
            break;
        case '.':
            if (!is_voiced_consonant(w))
                return 0;
            ++p;
            break;
        case '+':
            if (!is_front_vowel(w))
                return 0;
            ++p;
            break;
        case '&':
            if ((w == 'C' || w == 'S') && word[p + 1] == 'H')
                p += 2;
            else if (is_sibilant(w))
                ++p;
            else
                return 0;
            break;
        case '@':
            if ((w == 'T' || w == 'C' || w == 'S') && word[p + 1] == 'H')
                p += 2;
            else if (is_long_u_consonant(w))
                ++p;
            else
                return 0;
            break;
        case '%':
            /* A suffix that ends the word: E, ER, ES, ED, ELY, ING. */
            if (w == 'E') {
                ++p;
                if (word[p] == 'L' && word[p + 1] == 'Y')
                    p += 2;
                else if (word[p] == 'R' || word[p] == 'S' || word[p] == 'D')
                    ++p;
            } else if (w == 'I' && word[p + 1] == 'N' && word[p + 2] == 'G') {
                p += 3;
            } else {
                return 0;
            }
            if (is_upper(word[p]))
                return 0;
            break;
        default:
            if (w != c)
                return 0;
            ++p;
            break;
        }
    }
    return 1;
}

/* Matches a left context (stored nearest letter first) leftwards from
 * word position p, the letter just before the match. */
static unsigned char match_left(const unsigned char *ctx, unsigned char n, unsigned char p)
{
    unsigned char c;
    unsigned char w;
    while (n--) {
        c = *ctx++;
        w = word[p];
        switch (c) {
        case '#':
            if (!is_vowel(w))
                return 0;
            while (p > 0 && is_vowel(word[p]))
                --p;
            break;
        case '*':
            if (!is_consonant(w))
                return 0;
            while (p > 0 && is_consonant(word[p]))
                --p;
            break;
        case ':':
            while (p > 0 && is_consonant(word[p]))
                --p;
            break;
        case '^':
            if (!is_consonant(w))
                return 0;
            --p;
            break;
        case '.':
            if (!is_voiced_consonant(w))
                return 0;
            --p;
            break;
        case '+':
            if (!is_front_vowel(w))
                return 0;
            --p;
            break;
        case '&':
            if (w == 'H' && (word[p - 1] == 'C' || word[p - 1] == 'S'))
                p -= 2;
            else if (is_sibilant(w))
                --p;
            else
                return 0;
            break;
        case '@':
            if (w == 'H' && (word[p - 1] == 'T' || word[p - 1] == 'C' || word[p - 1] == 'S'))
                p -= 2;
            else if (is_long_u_consonant(w))
                --p;
            else
                return 0;
            break;
        default:
            if (w != c)
                return 0;
            if (p == 0)
                return n == 0;
            --p;
            break;
        }
    }
    return 1;
}

static void apply_rules(void)
{
    unsigned char pos = 1;
    unsigned char c;
    unsigned char slot;
    const unsigned char *rule;
    const unsigned char *end;
    const unsigned char *left;
    const unsigned char *match;
    const unsigned char *right;
    const unsigned char *phones;
    unsigned char left_n, match_n, right_n, i;

    while (word[pos] != ' ') {
        c = word[pos];
        slot = c == '\'' ? 26 : (unsigned char)(c - 'A');
        rule = lts_rules + lts_index[slot];
        end = lts_rules + lts_index[slot + 1];
        match_n = 0;
        while (rule < end) {
            left_n = rule[0];
            left = rule + 1;
            match_n = left[left_n];
            match = left + left_n + 1;
            right_n = match[match_n];
            right = match + match_n + 1;
            phones = right + right_n;
            rule = phones + 1 + phones[0];
            for (i = 0; i < match_n; ++i)
                if (word[pos + i] != match[i])
                    break;
            if (i == match_n && match_right(right, right_n, (unsigned char)(pos + match_n)) &&
                match_left(left, left_n, (unsigned char)(pos - 1))) {
                push_phonemes(phones + 1, phones[0]);
                break;
            }
            match_n = 0;
        }
        pos += match_n ? match_n : 1;
    }
}

/* Gives the word's first full vowel the main stress. */
static void stress_word(void)
{
    unsigned int i;
    unsigned int first = 0xFFFF;
    unsigned char code;
    for (i = word_start; i < voice_count; ++i) {
        code = voice_ph[i] & PHONEME_MASK;
        if (!(ph_flags[code] & PF_VOWEL))
            continue;
        if (first == 0xFFFF)
            first = i;
        if (code != PH_AX) {
            voice_ph[i] |= STRESS_PRIMARY;
            return;
        }
    }
    if (first != 0xFFFF)
        voice_ph[first] |= STRESS_PRIMARY;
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

static void say_word(void)
{
    word[word_length + 1] = ' ';
    word[word_length + 2] = 0;
    word[word_length + 3] = 0;
    word[word_length + 4] = 0;
    if (voice_set.letter_mode || !has_vowel_letter()) {
        spell_word();
        return;
    }
    if (say_entry(find_entry(dict_words, dict_index, word + 1, word_length))) {
        boundary(B_WORD);
        return;
    }
    if (word_length == 1) {
        say_letter(word[1]);
        return;
    }
    word_start = voice_count;
    apply_rules();
    stress_word();
    boundary(B_WORD);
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
    if (digit_count == 4 && !grouped && digits[0] == 1 && digits[1] != 0 && (digits[2] || digits[3])) {
        /* 1100-1999 read as years: nineteen eighty-four, nineteen oh five */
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

/* Reads a number starting at line[i]; returns the index after it. */
static unsigned char read_number(unsigned char i)
{
    unsigned char j;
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
        if (line[i] == ',' && i + 3 < line_length + 1 && is_digit(line[i + 1]) &&
            is_digit(line[i + 2]) && is_digit(line[i + 3]) && !is_digit(line[i + 4])) {
            grouped = 1;
            ++i;
            continue;
        }
        break;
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
    const unsigned char *entry;

    filter_line(text, length);
    voice_count = 0;
    while (i < line_length) {
        c = line[i];
        if (is_letter(c)) {
            word_length = 0;
            word[0] = ' ';
            while (is_letter(line[i]) || (line[i] == '\'' && is_letter(line[i + 1]) && word_length)) {
                if (word_length < WORD_MAX)
                    word[++word_length] = upper(line[i]);
                ++i;
            }
            if (line[i] == '.' && !voice_set.letter_mode) {
                word[word_length + 1] = 0;
                entry = find_entry(dict_abbreviations, abbreviation_index, word + 1, word_length);
                if (entry) {
                    say_entry(entry);
                    boundary(B_WORD);
                    ++i;
                    continue;
                }
            }
            say_word();
            continue;
        }
        if (is_digit(c)) {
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
            i = read_number((unsigned char)(i + 1));
            say("DOLLARS");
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
