/* Phonemes to chip frames: durations, intonation, frame sequencing and the
 * frame bit stream.
 *
 * Durations follow Klatt's rules in a reduced form: every phoneme has an
 * inherent and a minimum duration, and a percentage shortens or lengthens
 * the part above the minimum by stress, position in the word and phrase,
 * and the following consonant. Frames last 25 ms; the rounding error is
 * carried from one phoneme to the next.
 *
 * Pitch runs on a scale of quarter tones: a declining line over each
 * sentence, a raised accent on stressed vowels, and at the end of every
 * phrase a fall (full stop, exclamation), a rise (question) or a slight
 * continuation rise (comma). After F the pitch stays level.
 *
 * Each phoneme becomes frames of its spectral targets; stops are closure
 * silence and a burst, voiceless ones with aspiration shaped by the next
 * vowel, voiced ones with a weak burst (none for b) and a voiced release;
 * a voiceless one that ends a word before a nasal, liquid or glide inside
 * a phrase is held unreleased.
 * At a phrase's end a consonant fades out over a few frames of its own.
 * The chip's own interpolation makes every transition. Unchanged spectra
 * are sent as repeat frames.
 */
#include "voice.h"
#include "voice_data.h"

#ifndef __CC65__
/* The 6502 program keeps its own defaults and settings block. */
void voice_defaults(void)
{
    voice_set.pitch = 24;
    voice_set.fixed_pitch = 0;
    voice_set.volume = DEFAULT_VOLUME;
    voice_set.word_delay = 0;
    voice_set.repeat_filter = 99;
    voice_set.compressed = 0;
    voice_set.letter_mode = 0;
    voice_set.punctuation = 1;
}
#endif

unsigned int voice_stream_length;

static unsigned char frames[VOICE_MAX_PHONEMES];

/* ---- durations ------------------------------------------------------ */

/* The phoneme at i (a pause past the end) and its flags. The scans over
 * the phonemes use the macros, as a call costs the 6502 more than the work;
 * the rest calls the functions, which take less room. */
#define CODE_AT(i) ((i) < voice_count ? (unsigned char)(voice_ph[i] & PHONEME_MASK) : PH_PAU)
#define FLAGS_AT(i) (ph_flags[CODE_AT(i)])

static unsigned char code_at(unsigned int i)
{
    return CODE_AT(i);
}

static unsigned char flags_at(unsigned int i)
{
    return FLAGS_AT(i);
}

static unsigned char phrase_end_after(unsigned int i)
{
    /* 1 when no vowel stands between phoneme i and the next phrase pause */
    for (++i; i < voice_count; ++i) {
        if (CODE_AT(i) == PH_PAU && voice_mark[i] >= B_COMMA)
            return 1;
        if (FLAGS_AT(i) & PF_VOWEL)
            return 0;
    }
    return 1;
}

static unsigned char word_end_after(unsigned int i)
{
    /* 1 when no vowel stands between phoneme i and the end of its word */
    for (++i; i < voice_count; ++i) {
        if (CODE_AT(i) == PH_PAU)
            return 1;
        if (FLAGS_AT(i) & PF_VOWEL)
            return 0;
    }
    return 1;
}

static unsigned char word_syllables(unsigned int i)
{
    unsigned int j = i;
    unsigned char n = 0;
    while (j > 0 && CODE_AT(j - 1) != PH_PAU)
        --j;
    for (; j < voice_count && CODE_AT(j) != PH_PAU; ++j)
        if (FLAGS_AT(j) & PF_VOWEL)
            ++n;
    return n;
}

static unsigned int percent(unsigned int value, unsigned char pct)
{
    return (unsigned int)((value * pct + 50) / 100);
}

static unsigned char pause_frames(unsigned char kind)
{
    unsigned char n;
    switch (kind) {
    case B_COMMA: n = 8; break;
    case B_PERIOD: case B_QUESTION: case B_EXCLAIM: n = 14; break;
    default: n = 0; break;
    }
    if (voice_set.compressed)
        n >>= 1;
    return (unsigned char)(n + voice_set.word_delay);
}

