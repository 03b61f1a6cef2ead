// The talker running in the machine: booted by the engine, fed one
// character at a time, speaking through the chip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "cpu6502/cpu.h"
#include "engine/feed.h"
#include "engine/instance.h"
#include "engine/orvalo.h"
#include "tests/talker/frame_stream.h"
#include "tests/talker/images.h"

using namespace talker_test;

namespace {

const uint8_t defaults[setting_count] = {24, 0, 12, 0, 99, 0, 0, 1};

// What one spoken line left in the sample store.
struct speech {
    std::vector<int16_t> samples;
    std::vector<uint8_t> talking;
    bool talking_at_return = false;  // the chip was still busy when CR returned

    bool has_loud_talk() const {
        for (size_t i = 0; i < samples.size(); ++i)
            if (talking[i] && std::abs(samples[i]) > 150) return true;
        return false;
    }
    // Once the chip starts it keeps talking until it is done: the FIFO was
    // never left to run dry in between.
    bool talks_without_break() const {
        size_t first = 0;
        while (first < talking.size() && !talking[first]) ++first;
        size_t last = talking.size();
        while (last > first && !talking[last - 1]) --last;
        for (size_t i = first; i < last; ++i)
            if (!talking[i]) return false;
        return first < last;
    }
    double rms() const {
        double sum = 0;
        for (int16_t s : samples) sum += static_cast<double>(s) * s;
        return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
    }
};

using frame_stream::frame;

class TalkerRun : public ::testing::Test {
protected:
    void SetUp() override {
        char message[256] = "";
        o = orvalo_create(loader_path.c_str(), talker_path.c_str(), message, sizeof message);
        ASSERT_NE(o, nullptr) << message;
    }
    void TearDown() override { orvalo_destroy(o); }

    uint8_t *ram() { return o->memory.main_ram; }
    std::vector<uint8_t> settings() { return {ram() + settings_cell, ram() + settings_cell + setting_count}; }
    uint8_t line_length() { return ram()[line_length_cell]; }

    void feed(const std::string &bytes) {
        for (char c : bytes) feed_char(o, static_cast<uint8_t>(c));
    }

    // Feeds the line and its carriage return, then lets the chip finish the
    // way the renderer does.
    speech say(const std::string &line) {
        const uint64_t start = o->sample_count;
        feed(line);
        feed_char(o, 0x0D);
        speech result;
        result.talking_at_return = tms5220_talk_status(&o->chip) != 0;
        for (int wait = 0; tms5220_talk_status(&o->chip) && wait < 4000000; ++wait) advance_cycles(o, 127);
        result.samples.assign(o->samples + start, o->samples + o->sample_count);
        result.talking.assign(o->talk_flags + start, o->talk_flags + o->sample_count);
        return result;
    }

    // The frames of the last line, decoded from the talker's stream buffer
    // up to and including the stop frame.
    std::vector<frame> last_frames() { return frame_stream::decode(ram() + stream_buffer, 0x2F00); }

