// What the scheduler and the renderer hand to Textalker, seen through a
// stand-in that logs every character it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/instance.h"
#include "engine/scheduler.h"
#include "fixture.h"

namespace {

// The settings a new record starts with, as Ctrl-E sequences: pitch 24, volume 12, word delay 0,
// repeat filter 99, compressed off. The literals are broken after \x05 because a hex escape takes
// in every hex digit that follows it, so \x0524P would not give byte 5 and then 24P.
const std::string prologue = "\x05" "24P\x05" "12V\x05" "0D\x05" "99R\x05" "E";

// Boots an instance on the fixture's loader and Textalker and destroys it when the test ends. If
// orvalo_create fails, o stays null, so a test must assert on it before it calls speak.
struct booted {
    orvalo_instance *o = nullptr;
    booted() {
        const fixture::temp_file lp = fixture::write_file("sched_loader", fixture::loader());
        const fixture::temp_file tp = fixture::write_file("sched_obj", fixture::textalker());
        char message[256];
        o = orvalo_create(lp.c_str(), tp.c_str(), message, sizeof message);
        if (o) fixture::clear_received(o);
    }
    ~booted() { orvalo_destroy(o); }

    // Speaks the text to its end and returns what Textalker received.
    std::string speak(const std::string &text) {
        // EXPECT and not ASSERT, because the fatal macros return without a value and would not
        // compile in a function that returns a string.
        EXPECT_EQ(orvalo_speak(o, text.c_str()), 0);
        int16_t block[256];
        // Reading drives the rendering: later utterances reach Textalker as this loop goes on. The
        // samples themselves are ignored.
        while (orvalo_read(o, block, 256) > 0) {
        }
        std::string got = fixture::received(o);
        fixture::clear_received(o);
        return got;
    }
};

}  // namespace

TEST(Render, PrologueOnlyBeforeTheFirstUtterance) {
    booted b;
    ASSERT_NE(b.o, nullptr);
    EXPECT_EQ(b.speak("Hi"), prologue + "Hi\r");
    EXPECT_EQ(b.speak("there"), "there\r");
    EXPECT_EQ(b.o->settings_dirty, 0);

    ASSERT_EQ(orvalo_set_fp_mode(b.o, 1), 0);
    ASSERT_EQ(orvalo_set_pitch(b.o, 30), 0);
    ASSERT_EQ(orvalo_set_compressed(b.o, 1), 0);
    // Three changes before one utterance give one prologue, which restates the unchanged volume,
    // delay and filter too. fp_mode 1 turns the pitch letter P into F, and compressed 1 turns the
    // closing E into C.
    EXPECT_EQ(b.speak("ok"), "\x05" "30F\x05" "12V\x05" "0D\x05" "99R\x05" "Cok\r");
}

TEST(Render, OneCharacterUtteranceIsSpelledAndModesRestored) {
    booted b;
    ASSERT_NE(b.o, nullptr);
    b.speak("warm up");
    EXPECT_EQ(b.speak("x"), "\x05L\x05" "Ax\x05S\x05W\r");
    // Written straight into the record, since the setters would raise settings_dirty and put a
    // prologue before the next text. After the letter, N now restores nsa_mode 0 and L restores
    // lw_mode 1, where S and W stood for 1 and 0.
    b.o->nsa_mode = 0;
    b.o->lw_mode = 1;
    EXPECT_EQ(b.speak("y"), "\x05L\x05" "Ay\x05N\x05L\r");
}

TEST(Render, TracksTheUtterancesOwnCtrlESequences) {
    booted b;
    ASSERT_NE(b.o, nullptr);
    b.speak("warm up");
    // The rows share one instance, so each expects what the rows before it left behind. Numbers
    // beyond a range are clamped: 99V gives volume 15, 123456P pitch 63, 150R filter 99. The p
    // without a number leaves the pitch at 24, and a Ctrl-E at the end of the text changes
    // nothing. 7f sets both pitch 7 and fp_mode 1.
    struct row {
        std::string text;
        uint32_t pitch, fp_mode, volume, repeat_filter, nsa_mode;
    } rows[] = {
        {"a\x05" "99Vb", 24, 0, 15, 99, 1},
        {"a\x05p", 24, 0, 15, 99, 1},
        {"a\x05" "123456Pb", 63, 0, 15, 99, 1},
        {"a\x05" "7f", 7, 1, 15, 99, 1},
        {"ab\x05", 7, 1, 15, 99, 1},
        {"a\x05\x05Vb", 7, 1, 15, 99, 1},
        {"\x05" "150Rx\x05N", 7, 1, 15, 99, 0},
        {"\x05" "3R\x05" "A", 7, 1, 15, 3, 2},
    };
    for (const row &r : rows) {
        b.speak(r.text);
        EXPECT_EQ(b.o->pitch, r.pitch) << r.text;
        EXPECT_EQ(b.o->fp_mode, r.fp_mode) << r.text;
        EXPECT_EQ(b.o->volume, r.volume) << r.text;
        EXPECT_EQ(b.o->repeat_filter, r.repeat_filter) << r.text;
        EXPECT_EQ(b.o->nsa_mode, r.nsa_mode) << r.text;
        // Textalker got these sequences within the text itself, so keeping track of them must not
        // call for another prologue.
        EXPECT_EQ(b.o->settings_dirty, 0) << r.text;
    }
}