static unsigned char minimum_frames(unsigned char code)
{
    switch (ph_kind[code]) {
    case KIND_STOP: case KIND_AFFRICATE: case KIND_VAFFRICATE: return 3;
    case KIND_VSTOP: case KIND_VFRICATIVE: return 2;
    default: return 1;
    }
}

static void compute_durations(void)
{
    unsigned int i;
    unsigned char c, f, next, stressed, k;
    unsigned int pct, inherent, minimum, ms;
    int carry = 0;
    int n;

    for (i = 0; i < voice_count; ++i) {
        c = code_at(i);
        if (c == PH_PAU) {
            frames[i] = i + 1 == voice_count ? 2 : pause_frames(voice_mark[i]);
            carry = 0;
            continue;
        }
        f = ph_flags[c];
        next = code_at(i + 1);
        stressed = (voice_ph[i] & (STRESS_PRIMARY | STRESS_SECONDARY)) != 0;
        inherent = ph_inherent[c] * 2u;
        minimum = ph_minimum[c] * 2u;
        if (f & PF_VOWEL) {
            /* the percentage from the table of every combination: before
             * a pause or not, the consonant after it in the word's last
             * syllable (or none: not its last syllable), one syllable or
             * more, stressed or not */
            k = 0;
            if (word_end_after(i)) {
                switch (ph_kind[next]) {
                case KIND_STOP: case KIND_AFFRICATE: k = 1; break;
                case KIND_VSTOP: case KIND_VAFFRICATE: k = 2; break;
                case KIND_VFRICATIVE: k = 3; break;
                default:
                    if (next == PH_V || next == PH_DH)
                        k = 3;
                    else if (next == PH_M || next == PH_N || next == PH_NG)
                        k = 4;
                    else
                        k = 5;
                    break;
                }
            }
            k = (unsigned char)(k * 2 + (word_syllables(i) > 1));
            k = (unsigned char)(k * 2 + !stressed);
            if (phrase_end_after(i))
                k += DURATION_VOWEL_CASES / 2;
            pct = duration_vowel[k];
            if (!stressed)
                minimum >>= 1;
        } else {
            /* not word-initial, in a cluster, before a pause */
            k = 0;
            if (i > 0 && code_at(i - 1) != PH_PAU)
                k = 4;
            if ((i > 0 && !(flags_at(i - 1) & PF_VOWEL) && code_at(i - 1) != PH_PAU) ||
                (!(ph_flags[next] & PF_VOWEL) && next != PH_PAU))
                k += 2;
            if (phrase_end_after(i) && !(ph_flags[next] & PF_VOWEL))
                ++k;
            pct = duration_consonant[k];
        }
        ms = minimum + percent(inherent > minimum ? inherent - minimum : 0, (unsigned char)pct);
        if (voice_set.compressed)
            ms = percent(ms, 70);
        carry += (int)ms;
        /* whole frames of 25 ms, at least the phoneme's minimum */
        n = 0;
        while (carry >= 25) {
            carry -= 25;
            ++n;
        }
        while (n < minimum_frames(c)) {
            carry -= 25;
            ++n;
        }
        if (carry < -25)
            carry = -25;
        frames[i] = (unsigned char)n;
    }
}

/* ---- the bit stream ------------------------------------------------- */

/* Room kept free for one more phoneme's frames and the stream's end. */
#define STREAM_RESERVE 256
#define START_BYTES 9

#ifdef __CC65__
void __fastcall__ voice_store_byte(unsigned char value);
#define store_byte voice_store_byte
void
#else
static void
#endif
store_byte(unsigned char value)
{
    if (voice_stream_length < VOICE_STREAM_SIZE)
        voice_stream[voice_stream_length++] = value;
}

/* The chip takes each byte from bit 0 up and each field most significant
 * bit first: every bit enters the byte at the top and moves down as the
 * later ones come, so a full byte holds its first bit in bit 0. On the
 * 6502 the loop is put_field in talker/src/bits.s, which takes the value
 * and the count in one argument (in its registers). */