    orvalo_instance *o = nullptr;
};

std::set<uint8_t> voiced_pitches(const std::vector<frame> &frames) {
    std::set<uint8_t> out;
    for (const frame &f : frames)
        if (f.energy != 0 && f.energy != 15 && f.pitch) out.insert(f.pitch);
    return out;
}

// Pitch period in samples of a pitch index in the chip's standard set.
size_t standard_pitch_period(uint8_t index) {
    static const uint8_t periods[64] = {
        0,  15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
        36, 37, 38, 39, 40, 41, 42, 44, 46, 48, 50, 52, 53, 56, 58, 60, 62, 65, 68, 70, 72, 76,
        78, 80, 84, 86, 91, 94, 98, 101, 105, 109, 114, 118, 122, 127, 132, 137, 142, 148, 153, 159};
    return periods[index & 63];
}

TEST_F(TalkerRun, BootHooksTheOutputAndStartsFromTheDefaults) {
    EXPECT_STREQ(orvalo_textalker_version(o), "0.1-orvalo");
    EXPECT_EQ(o->output_routine, talker_base);
    EXPECT_EQ(settings(), std::vector<uint8_t>(defaults, defaults + setting_count));
    EXPECT_EQ(line_length(), 0);
    EXPECT_EQ(o->overrun_count, 0u);
    EXPECT_FALSE(o->emulation_failed);
}

// The tables above the loader are read-only: once the talker is installed
// they hold the image's bytes, the cells the boot set for its own use
// among them, and speaking leaves them so.
TEST_F(TalkerRun, TablesAboveTheLoaderHoldTheImageAfterBootAndSpeech) {
    const std::vector<uint8_t> image = read_file(talker_path);
    const auto expect_tables = [&] {
        for (const auto &[from, to] : {std::pair<size_t, size_t>{loader_base, 0xC000}, {0xC100, 0xD000}}) {
            ASSERT_LE(to - talker_base, image.size());
            for (size_t a = from; a < to; ++a)
                ASSERT_EQ(ram()[a], image[a - talker_base]) << "at $" << std::hex << a;
        }
    };
    expect_tables();
    say("Tables stay put.");
    expect_tables();
}

TEST_F(TalkerRun, OutputRoutineGivesTheRegistersBackAndRunsBriefly) {
    for (char c : std::string("Say it, 42 times!\t~")) {
        SCOPED_TRACE(c);
        cpu.x = 0x5A;
        cpu.y = 0xA5;
        const uint32_t before = cpu_cycles;
        feed_char(o, static_cast<uint8_t>(c));
        EXPECT_LT(cpu_cycles - before, 1000u);
        EXPECT_EQ(cpu.a, static_cast<uint8_t>(c | 0x80));
        EXPECT_EQ(cpu.x, 0x5A);
        EXPECT_EQ(cpu.y, 0xA5);
    }
    EXPECT_EQ(line_length(), 19);
    EXPECT_EQ(o->overrun_count, 0u);
}

struct command_case {
    const char *bytes;
    std::vector<uint8_t> changes;  // {slot, value} pairs against the defaults
    uint8_t gathered;              // characters left in the line buffer
};

TEST_F(TalkerRun, CtrlECommandsSetTheirValuesWithinRange) {
    const command_case cases[] = {
        {"\x05" "30P", {pitch, 30}, 0},
        {"\x05" "7F", {pitch, 7, fp_mode, 1}, 0},
        {"\x05" "7F\x05" "p", {pitch, 7}, 0},               // no digits: pitch kept, mode back to P
        {"\x05" "123456P", {pitch, 63}, 0},                  // saturates, then capped
        {"\x05" "64F", {pitch, 63, fp_mode, 1}, 0},
        {"\x05" "99V", {volume, 15}, 0},
        {"\x05" "0v", {volume, 0}, 0},
        {"\x05" "V", {}, 0},
        {"\x05" "20D", {word_delay, 15}, 0},
        {"\x05" "3d", {word_delay, 3}, 0},
        {"\x05" "150R", {repeat_filter, 99}, 0},
        {"\x05" "0R", {repeat_filter, 0}, 0},
        {"\x05" "C", {compressed, 1}, 0},
        {"\x05" "C\x05" "E", {}, 0},
        {"\x05" "L", {lw_mode, 1}, 0},
        {"\x05" "L\x05" "w", {}, 0},
        {"\x05" "N", {nsa_mode, 0}, 0},
        {"\x05" "a", {nsa_mode, 2}, 0},
        {"\x05" "N\x05" "S", {}, 0},
        {"\x05" "\x05" "V", {}, 1},                          // the second 0x05 ends it; V is text
        {"\x05" "12X", {}, 0},                               // unknown letter: dropped
        {"ab\x05" "9Vcd", {volume, 9}, 4},
        {"\x05" "40P\x05" "9V\x05" "5D\x05" "7R\x05" "C\x05" "L\x05" "A\x05" "T", {}, 0},
    };
    for (const command_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        feed("\x05" "T");
        feed_char(o, 0x0D);
        feed(c.bytes);
        std::vector<uint8_t> expected(defaults, defaults + setting_count);
        for (size_t i = 0; i + 1 < c.changes.size(); i += 2) expected[c.changes[i]] = c.changes[i + 1];
        EXPECT_EQ(settings(), expected);
        EXPECT_EQ(line_length(), c.gathered);
    }
}

TEST_F(TalkerRun, RepeatThresholdCutsLongRuns) {
    struct {
        const char *threshold;
        const char *text;
        uint8_t gathered;
    } const cases[] = {
        {"3", "aaaaaaaa", 3},
        {"3", "aaabbbbbaa", 8},
        {"1", "abababab", 8},
        {"0", "aaaaaaaa", 8},  // 0 keeps everything
        {"99", "----------", 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        feed_char(o, 0x0D);
        feed(std::string("\x05") + c.threshold + "R");
        feed(c.text);
        EXPECT_EQ(line_length(), c.gathered);
    }
}

TEST_F(TalkerRun, ALineIsSpokenAsSoundingSpeechWithoutGaps) {
    const speech s = say("Hello world, this is orvalo.");
    EXPECT_TRUE(s.talking_at_return) << "the talker should hand the rest of the FIFO to the chip";
    EXPECT_TRUE(s.has_loud_talk());
    EXPECT_TRUE(s.talks_without_break());
    EXPECT_EQ(o->chip.frame_energy, 15) << "speech should end on the stop frame";
    EXPECT_EQ(line_length(), 0);
    EXPECT_EQ(o->overrun_count, 0u);
    EXPECT_FALSE(o->emulation_failed);
    // A second line speaks just as well once the first has finished.
    const speech again = say("again");
    EXPECT_TRUE(again.has_loud_talk());
    EXPECT_TRUE(again.talks_without_break());
}

TEST_F(TalkerRun, FifoKeepsUpWithTheFastestChip) {
    // Fastest frame rate at four times the speed: frames drain the FIFO
    // about sixteen times as fast as by default.
    tms5220_set_speed(&o->chip, 4.0);
    o->chip.rate_select = o->chip.rate_select_saved = 3;
    for (const char *setup : {"\x05" "E", "\x05" "C"}) {
        SCOPED_TRACE(setup);
        feed(setup);
        const speech s = say("The quick brown fox jumps over the lazy dog, 0123456789 times!");
        EXPECT_TRUE(s.has_loud_talk());
        EXPECT_TRUE(s.talks_without_break());
        EXPECT_EQ(o->chip.frame_energy, 15);
    }
}

TEST_F(TalkerRun, TheLongestStreamFitsItsBuffer) {
    // A full line of voiced letters, each with the longest gap after it,
    // is the most a line can compose to; it must still end on a stop frame.
    tms5220_set_speed(&o->chip, 4.0);
    o->chip.rate_select = o->chip.rate_select_saved = 3;
    feed("\x05" "0R\x05" "15D\x05" "L\x05" "A\x05" "E");
    const speech s = say(std::string(255, 'a'));
    EXPECT_TRUE(s.talks_without_break());
    EXPECT_EQ(o->chip.frame_energy, 15);
    EXPECT_EQ(o->overrun_count, 0u);
}

TEST_F(TalkerRun, EveryCharacterCanBeSpokenAlone) {
    for (int c = 0x20; c < 0x7F; ++c) {
        SCOPED_TRACE(c);
        feed("\x05" "A");  // every mark sounded
        const speech s = say(std::string(1, static_cast<char>(c)));
        if (c == ' ') continue;
        EXPECT_TRUE(s.has_loud_talk());
        EXPECT_TRUE(s.talks_without_break());
        EXPECT_EQ(o->chip.frame_energy, 15);
    }
    EXPECT_EQ(o->overrun_count, 0u);
}

TEST_F(TalkerRun, AnEmptyLineLeavesTheChipAlone) {
    const speech s = say("");
    EXPECT_FALSE(s.talking_at_return);
    EXPECT_EQ(o->chip.external_mode, 0);
    for (uint8_t t : s.talking) EXPECT_EQ(t, 0);
}

TEST_F(TalkerRun, AFullBufferIsSpokenAndGatheringGoesOn) {
    const std::string word = "abcdefghi ";
    std::string text;
    while (text.size() < 255) text += word;
    text.resize(255);
    feed(text);
    EXPECT_EQ(line_length(), 255);
    EXPECT_EQ(tms5220_talk_status(&o->chip), 0);
    feed("xyz");
    EXPECT_EQ(line_length(), 3);
    EXPECT_NE(tms5220_talk_status(&o->chip), 0) << "the full buffer should be speaking";
    const speech rest = say("");  // the CR waits for the first part, then says xyz
    EXPECT_TRUE(rest.has_loud_talk());
    EXPECT_EQ(o->overrun_count, 0u);
}

TEST_F(TalkerRun, PitchSettingPicksThePitchIndexOfVoicedFrames) {
    // A level pitch (F) gives every voiced frame the same index, lower (a
    // shorter period) for a higher setting; P varies it along the line.
    uint8_t previous = 64;
    for (const char *setting : {"0F", "12F", "24F", "40F", "63F"}) {
        SCOPED_TRACE(setting);
        feed(std::string("\x05") + setting);
        say("a dog");
        const std::vector<frame> frames = last_frames();
        const std::set<uint8_t> pitches = voiced_pitches(frames);
        ASSERT_EQ(pitches.size(), 1u);
        EXPECT_LE(*pitches.begin(), previous);
        EXPECT_LT(*pitches.begin(), 64);
        if (std::string(setting) != "0F") {
            EXPECT_LT(*pitches.begin(), previous);
        }
        previous = *pitches.begin();
    }
    feed("\x05" "24P");
    say("is it a dog");
    EXPECT_GT(voiced_pitches(last_frames()).size(), 3u);
}

TEST_F(TalkerRun, QuestionsRiseAndStatementsFall) {
    // The last voiced frame against the line's first: a smaller pitch index
    // is a higher voice.
    struct {
        const char *line;
        bool rises;
    } const cases[] = {{"you saw the man.", false}, {"you saw the man?", true}, {"you saw the man", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        say(c.line);
        std::vector<uint8_t> voiced;
        for (const frame &f : last_frames())
            if (f.pitch) voiced.push_back(f.pitch);
        ASSERT_GT(voiced.size(), 4u);
        if (c.rises) {
            EXPECT_LT(voiced.back() + 2, voiced.front());
        } else {
            EXPECT_GT(voiced.back(), voiced.front() + 2);
        }
    }
}

TEST_F(TalkerRun, FramesReachTheChipIntact) {
    // The chip ends holding the indices of the line's last full frame, as
    // composed in the stream buffer, bit for bit.
    for (const char *line : {"bee", "see", "hello world", "\x05" "C" "fish"}) {
        SCOPED_TRACE(line);
        say(line);
        const std::vector<frame> frames = last_frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().energy, 15) << "the stream ends with a stop frame";
        const frame *full = nullptr;
        uint8_t pitch = 0;
        for (const frame &f : frames) {
            if (f.energy != 0 && f.energy != 15) pitch = f.pitch;
            if (f.energy != 0 && f.energy != 15 && !f.repeat) full = &f;
        }
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(o->chip.frame_pitch, pitch);
        const size_t count = full->pitch ? 10 : 4;
        EXPECT_EQ(std::vector<uint8_t>(o->chip.frame_k, o->chip.frame_k + count),
                  std::vector<uint8_t>(full->k, full->k + count));
        EXPECT_EQ(o->chip.frame_energy, 15);
    }
}

TEST_F(TalkerRun, VoicedSpeechRepeatsAtThePitchPeriod) {
    feed("\x05" "24F");
    const speech s = say("ah");
    const std::set<uint8_t> pitches = voiced_pitches(last_frames());
    ASSERT_EQ(pitches.size(), 1u);
    const size_t period = standard_pitch_period(*pitches.begin());
    // Normalised autocorrelation over the loud middle of the vowel.
    size_t first = 0;
    while (first < s.samples.size() && std::abs(s.samples[first]) < 1000) ++first;
    const size_t from = first + 400, length = 600;
    ASSERT_LT(from + length + period + 4, s.samples.size());
    auto correlation = [&](size_t lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = from; i < from + length; ++i) {
            const double x = s.samples[i], y = s.samples[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        return xy / std::sqrt(xx * yy);
    };
    EXPECT_GT(correlation(period), 0.9);
    EXPECT_GT(correlation(period), correlation(period - 3));
    EXPECT_GT(correlation(period), correlation(period + 3));
}

TEST_F(TalkerRun, LouderVolumeGivesLouderSpeech) {
    // A vowel grows step by step, and up to the default, where it is at
    // the chip's ceiling, it hardly ever reaches full scale (the old scale
    // clipped one sample in twenty at 15); above it every frame still rises
    // about 3 dB a unit and may clip.
    double previous = 0;
    for (const char *volume : {"3", "8", "12", "15"}) {
        SCOPED_TRACE(volume);
        feed(std::string("\x05") + volume + "V");
        const speech s = say("aaha");
        const double rms = s.rms();
        EXPECT_GT(rms, previous * 1.5);
        previous = rms;
        size_t full_scale = 0;
        for (int16_t v : s.samples) full_scale += v == INT16_MAX || v == INT16_MIN;
        if (std::string(volume) != "15") {
            EXPECT_LT(full_scale, s.samples.size() / 500);
        }
    }
}

TEST_F(TalkerRun, ModesChangeWhatIsSaid) {
    // Each pair: the first setting gives shorter speech than the second.
    struct {
        const char *shorter;
        const char *longer;
        const char *line;
    } const cases[] = {
        {"C", "E", "hello world"},  // compressed sounds and pauses
        {"W", "L", "hello"},        // spelt letter by letter
        {"0D", "5D", "a b c"},      // word delay
        {"N", "S", "a # b"},        // symbols named from S on
        {"S", "A", "a, b"},         // punctuation named only in A
        {"N", "A", "(a)"},          // so are brackets
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.shorter) + " / " + c.longer + ": " + c.line);
        feed("\x05" "T\x05");
        feed(c.shorter);
        const size_t shorter = say(c.line).samples.size();
        feed("\x05" "T\x05");
        feed(c.longer);
        const size_t longer = say(c.line).samples.size();
        EXPECT_LT(shorter + 150, longer);
    }
}

TEST_F(TalkerRun, EngineSpeaksThroughTheTalker) {
    ASSERT_EQ(orvalo_set_pitch(o, 40), 0);
    ASSERT_EQ(orvalo_set_fp_mode(o, 1), 0);
    ASSERT_EQ(orvalo_speak(o, "Hello world."), 0);
    std::vector<int16_t> all;
    int16_t block[1024];
    for (uint64_t n; (n = orvalo_read(o, block, 1024)) > 0;) all.insert(all.end(), block, block + n);
    size_t loud = 0;
    for (int16_t s : all) loud += std::abs(s) > 150;
    EXPECT_GT(loud, 1000u);
    EXPECT_EQ(settings()[pitch], 40);
    EXPECT_EQ(settings()[fp_mode], 1);
    EXPECT_EQ(o->overrun_count, 0u);
}

}  // namespace