TEST(Scheduler, LinesCommandsAndLiteralBytes) {
    struct row {
        const char *name;
        std::string text;
        uint32_t raw;
        std::string received;
        uint32_t malformed;
    } rows[] = {
        {"two lines", "one\rtwo", 0, "one\rtwo\r", 0},
        {"only carriage returns", "\r\r\r", 0, "", 0},
        {"line feed is a space", "one\ntwo", 0, "one two\r", 0},
        {"blank line ends the line", "one\n \ntwo", 0, "one\rtwo\r", 0},
        {"line feed after a carriage return", "one\r\ntwo", 0, "one\rtwo\r", 0},
        {"raw keeps line feeds", "one\ntwo", 1, "one\ntwo\r", 0},
        {"doubled 0x04, normalised", "a\x04\x04" "b", 0, "ab\r", 0},
        {"doubled 0x04, raw", "a\x04\x04" "b", 1, "a\x04" "b\r", 0},
        {"lone 0x04 at the end", "ab\x04", 0, "ab\r", 1},
        {"blank before the letter", "\x04" "7 I", 0, " I\r", 1},
        {"command splits utterances", "Hello\x04" "2Fworld", 0, "Hello\rworld\r", 0},
        {"inline mark does not split", "Hi \x04" "3Ithere", 0, "Hi there\r", 0},
        {"bad mark splits", "Hi \x04" "1.5Ithere", 0, "Hi \rthere\r", 1},
        {"unknown letter consumed", "ab\x04xcd", 0, "ab\rcd\r", 1},
        {"accents normalised", "caf\xC3\xA9", 0, "cafe\r", 0},
        {"raw keeps bytes", "caf\xC3\xA9", 1, "caf\xC3\xA9\r", 0},
    };
    for (const row &r : rows) {
        // A new instance for each row, since the raw setting and the malformed count would carry
        // over.
        booted b;
        ASSERT_NE(b.o, nullptr);
        b.speak("warm up");
        ASSERT_EQ(orvalo_set_raw(b.o, r.raw), 0);
        const std::string got = b.speak(r.text);
        std::string expected;
        // The log holds seven-bit characters, so the expected bytes lose their top bit too: 0xC3
        // becomes 0x43 and 0xA9 becomes 0x29.
        for (char c : r.received) expected.push_back(static_cast<char>(c & 0x7F));
        EXPECT_EQ(got, expected) << r.name;
        EXPECT_EQ(orvalo_malformed_count(b.o), r.malformed) << r.name;
    }
}

// A line feed right after a carriage return is dropped, whatever lies between
// them that adds nothing to the utterance buffer: commands, the end of an
// utterance, of a text, of a raw run. Only a reset forgets the carriage
// return. Runs of line feeds end at commands.
TEST(Scheduler, LineFeedsAfterACarriageReturnAcrossRunsAndTexts) {
    struct step {
        uint32_t raw;
        std::string text;  // empty: orvalo_reset
    };
    // In the row with a mark between two line feeds, each line feed becomes a blank of its own,
    // hence two blanks; a blank line without the mark would have ended the line. In the reset row
    // the line feed that opens the last text counts as an ordinary one and becomes the blank
    // before two.
    struct row {
        const char *name;
        std::vector<step> steps;
        std::string received;
    } rows[] = {
        {"inline mark between", {{0, "one\r\x04" "5I\ntwo"}}, "one\rtwo\r"},
        {"blank line after a mark", {{0, "one\r\x04" "5I\n\ntwo"}}, "one\rtwo\r"},
        {"utterance ends between", {{0, "one\r\x04" "2F\ntwo"}}, "one\rtwo\r"},
        {"next text", {{0, "one\r"}, {0, "\ntwo"}}, "one\rtwo\r"},
        {"raw run before", {{1, "one\r\x04" "0R\ntwo"}}, "one\rtwo\r"},
        {"raw text before", {{1, "one\r"}, {0, "\ntwo"}}, "one\rtwo\r"},
        {"reset forgets", {{0, "one\r"}, {0, ""}, {0, "\ntwo"}}, "one\r two\r"},
        {"a command parts two line feeds", {{0, "one\n\x04" "5I\ntwo"}}, "one  two\r"},
        {"a line ending in a blank", {{0, "one \r\x04" "5I\ntwo"}}, "one \rtwo\r"},
    };
    for (const row &r : rows) {
        booted b;
        ASSERT_NE(b.o, nullptr);
        b.speak("warm up");
        std::string got;
        for (const step &s : r.steps) {
            if (s.text.empty()) {
                orvalo_reset(b.o);
                continue;
            }
            ASSERT_EQ(orvalo_set_raw(b.o, s.raw), 0);
            got += b.speak(s.text);
        }
        EXPECT_EQ(got, r.received) << r.name;
    }
}