#ifdef __CC65__
extern unsigned char out_byte;   /* bits gathered so far, the newest in bit 7 */
extern unsigned char out_free;   /* bits still missing from out_byte */
#pragma zpsym("out_byte")
#pragma zpsym("out_free")
void __fastcall__ put_field(unsigned int value_count);
#define put_bits(value, count) put_field((unsigned int)(value) | ((unsigned int)(count) << 8))
#else
static unsigned char out_byte;
static unsigned char out_free;

static void put_bits(unsigned char value, unsigned char count)
{
    unsigned char field = (unsigned char)(value << (unsigned char)(8 - count));
    do {
        out_byte = (unsigned char)((out_byte >> 1) | (field & 0x80));
        field <<= 1;
        if (--out_free == 0) {
            store_byte(out_byte);
            out_free = 8;
        }
    } while (--count);
}
#endif

/* A frame's coefficient fields, K1 on, each in its width: on the 6502
 * put_coefficients in talker/src/bits.s, which keeps the widths itself. */
#ifdef __CC65__
void __fastcall__ put_coefficients(const unsigned char *k, unsigned char count);
#else
static const unsigned char k_bits[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};

static void put_coefficients(const unsigned char *k, unsigned char count)
{
    unsigned char i;
    for (i = 0; i < count; ++i)
        put_bits(k[i], k_bits[i]);
}
#endif

static unsigned char last_target;
static unsigned char last_voiced;
static unsigned char last_sounding;
/* The frame before as the sequence has it, whatever the volume: its
 * target, or a silence of the sequence's own (closures, pauses; not a
 * frame the volume took to silence). At the table volume every target's
 * frame sounds, so these tell which coefficients the chip holds there. */
static unsigned char prev_target;
static unsigned char prev_silent;
/* 3, or 0 when the frame before was silent as sent (the sequence's own
 * silence or a target's frame that came out silent, at a low volume say):
 * a frame takes level_dither[its number & share_mask] quarters of the
 * volume's fraction (energy_of). */
static unsigned char share_mask;
/* The volume's offset in quarter steps of the energy index, VOLUME_BIAS
 * steps up (volume_quarters), for the speech being sent. */
static unsigned char volume_base;

static void quiet_frame(void)
{
    put_bits(0, 4);
    share_mask = 0;
    last_sounding = 0;
}

static void silence_frame(void)
{
    quiet_frame();
    prev_silent = 1;
}

/* One frame of a target: energy index, pitch index (0: unvoiced). */
static void target_frame(unsigned char target, unsigned char energy, unsigned char pitch)
{
    const unsigned char *k;
    unsigned char count;
    unsigned char voiced = pitch != 0;
    prev_target = target;
    prev_silent = 0;
    if (energy == 0) {
        quiet_frame();
        return;
    }
    share_mask = 3;
    put_bits(energy, 4);
    if (last_sounding && target == last_target && voiced == last_voiced) {
        put_bits(1, 1);
        put_bits(pitch, 6);
        return;
    }
    put_bits(0, 1);
    put_bits(pitch, 6);
    k = tg_k + target * 10;
    count = voiced ? 10 : 4;
    put_coefficients(k, count);
    last_target = target;
    last_voiced = voiced;
    last_sounding = 1;
}

/* ---- intonation ----------------------------------------------------- */

static unsigned int sentence_frame;      /* frames since the sentence began */
static unsigned int sentence_length;
static unsigned int nucleus_frame;       /* where the phrase's last accent begins */
static unsigned int phrase_end_frame;
static unsigned char phrase_kind;
static unsigned int phrase_frame;        /* frames since the phrase began */

/* The pitch contour's slopes advance by whole steps frame by frame, like a
 * line drawn on a grid, so that no frame divides: the declination is
 * 8 * sentence_frame / sentence_length quarter tones, the phrase-final
 * movement slope * k / span for the k-th frame after the nucleus. */
static unsigned char declination;
static unsigned int declination_rest;
static unsigned char final_steps;
static unsigned int final_rest;

/* Looks ahead from phoneme i (the first of a phrase) for the phrase's
 * length, its last stressed vowel and how it ends; and, at a sentence
 * start, for the sentence's length. */
