// The engine's voice options, through the talker's committed images: each
// one must change what the voice says, in the direction it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/orvalo.h"

namespace {

const std::string root = ORVALO_SOURCE_DIR;
const std::string loader = root + "/talker/bin/loader.bin";
const std::string talker = root + "/talker/bin/talker.bin";

struct audio {
    std::vector<int16_t> samples;

    // The speech's RMS with its mean taken off, as bench/volume.sh
    // measures loudness: after a nasal or a voice bar the chip's integer
    // lattice can settle on a constant output through the silence that
    // follows, and that offset is not heard as loudness.
    double rms() const {
        if (samples.empty()) return 0;
        const double n = static_cast<double>(samples.size());
        double sum = 0, square = 0;
        for (int16_t s : samples) {
            sum += s;
            square += static_cast<double>(s) * s;
        }
        const double mean = sum / n;
        return std::sqrt(square / n - mean * mean);
    }
    // Samples at either end of the range: where the chip's output clips.
    size_t full_scale() const {
        size_t n = 0;
        for (int16_t s : samples) n += s == INT16_MAX || s == INT16_MIN;
        return n;
    }
    // The voice's pitch period in samples: the lag (30-200) at which the
    // smoothed energy envelope of the loudest stretch best repeats. The
    // envelope follows the glottal pulses, not the formants' ringing.
    size_t period() const {
        std::vector<double> envelope(samples.size(), 0.0);
        double smooth = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            smooth += (static_cast<double>(samples[i]) * samples[i] - smooth) / 8;
            envelope[i] = smooth;
        }
        size_t best_at = 0;
        double best_energy = 0;
        for (size_t i = 0; i + 1000 < samples.size(); i += 100) {
            double e = 0;
            for (size_t j = i; j < i + 1000; ++j) e += envelope[j];
            if (e > best_energy) best_energy = e, best_at = i;
        }
        double mean = 0;
        for (size_t j = best_at; j < best_at + 600; ++j) mean += envelope[j] / 600;
        std::vector<double> r(202, -2.0);
        double r_best = -2;
        for (size_t lag = 30; lag <= 200 && best_at + 600 + lag < samples.size(); ++lag) {
            double xy = 0, xx = 0, yy = 0;
            for (size_t j = best_at; j < best_at + 600; ++j) {
                const double x = envelope[j] - mean, y = envelope[j + lag] - mean;
                xy += x * y, xx += x * x, yy += y * y;
            }
            r[lag] = xy / std::sqrt(xx * yy + 1);
            r_best = std::max(r_best, r[lag]);
        }
        // Two or three periods repeat about as well as one: the shortest
        // lag that repeats nearly as well as the best is the period.
        for (size_t lag = 30; lag <= 200; ++lag)
            if (r[lag] >= 0.9 * r_best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) return lag;
        return 0;
    }
};

// Speaks the text with one setting applied (or none) in a fresh instance.
audio speak(const char *text, int (*set)(orvalo_instance *, uint32_t) = nullptr, uint32_t value = 0) {
    char message[256] = "";
    orvalo_instance *o = orvalo_create(loader.c_str(), talker.c_str(), message, sizeof message);
    audio a;
    EXPECT_NE(o, nullptr) << message;
    if (!o) return a;
    if (set) {
        EXPECT_EQ(set(o, value), 0);
    }
    EXPECT_EQ(orvalo_speak(o, text), 0);
    int16_t block[1024];
    for (uint64_t n; (n = orvalo_read(o, block, 1024)) > 0;) a.samples.insert(a.samples.end(), block, block + n);
    orvalo_destroy(o);
    return a;
}

int set_compressed(orvalo_instance *o, uint32_t on) { return orvalo_set_compressed(o, static_cast<int>(on)); }

TEST(VoiceOptions, DefaultVoiceSpeaksALoudSentence) {
    const audio a = speak("The quick brown fox jumps over the lazy dog.");
    EXPECT_GT(a.samples.size(), 8000u * 2) << "a sentence lasts seconds";
    EXPECT_GT(a.rms(), 2000.0) << "the chip is driven near full scale";
}

// The pitch as a level one (F), so that the loudest stretch of a word has
// the setting's pitch and not that of some point of its intonation.
int set_level_pitch(orvalo_instance *o, uint32_t pitch) {
    return orvalo_set_fp_mode(o, 1) || orvalo_set_pitch(o, pitch);
}

TEST(VoiceOptions, PitchRaisesTheVoice) {
    const size_t low = speak("ah", set_level_pitch, 10).period();
    const size_t normal = speak("ah", set_level_pitch, 24).period();
    const size_t high = speak("ah", set_level_pitch, 40).period();
    EXPECT_GT(low, normal + 5);
    EXPECT_GT(normal, high + 5);
}

TEST(VoiceOptions, VolumeMakesItLouderOrQuieter) {
    // Every step up is louder by about the same few dB (3 on average), over
    // more than 30 dB: volume 1 holds the loudest sounds at the chip's
    // lowest level, where they are still heard, and up to the default no
    // sample reaches full scale; above it the frames rise past their
    // ceilings, so 13-15 may clip. A text of a few sentences: in a few
    // words one sound's frames reaching the lowest levels together can
    // make a step of their own.
    const char *text = "Heavy rain caused flooding across the eastern part of the country. "
                       "Memory should be the starting point of the present. One, two, three, four, five.";
    std::vector<double> db(16, 0.0);
    EXPECT_LT(speak(text, orvalo_set_volume, 0).rms(), 1.0) << "volume 0 is silent";
    for (uint32_t volume = 1; volume <= 15; ++volume) {
        SCOPED_TRACE(volume);
        const audio a = speak(text, orvalo_set_volume, volume);
        db[volume] = 20 * std::log10(a.rms());
        if (volume <= 12) {
            EXPECT_EQ(a.full_scale(), 0u);
        }
        if (volume > 1) {
            EXPECT_GT(db[volume] - db[volume - 1], 1.5);
            EXPECT_LT(db[volume] - db[volume - 1], 5.0);
        }
    }
    EXPECT_NEAR((db[15] - db[1]) / 14, 3.0, 0.4);
    EXPECT_GT(db[1], db[12] - 40.0) << "volume 1 is still heard";
    const audio loudest = speak("hello there, we were away a year ago! seven, nine, one?", orvalo_set_volume, 15);
    EXPECT_GT(loudest.rms(), 2000.0);
}

TEST(VoiceOptions, WordDelayLengthensTheGaps) {
    const size_t normal = speak("one two three four").samples.size();
    const size_t delayed = speak("one two three four", orvalo_set_word_delay, 8).samples.size();
    // Three gaps of eight 25 ms frames.
    EXPECT_NEAR(static_cast<double>(delayed - normal), 3 * 8 * 200.0, 400.0);
}

TEST(VoiceOptions, RepeatFilterCollapsesRuns) {
    const size_t all = speak("zzzzzzzz").samples.size();
    const size_t two = speak("zzzzzzzz", orvalo_set_repeat_filter, 2).samples.size();
    EXPECT_LT(two * 3, all);
}

TEST(VoiceOptions, CompressedSpeechIsShorter) {
    const size_t normal = speak("this sentence is spoken twice, once compressed.").samples.size();
    const size_t compressed =
        speak("this sentence is spoken twice, once compressed.", set_compressed, 1).samples.size();
    EXPECT_LT(compressed * 10, normal * 8);
}

}  // namespace