TEST(Scheduler, SettingCommandsAndTheirRanges) {
    booted b;
    ASSERT_NE(b.o, nullptr);
    // The rows run in order on one instance and state the full settings after each command, so a
    // refused one must leave the values of the row before. A letter without a number goes back to
    // the default, as B does to 80, except I, which needs a number. F takes 2.0 but not 2.5.
    struct row {
        std::string command;
        bool malformed;
        uint32_t chunk, frame_rate, raw;
        double clock, speed;
    } rows[] = {
        {"0B", false, 0, 0, 0, 1.0, 1.0},
        {"B", false, 80, 0, 0, 1.0, 1.0},
        {"256B", true, 80, 0, 0, 1.0, 1.0},
        {"2.0F", false, 80, 2, 0, 1.0, 1.0},
        {"2.5F", true, 80, 2, 0, 1.0, 1.0},
        {"4F", true, 80, 2, 0, 1.0, 1.0},
        {"f", false, 80, 0, 0, 1.0, 1.0},
        {"4C", false, 80, 0, 0, 4.0, 1.0},
        {"0.2C", true, 80, 0, 0, 4.0, 1.0},
        {"4.5C", true, 80, 0, 0, 4.0, 1.0},
        {"c", false, 80, 0, 0, 1.0, 1.0},
        {".5S", false, 80, 0, 0, 1.0, 0.5},
        {"S", false, 80, 0, 0, 1.0, 1.0},
        {"1r", false, 80, 0, 1, 1.0, 1.0},
        {"R", false, 80, 0, 0, 1.0, 1.0},
        {"2R", true, 80, 0, 0, 1.0, 1.0},
        {"I", true, 80, 0, 0, 1.0, 1.0},
        {"1000001I", true, 80, 0, 0, 1.0, 1.0},
    };
    for (const row &r : rows) {
        const uint32_t before = orvalo_malformed_count(b.o);
        std::string text = "a\x04";
        text += r.command;
        text += "b";
        b.speak(text);
        EXPECT_EQ(orvalo_malformed_count(b.o) - before, r.malformed ? 1u : 0u) << r.command;
        EXPECT_EQ(orvalo_get_chunk(b.o), r.chunk) << r.command;
        EXPECT_EQ(orvalo_get_frame_rate(b.o), r.frame_rate) << r.command;
        EXPECT_EQ(orvalo_get_raw(b.o), r.raw) << r.command;
        EXPECT_EQ(orvalo_get_clock(b.o), r.clock) << r.command;
        EXPECT_EQ(orvalo_get_speed(b.o), r.speed) << r.command;
        EXPECT_EQ(b.o->chip.step_rate, r.speed) << r.command;
    }
}

TEST(Scheduler, MarksWithoutSamplesAreReportedAtTheEnd) {
    booted b;
    ASSERT_NE(b.o, nullptr);
    // Blanks before the number are skipped, a lone point reads as 0, and a mark may end the text,
    // hence 7, 0 and 12 with nothing malformed.
    ASSERT_EQ(orvalo_speak(b.o, "\x04  7Ia\x04.Ib\x04" "12I"), 0);
    // The stand-in speaks nothing, so only the chip's idle samples are made.
    int16_t block[16];
    std::vector<int32_t> marks;
    int32_t m = 0;
    // Marks are fetched after each read and once more when the reads have ended, so that one at
    // the very end is not missed.
    while (orvalo_read(b.o, block, 16) > 0) {
        while (orvalo_next_mark(b.o, &m)) marks.push_back(m);
    }
    while (orvalo_next_mark(b.o, &m)) marks.push_back(m);
    EXPECT_EQ(marks, (std::vector<int32_t>{7, 0, 12}));
    EXPECT_EQ(orvalo_malformed_count(b.o), 0u);
}