static void plan_phrase(unsigned int i, unsigned char sentence_start)
{
    unsigned int t = 0;
    unsigned int nucleus = 0xFFFF;
    unsigned int total = 0;
    unsigned char phrase_done = 0;
    for (; i < voice_count; ++i) {
        if (code_at(i) == PH_PAU && voice_mark[i] >= B_COMMA) {
            if (!phrase_done) {
                phrase_kind = voice_mark[i];
                phrase_end_frame = t;
                phrase_done = 1;
            }
            if (voice_mark[i] >= B_PERIOD)
                break;
        }
        if (!phrase_done && (flags_at(i) & PF_VOWEL) && (voice_ph[i] & STRESS_PRIMARY))
            nucleus = t;
        t += frames[i];
        total = t;
    }
    if (!phrase_done) {
        phrase_kind = B_PERIOD;
        phrase_end_frame = t;
    }
    nucleus_frame = nucleus == 0xFFFF ? 0 : nucleus;
    if (sentence_start) {
        sentence_length = total ? total : 1;
        sentence_frame = 0;
        declination = 0;
        declination_rest = 0;
    }
    phrase_frame = 0;
    final_steps = 0;
    final_rest = 0;
}


static unsigned char final_slope(void)
{
    switch (phrase_kind) {
    case B_QUESTION: return 18;
    case B_COMMA: return 2;
    case B_EXCLAIM: return 22;
    default: return 16;
    }
}

static void advance_pitch(void)
{
    unsigned int span;
    declination_rest += 8;
    while (declination_rest >= sentence_length) {
        declination_rest -= sentence_length;
        ++declination;
    }
    /* phrase_frame has just moved on to the next frame */
    if (phrase_frame > nucleus_frame && phrase_end_frame > nucleus_frame) {
        span = phrase_end_frame - nucleus_frame;
        final_rest += final_slope();
        while (final_rest >= span) {
            final_rest -= span;
            ++final_steps;
        }
    }
}

static unsigned char stress_now;
static unsigned char step_now;
static unsigned char steps_now;
/* The phoneme being sent: the places of the sounds on either side, for its
 * vowel edges; edge_before is place_before unless the sound before was a
 * voiced stop, whose release frame was that edge already. */
static unsigned char place_before;
static unsigned char edge_before;
static unsigned char place_after;

/* Pitch of frame step_now of the steps_now frames of the phoneme being
 * sent, which carries the stress bits stress_now. */
static unsigned char pitch_index(void)
{
    unsigned char step = step_now;
    unsigned char steps = steps_now;
    unsigned char stress = stress_now;
    int u = voice_set.pitch + 3;
    unsigned char accent;
    unsigned int fourfold;
    if (!voice_set.fixed_pitch) {
        /* The recogniser's figures over three output rates are near their
         * best with this contour: a level pitch, the whole contour 3 or 4
         * quarter tones higher or lower, half again its range, or half of any
         * of its parts (the accents, the declination, the final movement)
         * each cost carrier rhyme words, digits or sentence words.
         * Declination: six quarter tones above the base down to two below. */
        u += 6 - (int)declination;
        if (phrase_frame >= nucleus_frame && phrase_end_frame > nucleus_frame) {
            switch (phrase_kind) {
            case B_QUESTION: u += -2 + (int)final_steps; break;
            case B_COMMA: u += 4 - (int)final_steps; break;
            case B_EXCLAIM: u += 12 - (int)final_steps; break;
            default: u += 8 - (int)final_steps; break;
            }
        } else if (stress & STRESS_PRIMARY) {
            /* 6 - 4 * step / steps: the accent falls over the vowel */
            accent = 6;
            fourfold = (unsigned int)step << 2;
            while (fourfold >= steps) {
                fourfold -= steps;
                --accent;
            }
            u += accent;
        } else if (stress & STRESS_SECONDARY) {
            u += 2;
        }
    }
    if (u < 0)
        u = 0;
    if (u >= PITCH_UNITS)
        u = PITCH_UNITS - 1;
    return pitch_scale[u];
}

