// The voice's C code compiled for the host: text to phonemes, and what the
// settings do to the composed frame stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/talker/frame_stream.h"
#include "tms5220/internal.h"

extern "C" {
#include "talker/voice/voice.h"
#include "talker/voice/voice_data.h"

unsigned char voice_stream[VOICE_STREAM_SIZE];
struct voice_settings voice_set;
}

namespace {

// The phonemes of a line, stress digits on stressed vowels, pauses as "_"
// (the word pause) or ",", "." and "?" for phrase ends.
std::string phonemes(const std::string &text) {
    voice_text(reinterpret_cast<const unsigned char *>(text.data()), static_cast<unsigned char>(text.size()));
    std::string out;
    for (unsigned i = 0; i < voice_count; ++i) {
        const unsigned code = voice_ph[i] & PHONEME_MASK;
        if (!out.empty()) out += ' ';
        if (code == PH_PAU) {
            static const char *const marks[] = {"_", "_", ",", ".", "?", "!"};
            out += marks[voice_mark[i] <= B_EXCLAIM ? voice_mark[i] : 0];
            continue;
        }
        out += ph_name[code];
        if (voice_ph[i] & STRESS_PRIMARY) out += '1';
        if (voice_ph[i] & STRESS_SECONDARY) out += '2';
    }
    return out;
}

using frame_stream::frame;

// Composes the line and decodes the frames of its stream.
std::vector<frame> frames_of(const std::string &text) {
    voice_speak(reinterpret_cast<const unsigned char *>(text.data()), static_cast<unsigned char>(text.size()));
    return frame_stream::decode(voice_stream, voice_stream_length);
}

class Voice : public ::testing::Test {
protected:
    void SetUp() override { voice_defaults(); }
};

TEST_F(Voice, WordsGoThroughDictionaryOrLetterToSoundRules) {
    struct {
        const char *text;
        const char *expected;
    } const cases[] = {
        {"the cat", "DH AX _ K AE1 T ."},   // dictionary, unstressed function word
        {"the", "DH AX1 ."},                // a phrase of function words keeps an accent
        {"and so on, the", "AE N D _ S OW _ AA1 N , DH AX1 ."},
        {"one", "W AH1 N ."},               // dictionary, irregular
        {"cat", "K AE1 T ."},               // rules
        {"lamb", "L AE1 M ."},              // b after a final m is silent
        {"ship", "SH IH1 P ."},
        {"make", "M EY1 K ."},              // final e lengthens the vowel and is silent
        {"night", "N AY1 T ."},
        {"phone", "F OW1 N ."},
        {"cent", "S EH1 N T ."},            // c before e
        {"Seat", "S IY1 T ."},              // case does not matter
        {"cats and dogs", "K AE1 T S _ AE N D _ D AA1 G Z ."},
        // irregular spellings: the exceptions, or rules fitted to the dictionary
        {"height heart break", "HH AY1 T _ HH AA1 R T _ B R EY1 K ."},
        {"steak dough cough", "S T EY1 K _ D OW1 _ K AO1 F ."},
        {"nation photograph", "N EY1 SH AX N _ F OW1 T AX G R AE2 F ."},
        // contractions and possessives: the word, then the ending
        {"it's isn't", "IH T S _ IH1 Z AX N T ."},
        {"I'm Bob's boss's", "AY1 M _ B AA1 B Z _ B AA1 S AX Z ."},
        {"we'll they're", "W IY L _ DH EY1 R ."},
        // inflected forms of a dictionary word: its entry, then the ending
        // after its last sound
        {"works worked working", "W ER1 K S _ W ER1 K T _ W ER1 K IH NG ."},
        {"moved friends hundreds", "M UW1 V D _ F R EH1 N D Z _ HH AH1 N D R AX D Z ."},
        {"generally", "JH EH1 N ER AX L IY ."},   // one L
        // a stem respelled before its ending: the E left out, the Y as I
        {"moving loving companies", "M UW1 V IH NG _ L AH1 V IH NG _ K AH1 M P AX N IY Z ."},
    };
    for (const auto &c : cases) EXPECT_EQ(phonemes(c.text), c.expected) << c.text;
}

TEST_F(Voice, EveryWordTheRulesReadHasOneMainStress) {
    // the rules read each letter in its own context and may mark several
    // syllables; the word keeps one accent, the others a secondary stress
    for (const char *text : {"january", "museum", "canada", "tonight", "families", "intelligence",
                             "misrepresentation", "photograph"}) {
        const std::string said = phonemes(text);
        EXPECT_EQ(std::count(said.begin(), said.end(), '1'), 1) << text << ": " << said;
    }
}

TEST_F(Voice, NumbersAreReadAsWords) {
    struct {
        const char *text;
        const char *expected;
    } const cases[] = {
        {"7", "S EH1 V AX N ."},
        {"42", "F AO1 R T IY _ T UW1 ."},
        {"1,234", "W AH1 N _ TH AW1 Z AX N D _ T UW1 _ HH AH1 N D R AX D _ TH ER1 T IY _ F AO1 R ."},
        {"1000000", "W AH1 N _ M IH1 L Y AX N ."},
        {"3.5", "TH R IY1 _ P OY1 N T _ F AY1 V ."},
        {"1984", "N AY1 N T IY2 N _ EY1 T IY _ F AO1 R ."},
        {"007", "Z IH1 R OW _ Z IH1 R OW _ S EH1 V AX N ."},
        {"-5", "M AY1 N AX S _ F AY1 V ."},
        {"0", "Z IH1 R OW ."},
        {"1st", "F ER1 S T ."},
        {"2nd", "S EH1 K AX N D ."},
        {"3rd", "TH ER1 D ."},
        {"5th", "F IH1 F TH ."},
        {"20th", "T W EH1 N T IY AX TH ."},
        {"21st", "T W EH1 N T IY _ F ER1 S T ."},
    };
    for (const auto &c : cases) EXPECT_EQ(phonemes(c.text), c.expected) << c.text;
}

// Text a reader says in other words: each input must give the phonemes of
// the words a reader says for it.
TEST_F(Voice, NumbersAndSymbolsAreReadAsAReaderSaysThem) {
    struct {
        const char *text;
        const char *said;
    } const cases[] = {
        {"$4.99", "four dollars ninety nine"},
        {"$1", "one dollar"},
        {"$0.50", "fifty cents"},
        {"$0.01", "one cent"},
        {"$12.00", "twelve dollars"},
        {"$2.5 million", "two point five million dollars"},
        {"$3 billion", "three billion dollars"},
        {" euros5", "five euros"},          // the engine turns the euro sign into " euros"
        {" euros1", "one euro"},
        {" pounds2.50", "two pounds fifty"},
        {" pounds0.10", "ten pence"},
        {"call 911 now", "call nine one one now"},
        {"555-0123", "five five five zero one two three"},
        {"800-555-0123", "eight zero zero five five five zero one two three"},
        {"1990-1995", "nineteen ninety nineteen ninety five"},
        {"pages 100-200", "pages one hundred two hundred"},
        {"1990", "nineteen ninety"},
        {"the 1990s", "the nineteen nineties"},
        {"the 80s", "the eighties"},
        {"2005", "two thousand five"},
        {"2019", "twenty nineteen"},
        {"2000", "two thousand"},
        {"21st", "twenty first"},
        {"9:30", "nine thirty"},
        {"9:05", "nine oh five"},
        {"10:00", "ten o'clock"},
        {"50%", "fifty percent"},
        {"2.5%", "two point five percent"},
        {"0.75", "zero point seven five"},
        {"-4", "minus four"},
        {"1,500,000", "one million five hundred thousand"},
    };
    for (const auto &c : cases) EXPECT_EQ(phonemes(c.text), phonemes(c.said)) << c.text;
}

TEST_F(Voice, AbbreviationsAcronymsAndNumeralsAreReadByContext) {
    struct {
        const char *text;
        const char *said;
    } const cases[] = {
        {"St. Louis", "saint louis"},
        {"we met St. Paul", "we met saint paul"},
        {"on Main St. at noon", "on main street at noon"},
        {"Dr. Smith", "doctor smith"},
        {"on Elm Dr. here", "on elm drive here"},
        {"Mr. and Mrs. Jones", "mister and missus jones"},
        {"Prof. Lee", "professor lee"},
        {"Gen. Grant", "general grant"},
        {"Mt. Hood", "mount hood"},
        {"Acme Inc. said", "acme incorporated said"},
        {"pens, ink, etc.", "pens, ink, etcetera"},
        {"fruit, e.g. apples", "fruit, for example apples"},
        {"one, i.e. two", "one, that is two"},
        {"the U.S. army", "the u s army"},
        {"No. 5", "number five"},
        {"I said no.", "i said no."},
        {"the FBI said", "the f b i said"},
        {"the NASA probe", "the nasa probe"},
        {"the HTML file", "the h t m l file"},
        {"Henry VIII", "henry the eighth"},
        {"Elizabeth II", "elizabeth the second"},
        {"World War II", "world war two"},
        {"Chapter IV", "chapter four"},
        {"THE END", "the end"},              // a line in capitals is not spelt
    };
    for (const auto &c : cases) EXPECT_EQ(phonemes(c.text), phonemes(c.said)) << c.text;
}

TEST_F(Voice, AbbreviationsNeedTheirFullStop) {
    EXPECT_EQ(phonemes("dr. no"), "D AA1 K T ER _ N OW1 .");
    EXPECT_EQ(phonemes("dr"), "D IY1 _ AA1 R .") << "without the stop it is spelt";
}

TEST_F(Voice, PunctuationEndsPhrasesAndIsReadInModeA) {
    EXPECT_EQ(phonemes("yes, no? go."), "Y EH1 S , N OW1 ? G OW1 .");
    voice_set.punctuation = 2;
    EXPECT_EQ(phonemes("yes, no"), "Y EH1 S _ K AA1 M AX , N OW1 .");
}

TEST_F(Voice, SymbolsAreReadBySetting) {
    struct {
        unsigned char mode;
        const char *text;
        const char *expected;
    } const cases[] = {
        {0, "a # b", "AX _ B IY1 ."},
        {1, "a # b", "AX _ N AH1 M B ER _ B IY1 ."},
        {1, "a * b", "AX _ B IY1 ."},
        {2, "a * b", "AX _ S T AA1 R _ B IY1 ."},
        {1, "$5", "F AY1 V _ D AA1 L ER Z ."},
        {1, "50%", "F IH1 F T IY _ P ER S EH1 N T ."},
        {0, "50%", "F IH1 F T IY ."},
    };
    for (const auto &c : cases) {
        voice_set.punctuation = c.mode;
        EXPECT_EQ(phonemes(c.text), c.expected) << c.text << " in mode " << int(c.mode);
    }
}

TEST_F(Voice, LetterModeAndVowellessWordsAreSpelt) {
    EXPECT_EQ(phonemes("tv"), "T IY1 _ V IY1 .");
    voice_set.letter_mode = 1;
    EXPECT_EQ(phonemes("hi 2"), "EY1 CH _ AY1 _ T UW1 .");
}

TEST_F(Voice, RepeatFilterCollapsesLongRuns) {
    voice_set.repeat_filter = 2;
    EXPECT_EQ(phonemes("zzzzzz"), "Z IY1 _ Z IY1 .");
    voice_set.repeat_filter = 0;  // off
    EXPECT_EQ(phonemes("zzz"), "Z IY1 _ Z IY1 _ Z IY1 .");
}

TEST_F(Voice, NothingToSayComposesNothing) {
    for (const char *text : {"", "   ", "\x01\x02"}) {
        voice_speak(reinterpret_cast<const unsigned char *>(text), static_cast<unsigned char>(std::strlen(text)));
        EXPECT_EQ(voice_stream_length, 0u) << "'" << text << "'";
    }
}

TEST_F(Voice, StreamStartsSilentAndEndsWithAStopFrame) {
    const std::vector<frame> frames = frames_of("hello");
    ASSERT_GT(frames.size(), 6u);
    EXPECT_EQ(frames[0].energy, 0u);
    EXPECT_EQ(frames.back().energy, 15u);
    for (size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_NE(frames[i].energy, 15u) << "stop frame inside";
    EXPECT_GE(voice_stream_length, 9u);
}

TEST_F(Voice, LongLinesAreCutToTheStreamBuffer) {
    std::string text;
    while (text.size() < 240) text += "1234567 ";
    const std::vector<frame> frames = frames_of(text);
    EXPECT_LE(voice_stream_length, static_cast<unsigned>(VOICE_STREAM_SIZE));
    EXPECT_EQ(frames.back().energy, 15u);
}

std::set<unsigned> voiced_pitches(const std::vector<frame> &frames) {
    std::set<unsigned> out;
    for (const frame &f : frames)
        if (f.energy && f.energy != 15 && f.pitch) out.insert(f.pitch);
    return out;
}

unsigned total_energy(const std::vector<frame> &frames) {
    unsigned e = 0;
    for (const frame &f : frames)
        if (f.energy != 15) e += f.energy;
    return e;
}

unsigned silent(const std::vector<frame> &frames) {
    unsigned n = 0;
    for (const frame &f : frames) n += f.energy == 0;
    return n;
}

TEST_F(Voice, SettingsShapeTheFrames) {
    const std::string line = "we were away a year ago";
    const std::vector<frame> normal = frames_of(line);

    voice_set.fixed_pitch = 1;
    const std::set<unsigned> level = voiced_pitches(frames_of(line));
    EXPECT_EQ(level.size(), 1u) << "F keeps the pitch level";
    EXPECT_GT(voiced_pitches(normal).size(), 4u) << "P gives intonation";
    voice_set.pitch = 40;
    const std::set<unsigned> higher = voiced_pitches(frames_of(line));
    ASSERT_EQ(higher.size(), 1u);
    EXPECT_LT(*higher.begin(), *level.begin()) << "a higher pitch is a shorter period";
    voice_defaults();

    voice_set.volume = 15;
    EXPECT_GT(total_energy(frames_of(line)), total_energy(normal));
    voice_set.volume = 6;
    EXPECT_LT(total_energy(frames_of(line)), total_energy(normal));
    voice_set.volume = 0;
    EXPECT_EQ(total_energy(frames_of(line)), 0u) << "volume 0 is silent";
    voice_defaults();

    voice_set.word_delay = 4;
    EXPECT_EQ(silent(frames_of(line)), silent(normal) + 4 * 5) << "four frames after each of five words";
    voice_defaults();

    voice_set.compressed = 1;
    EXPECT_LT(frames_of(line).size() * 10, normal.size() * 8) << "compressed speech is shorter";
}

TEST_F(Voice, VolumeStepsTheEnergyOfEveryFrame) {
    // Each volume moves every frame's level by its offset in quarter steps
    // (volume_quarters, stored VOLUME_BIAS steps up), the fraction rounding
    // up on some frames and down on others, the same frames at every
    // volume: each frame has one share (0-3 quarters) that gives its level
    // at all of them, except that a frame after a silent one takes none
    // (it starts from a lattice that may still ring, and stays a whole
    // number of steps under its level at volume 12, as at a volume of
    // whole steps). A frame that would drop under the lowest level holds
    // it for HOLD_STEPS steps and then goes silent; none goes past the top
    // level, 14. A half step rounds up on about half the frames. Volume 1
    // is at least 30 dB below volume 12 in frame power, and 15 above it.
    const std::string line = "the quick brown fox jumps over the lazy dog, she sells sea shells";
    const std::vector<frame> normal = frames_of(line);
    const auto &table = tms5220_standard_set.energy;
    auto power = [&](const std::vector<frame> &frames) {
        double p = 0;
        for (const frame &f : frames) p += double(table[f.energy]) * table[f.energy];
        return p;
    };
    auto level = [](int e, int volume, int share) {
        const int steps = (4 * e + volume_quarters[volume] + share) / 4 - VOLUME_BIAS;
        return steps <= 0 ? steps > -HOLD_STEPS : std::min(steps, 14);
    };
    std::vector<std::vector<frame>> at(16);
    double previous = 0;
    for (unsigned volume = 1; volume <= 15; ++volume) {
        voice_set.volume = static_cast<unsigned char>(volume);
        at[volume] = frames_of(line);
        ASSERT_EQ(at[volume].size(), normal.size());
        const double p = power(at[volume]);
        EXPECT_GT(p, previous) << volume;
        previous = p;
    }
    ASSERT_EQ(volume_quarters[DEFAULT_VOLUME] % 4, 0);
    const int half = 6;                  // a volume with half a step to share out
    ASSERT_EQ(volume_quarters[half] % 4, 2);
    unsigned up = 0, shared = 0;
    for (size_t i = 0; i < normal.size(); ++i) {
        SCOPED_TRACE(i);
        const int e = normal[i].energy;
        if (e == 0 || e == 15) {
            for (unsigned volume = 1; volume <= 15; ++volume) EXPECT_EQ(at[volume][i].energy, e) << volume;
            continue;
        }
        bool fits = false;
        for (int share = 0; share < 4 && !fits; ++share) {
            fits = true;
            for (unsigned volume = 1; volume <= 15; ++volume) {
                const bool after_silence = i > 0 && at[volume][i - 1].energy == 0;
                fits = fits && at[volume][i].energy == level(e, volume, after_silence ? 0 : share);
            }
        }
        EXPECT_TRUE(fits) << "level " << e << " at volume 12";
        if (level(e, half, 0) > 1 && at[half][i - 1].energy != 0) {
            ++shared;
            up += at[half][i].energy == level(e, half, 2);
        }
    }
    ASSERT_GE(shared, 30u);
    EXPECT_NEAR(double(up) / shared, 0.5, 0.15) << "half a step rounds up on half the frames";
    voice_set.volume = 0;
    EXPECT_EQ(power(frames_of(line)), 0.0) << "volume 0 is silent";
    voice_defaults();
    EXPECT_GT(10 * std::log10(power(normal) / power(at[1])), 30.0);
    EXPECT_GT(10 * std::log10(power(at[15]) / power(normal)), 6.0);
}


// The frames before the stream's closing silence and stop frame.
std::vector<frame> sounding_end(std::vector<frame> frames) {
    while (!frames.empty() && (frames.back().energy == 0 || frames.back().energy == 15)) frames.pop_back();
    return frames;
}

unsigned unvoiced_sounding(const std::vector<frame> &frames) {
    unsigned n = 0;
    for (const frame &f : frames) n += f.energy && f.energy != 15 && !f.pitch;
    return n;
}

TEST_F(Voice, ConsonantsAtAPhrasesEndFadeOut) {
    // A phrase-final stop is released and its burst decays over frames of
    // its own; a nasal's murmur and a fricative's noise fade too. Cut off
    // at a level frame, the listener hears such endings as d.
    struct {
        const char *text;
        unsigned tail;   // frames at the last target, the first sent, the rest repeats
    } cases[] = {{"cap", 5}, {"beat", 5}, {"back", 5}, {"man", 3}, {"mass", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<frame> frames = sounding_end(frames_of(c.text));
        ASSERT_GT(frames.size(), c.tail);
        unsigned run = 1;
        while (run < frames.size() && frames[frames.size() - run].repeat) ++run;
        EXPECT_GE(run, c.tail);
        const size_t first = frames.size() - run;
        for (size_t i = first + 1; i < frames.size(); ++i) EXPECT_LE(frames[i].energy, frames[i - 1].energy) << i;
        EXPECT_LT(frames.back().energy, frames[first].energy) << "the tail fades";
    }
    // the vowel's voice fades into a final stop's closure
    const std::vector<frame> cap = frames_of("cap");
    size_t closure = 1;
    while (closure < cap.size() && !(cap[closure].energy == 0 && cap[closure - 1].energy != 0 && cap[closure - 1].pitch))
        ++closure;
    ASSERT_LT(closure, cap.size());
    ASSERT_GE(closure, 2u);
    EXPECT_LE(cap[closure - 1].energy + 4, cap[closure - 2].energy);
    // inside a phrase a word's last stop has no tail: before a sonorant no
    // burst either (held unreleased), before a vowel or an obstruent one
    // burst; a comma ends the phrase and the fading burst comes back
    const struct {
        const char *text;
        unsigned unvoiced;
    } joins[] = {{"map", 5}, {"map now", 0}, {"map lay", 0}, {"map a", 1}, {"map bay", 1}, {"map, now", 5}};
    for (const auto &c : joins) EXPECT_EQ(unvoiced_sounding(frames_of(c.text)), c.unvoiced) << c.text;
}

}  // namespace