TEST(Scheduler, The257thPendingMarkIsMalformedAndLost) {
    booted b;
    ASSERT_NE(b.o, nullptr);
    std::string text;
    for (int i = 0; i < 257; ++i) {
        text += '\x04';
        text += std::to_string(i);
        text += 'I';
    }
    text += "end";
    ASSERT_EQ(orvalo_speak(b.o, text.c_str()), 0);
    int16_t block[16];
    while (orvalo_read(b.o, block, 16) > 0) {
    }
    EXPECT_EQ(orvalo_malformed_count(b.o), 1u);
    int count = 0;
    int32_t last = -1;
    while (orvalo_next_mark(b.o, &last)) ++count;
    EXPECT_EQ(count, 256);
    // The last number out is 255, so it was the newcomer 256 that was refused and no older mark
    // was pushed out.
    EXPECT_EQ(last, 255);
}

TEST(Scheduler, LongLinesAreChunked) {
    booted b;
    ASSERT_NE(b.o, nullptr);
    b.speak("warm up");
    std::string line;
    // Each word adds six characters with a changing digit (word4, word0, word6, word2, word8, then
    // round again), so a lost or swapped stretch is likely to show. The loop stops at 204
    // characters, and the cut to 200 leaves wo at the end.
    while (line.size() < 200) {
        line += "word";
        line += std::to_string(line.size() % 10);
        line += ' ';
    }
    line.resize(200);
    const std::string got = b.speak(line);
    std::vector<std::string> pieces;
    for (size_t start = 0; start < got.size();) {
        const size_t end = got.find('\r', start);
        ASSERT_NE(end, std::string::npos);
        pieces.push_back(got.substr(start, end - start));
        start = end + 1;
    }
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), 80u) << pieces[i];
        ASSERT_FALSE(pieces[i].empty());
        if (i + 1 < pieces.size()) {
            EXPECT_NE(pieces[i].front(), ' ') << "only the final remainder keeps a leading blank";
        }
        joined += pieces[i];
    }
    EXPECT_EQ(pieces.size(), 3u);
    // A blank at a cut may be dropped, so the texts are compared without blanks.
    auto without_blanks = [](const std::string &t) {
        std::string out;
        for (char c : t) {
            if (c != ' ') out.push_back(c);
        }
        return out;
    };
    EXPECT_EQ(without_blanks(joined), without_blanks(line)) << "no text is lost between pieces";

    // A long line broken off by a reset, or followed by shorter lines once
    // it is done, leaves nothing of its end behind for the next lines.
    int16_t block[256];
    ASSERT_EQ(orvalo_speak(b.o, line.c_str()), 0);
    ASSERT_GT(orvalo_read(b.o, block, 256), 0u);
    orvalo_reset(b.o);
    fixture::clear_received(b.o);
    EXPECT_EQ(b.speak("Hi\rthere"), "Hi\rthere\r");
    EXPECT_EQ(b.speak(line + "\rHi\rthere"), got + "Hi\rthere\r");

    // Chunk 0 turns the cutting off: all 200 characters go out as one utterance.
    ASSERT_EQ(orvalo_set_chunk(b.o, 0), 0);
    EXPECT_EQ(b.speak(line), line + "\r");
}

TEST(Scheduler, ParseCommandNumber) {
    // result is 1 when a number was read, and end_pos is the index just past it: 1.2.3 stops at
    // the second point with value 1.2 and position 3. A point without digits counts as 0 and is
    // consumed.
    struct row {
        const char *text;
        int result;
        double value;
        uint64_t end_pos;
    } rows[] = {
        {"12F", 1, 12.0, 2}, {".5S", 1, 0.5, 2}, {"2.F", 1, 2.0, 2}, {".I", 1, 0.0, 1},
        {"1.2.3", 1, 1.2, 3}, {"F", 0, -1.0, 0}, {"", 0, -1.0, 0}, {"0.25C", 1, 0.25, 4},
    };
    for (const row &r : rows) {
        const auto *text = reinterpret_cast<const uint8_t *>(r.text);
        uint64_t pos = 0;
        // No row parses to -1, so the rows with result 0 also show that a failure leaves the value
        // untouched.
        double value = -1.0;
        EXPECT_EQ(parse_command_number(text, std::char_traits<char>::length(r.text), &pos, &value), r.result)
            << r.text;
        EXPECT_DOUBLE_EQ(value, r.value) << r.text;
        EXPECT_EQ(pos, r.end_pos) << r.text;
    }
}