/* Energy index of a target's frame at the current volume. The tables hold
 * the levels of TABLE_VOLUME, adjust adds the caller's own steps
 * (aspiration +1, unstressed vowels -UNSTRESSED_STEPS, phrase-final bursts
 * -UNRELEASED_STEPS, a vowel's cap before R and W), and the level is held
 * under the frame's ceiling, the highest energy its coefficients take at
 * every pitch of the default voice without a sample at full scale, and
 * under the limits where it meets the coefficients of the frame before
 * (below). The volume then moves the frame by its offset in quarter
 * steps of the chip's energy table (volume_quarters, measured so that each
 * volume is about 3 dB louder than the one below), the fraction shared out
 * over the frames by their number (level_dither). Below TABLE_VOLUME a
 * frame that would fall under the lowest level holds it for HOLD_STEPS
 * steps and then goes silent: held there longer, the most resonant frames
 * (voice bars, nasals), at level 1 already and as loud there as a vowel,
 * would keep the quiet settings from getting any quieter; silent at once,
 * volume 1 would have nothing left but the odd loudest frame. Above it
 * every frame rises past its ceiling up to the chip's top level, so 13-15
 * may clip. Arithmetic stays in bytes: cc65's int code is several times
 * larger. */
static unsigned char energy_of(unsigned char target, signed char adjust)
{
    unsigned char t = target;        /* a static copy: cheaper to read */
    unsigned char c = tg_ceiling[t];
    unsigned char e = tg_energy[t];
    e += (unsigned char)adjust;      /* in a byte: a few steps either way */
    if (e == 0 || (e & 0x80))
        e = 1;
    if (e > c)
        e = c;
    /* A new frame starts from the coefficients the chip holds, the last
     * ones sent. After silence it takes its energy at once and its
     * coefficients one by one over the next 22 samples, so for a moment
     * its level drives a mixture of the two filters, which can ring far
     * louder than either: a voiced frame stays under the onset limit of
     * the pair, the sum of the old target's number and its own (tg_onset).
     * From a sounding resonant frame (R, W, the voice bars: ceiling
     * RESONANT_CEILING or less) its energy rises with the first steps of
     * the interpolation while the filter still rings almost as the old
     * one did: RESONANT_STEPS less, not under the old frame's level. */
    if (t != prev_target) {
        if (prev_silent) {
            if (tg_voiced[t]) {
                /* the limit and ONSET_OFFSET */
                c = (unsigned char)((tg_onset[prev_target] & 15) + (tg_onset[t] >> 4));
                if (c < ONSET_OFFSET)
                    c = ONSET_OFFSET;
                c -= ONSET_OFFSET;
                if (e > c)
                    e = c;
            }
        } else {
            c = tg_ceiling[prev_target];
            if (c <= RESONANT_CEILING) {
                c += RESONANT_STEPS;
                if (e >= c)
                    e -= RESONANT_STEPS;
            }
        }
    }
    if (e == 0)
        return 0;
    /* in quarter steps, VOLUME_BIAS whole steps up: the volume's own
     * offset and the frame's share of its fraction (volume 0: silent).
     * A frame after silence takes no share: it starts from the coefficients
     * the chip holds, maybe still ringing (the most resonant frames are the
     * first the volume takes to silence), and stays a whole number of steps
     * under its level at the table volume, as at a volume of whole steps,
     * where no such onset rang past full scale. */
    c = (unsigned char)sentence_frame & share_mask;
    c = level_dither[c];
    e <<= 2;
    e += volume_base;
    e += c;
    e >>= 2;
    if (e <= VOLUME_BIAS)
        return e > VOLUME_BIAS - HOLD_STEPS;
    e -= VOLUME_BIAS;
    if (e > 14)
        e = 14;                      /* 15 would be the stop frame */
    return e;
}

/* ---- sequencing ----------------------------------------------------- */


static void voiced_frame(unsigned char target, signed char adjust)
{
    unsigned char pitch = tg_voiced[target] ? pitch_index() : 0;
    target_frame(target, energy_of(target, adjust), pitch);
}

static void advance_frame(void)
{
    ++sentence_frame;
    ++phrase_frame;
    ++step_now;
    advance_pitch();
}

/* The voiced target phoneme i + 1 begins with, seen from a consonant of
 * the given place (0: none); schwa when it begins with none. */
static unsigned char next_target(unsigned int i, unsigned char place)
{
    unsigned char c = code_at(i + 1);
    unsigned char t;
    if (c == PH_PAU || !(ph_flags[c] & PF_VOICED) || ph_kind[c] >= KIND_VFRICATIVE)
        return TG_AX;
    t = ph_target1[c];
    return place ? tg_edge[t * 4 + place - 1] : t;
}

/* The target of a vowel's frame j of n: its edges lean towards the places
 * of the consonants on either side. After a voiced stop the release frame
 * was that edge already. */
static unsigned char vowel_target(unsigned char t, unsigned char j, unsigned char n)
{
    if (j == 0 && edge_before && n >= 2)
        return tg_edge[t * 4 + edge_before - 1];
    if (j + 1 == n && place_after && (n >= 3 || (n == 2 && !place_before)))
        return tg_edge[t * 4 + place_after - 1];
    return t;
}

/* 1 when the sound after vowel i (next), across a word boundary that has
 * no frame of its own ("comply with"), is a resonant sonorant (R, W:
 * ceiling RESONANT_CEILING or less). A vowel is never the last phoneme. */
static unsigned char into_resonant(unsigned int i, unsigned char next)
{
    if (next == PH_PAU && frames[i + 1] == 0)
        next = code_at(i + 2);
    return ph_kind[next] == KIND_SONORANT && tg_ceiling[ph_target1[next]] <= RESONANT_CEILING;
}

/* ---- the end of a phrase -------------------------------------------- */

/* Where a phrase ends in a consonant the sound dies away rather than
 * stopping at once: a stop's closure begins with a weak frame of the
 * vowel's voice fading into it (CLOSURE_FADE_STEPS under the vowel's edge)
 * and its burst is released at full level and decays over the frames
 * after it; a nasal's murmur and a fricative's noise fade over two more
 * frames. Cut off at a level frame or left unreleased, the recogniser
 * took most of these consonants for d. The shape follows what an
 * analysis of recorded speech into the chip's frames shows at such ends
 * (tools/voice/frames.py). */
#define CLOSURE_FADE_STEPS 7
#define RELEASE_FRAMES 4
#define DECAY_FRAMES 2
/* steps under the target's level of each fading frame: a burst's tail
 * (RELEASE_FRAMES from 0), then a murmur's or frication's (from
 * RELEASE_FRAMES) */
static const unsigned char fade_steps[RELEASE_FRAMES + DECAY_FRAMES] = {0, 2, 3, 4, 2, 4};

/* Frames from..to - 1 of fade_steps on target t, past the phoneme's own. */
static void fade_out(unsigned char t, unsigned char from, unsigned char to)
{
    for (; from < to; ++from) {
        voiced_frame(t, (signed char)-fade_steps[from]);
        advance_frame();
    }
}

/* The edge towards consonant i of the vowel before it. */
static unsigned char closing_edge(unsigned int i)
{
    unsigned char c = code_at(i - 1);
    unsigned char t = ph_kind[c] == KIND_DIPHTHONG ? ph_target2[c] : ph_target1[c];
    return tg_edge[t * 4 + ph_place[code_at(i)] - 1];
}

/* 1 when phoneme i ends its word inside a phrase, with no frame between
 * the words, and the next word begins with a sonorant (a nasal, liquid or
 * glide). A voiceless stop there is held unreleased, as in "eight nine",
 * "that one": the voice fades into its closure (as at a phrase's end) and
 * the closure runs into the sonorant. Released, the burst and the
 * sonorant's murmur after it were heard as a syllable of their own
 * ("eight two nine"). Before a vowel the burst stays: it begins that word
 * ("eight eight"); before an obstruent too: held there as well, "eight
 * two" lost its second word and "eight three" was heard as "three three"
 * in digit strings. */
static unsigned char held_before_sonorant(unsigned int i)
{
    if (code_at(i + 1) != PH_PAU || voice_mark[i + 1] >= B_COMMA || frames[i + 1] != 0)
        return 0;
    return ph_kind[code_at(i + 2)] == KIND_SONORANT;
}

static void emit_phoneme(unsigned int i)
{
    unsigned char c = code_at(i);
    unsigned char n = frames[i];
    unsigned char kind = ph_kind[c];
    unsigned char t1 = ph_target1[c];
    unsigned char t2 = ph_target2[c];
    unsigned char place = ph_place[c];
    unsigned char next = code_at(i + 1);
    unsigned char next_flags = ph_flags[next];
    /* a velar's burst follows the sound it releases into, or, at the end
     * of a word, the vowel it closes (the tongue stays where that vowel had
     * it: "make" has the front burst, "dock" the back one) */
    unsigned char front = next != PH_PAU
                              ? (next_flags & PF_FRONT) || next == PH_Y
                              : i > 0 && (flags_at(i - 1) & PF_FRONT);
    unsigned char released = (next_flags & (PF_VOWEL | PF_VOICED)) && next != PH_PAU;
    /* unstressed vowels are weaker; a vowel's last frame before a resonant
     * sonorant (R, W: ceiling RESONANT_CEILING or less) no louder than
     * INTO_RESONANT_LEVEL, as the chip carries its energy into the
     * sonorant's coefficients while it interpolates */
    signed char adjust = (ph_flags[c] & PF_VOWEL) &&
                                 !(voice_ph[i] & (STRESS_PRIMARY | STRESS_SECONDARY))
                             ? -UNSTRESSED_STEPS
                             : 0;
    /* a consonant that ends its phrase (a pause follows and no vowel
     * before the phrase's end) */
    unsigned char final = next == PH_PAU && kind >= KIND_SONORANT && phrase_end_after(i);
    unsigned char held = kind == KIND_STOP && held_before_sonorant(i);
    unsigned char j, asp, t;
    signed char a;

    stress_now = voice_ph[i] & (STRESS_PRIMARY | STRESS_SECONDARY);
    step_now = 0;
    steps_now = n;
    place_before = i > 0 ? ph_place[code_at(i - 1)] : 0;
    edge_before = place_before && ph_kind[code_at(i - 1)] == KIND_VSTOP ? 0 : place_before;
    place_after = ph_place[next];
    for (j = 0; j < n; ++j) {
        switch (kind) {
        case KIND_PAUSE:
            silence_frame();
            break;
        case KIND_DIPHTHONG:
            /* the second half moves to the second target. Measured over
             * five renderings (output rates 8000-22050 Hz) against this:
             * a glide target halfway between the ends for the third
             * quarter (or the middle third) gained rhyme 0.03 on the
             * development list but none on another list, cost digits and
             * left sentence words even; with the offglide falling short
             * of its end (60% of the way) digits gained and sentences lost
             * 140 words. A step of decay over a vowel's second half, or
             * the edge towards the consonant before held two frames in
             * long vowels, lost sentence words and digits. */
            if (j == (unsigned char)((n + 1) >> 1))
                t1 = t2;
            /* fall through */
        case KIND_VOWEL:
            t = vowel_target(t1, j, n);
            a = adjust;
            if (j + 1 == n && into_resonant(i, next)) {
                asp = tg_energy[t];
                if (asp > INTO_RESONANT_LEVEL)
                    a -= (signed char)(asp - INTO_RESONANT_LEVEL);
            }
            voiced_frame(t, a);
            break;
        case KIND_VFRICATIVE:
            if (j == 0)
                voiced_frame(t2, 0);
            else
                target_frame(t1, energy_of(t1, 0), 0);
            break;
        case KIND_ASPIRATE:
            asp = tg_aspiration[next_target(i, 0)];
            target_frame(asp, energy_of(asp, 0), 0);
            break;
        case KIND_STOP:
            if (j == 0 && n >= 3 && (final || held) && i > 0 && (flags_at(i - 1) & PF_VOWEL)) {
                voiced_frame(closing_edge(i), -CLOSURE_FADE_STEPS);
            } else if (held || j + 2 < n || (j + 1 < n && !released)) {
                silence_frame();
            } else if (j + 2 == n || !released) {
                /* released at the end of a phrase (the burst and its
                 * tail, below); before a consonant there a weak one */
                t1 = front ? t1 : t2;
                target_frame(t1, energy_of(t1, released || final || !phrase_end_after(i) ? 0 : -UNRELEASED_STEPS), 0);
            } else {
                asp = tg_aspiration[next_target(i, place)];
                /* no aspiration after s: spin, stop, skin */
                if (i > 0 && code_at(i - 1) == PH_S)
                    silence_frame();
                else
                    target_frame(asp, energy_of(asp, 1), 0);
            }
            break;
        case KIND_VSTOP:
            /* closure silence, then a voiced release whose spectrum the
             * chip draws into the vowel's: the silence makes the onset
             * abrupt. Before a vowel the closure's last frame is a weak
             * burst, the voiceless stop's (the phoneme before it) made
             * VOICED_BURST_STEPS weaker, which the chip holds until the
             * voice starts; b has none. */
            if (j + 2 == n && released && (next_flags & PF_VOWEL) && place != PLACE_LAB) {
                asp = front ? ph_target1[c - 1] : ph_target2[c - 1];
                target_frame(asp, energy_of(asp, -VOICED_BURST_STEPS), 0);
            } else if (j + 1 < n)
                silence_frame();
            else if (released && (next_flags & PF_VOWEL))
                /* into a vowel: its own edge towards this place, at its
                 * full level, so the voice starts at once and the vowel
                 * moves from there to its steady target within one frame
                 * (vowel_target gives it no second edge), as fast as a
                 * stop's transitions are and three times a glide's speed */
                voiced_frame(next_target(i, place), 0);
            else
                voiced_frame(front ? t1 : t2, 0);
            break;
        case KIND_AFFRICATE:
            if (j == 0)
                silence_frame();
            else if (j == 1)
                target_frame(t1, energy_of(t1, 0), 0);
            else
                target_frame(t2, energy_of(t2, 0), 0);
            break;
        case KIND_VAFFRICATE:
            if (j == 0)
                silence_frame();
            else if (j == 1)
                target_frame(t1, energy_of(t1, -VOICED_BURST_STEPS), 0);
            else
                target_frame(t2, energy_of(t2, 0), 0);
            break;
        default:
            voiced_frame(t1, adjust);
            break;
        }
        advance_frame();
    }
    if (final) {
        if (kind == KIND_STOP)
            fade_out(t1, 0, RELEASE_FRAMES);
        else if (kind == KIND_FRICATIVE || kind == KIND_VFRICATIVE || c == PH_M || c == PH_N || c == PH_NG)
            fade_out(t1, RELEASE_FRAMES, RELEASE_FRAMES + DECAY_FRAMES);
    }
}

void voice_frames(void)
{
    unsigned int i;
    unsigned char sentence_start = 1;

    compute_durations();
    out_byte = 0;
    out_free = 8;
    volume_base = volume_quarters[voice_set.volume & 15];
    last_sounding = 0;
    prev_target = TG_AX;             /* the same start whatever came before */
    silence_frame();
    silence_frame();
    for (i = 0; i < voice_count; ++i) {
        if (voice_stream_length > VOICE_STREAM_SIZE - STREAM_RESERVE)
            break;
        if (sentence_start || (i > 0 && code_at(i - 1) == PH_PAU && voice_mark[i - 1] >= B_COMMA)) {
            plan_phrase(i, sentence_start);
            sentence_start = 0;
        }
        emit_phoneme(i);
        if (code_at(i) == PH_PAU && voice_mark[i] >= B_PERIOD)
            sentence_start = 1;
    }
    put_bits(15, 4);                 /* stop frame */
    if (out_free != 8)
        store_byte((unsigned char)(out_byte >> out_free));
    while (voice_stream_length < START_BYTES)
        store_byte(0);
}

void voice_speak(const unsigned char *text, unsigned char length)
{
    voice_stream_length = 0;
    voice_text(text, length);
    if (voice_count < 2)
        return;                      /* nothing but the closing pause */
    voice_frames();
}
