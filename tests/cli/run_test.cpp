// The front end's run against a scripted engine: the order of engine calls,
// refusal messages, index-mark lines, warnings and the WAV file it writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/wav.h"
#include "cli_support.h"

namespace {

// What the scripted engine does, and what it was asked.
struct script {
    bool create_fails = false;
    std::string create_message;
    // Entries are setter names such as "set_rate". A refused setter is still logged before it
    // returns -1.
    std::set<std::string> refuse;      // setters that refuse their value
    int speak_result = 0;
    int later_speak_result = 0;  // what speak returns once it has been called
    uint32_t chunk = 80;
    std::vector<uint64_t> blocks;      // sizes that successive reads return
    // The keys count blocks from 0, so an entry under 0 becomes available together with the first
    // block.
    std::map<size_t, std::vector<int32_t>> marks_after;  // reached after block i
    std::vector<int32_t> final_marks;  // reached once reads return 0
    uint32_t malformed = 0;
    uint32_t overruns = 0;
    int failed = 0;  // what orvalo_failed reports

    // Returned by get_rate and changed only by an accepted set_rate, so a refused rate leaves 8000
    // in force.
    uint32_t rate = 8000;
    size_t next_block = 0;
    // Marks waiting to be fetched, oldest first. Reads add to the end and the mark call takes from
    // the front.
    std::vector<int32_t> reached;
    // The counter runs on across blocks, so from a fresh script each sample's value is its
    // position in the whole output, and a lost or swapped block can be seen in the file.
    int16_t next_sample = 0;
    std::vector<std::string> calls;
};

// The engine calls below are captureless lambdas used as plain function pointers, so they reach
// their script through this pointer. It is set only while run() is inside the front end.
script *current = nullptr;
// Only the address matters: it serves as a non-null instance that the front end hands back and
// nothing here dereferences.
int instance_token;
orvalo_instance *token() { return reinterpret_cast<orvalo_instance *>(&instance_token); }

void log(const std::string &call) { current->calls.push_back(call); }

std::string number(double v) {
    char text[32];
    // %g drops trailing zeros, so the logs read "set_clock 1" and "set_speed 0.5".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

int setting(const char *name, const std::string &value) {
    log(std::string(name) + " " + value);
    return current->refuse.count(name) != 0 ? -1 : 0;
}

// The entries are matched to the members of engine_calls by position alone. Many neighbours share
// one signature, so two swapped entries would still compile, and only the logged names would tell
// them apart.
const engine_calls scripted = {
    [](const char *loader, const char *talker, char *message, size_t size) -> orvalo_instance * {
        // The size of the message buffer is logged too, which lets a test pin the 256 bytes that
        // the front end offers.
        log(std::string("create ") + loader + " " + talker + " " + std::to_string(size));
        if (!current->create_fails) return token();
        std::snprintf(message, size, "%s", current->create_message.c_str());
        return nullptr;
    },
    [](const orvalo_instance *) {
        log("textalker_version");
        return "2.1";
    },
    [](orvalo_instance *, uint32_t hz) {
        const int status = setting("set_rate", std::to_string(hz));
        if (status == 0) current->rate = hz;
        return status;
    },
    [](orvalo_instance *, double v) { return setting("set_clock", number(v)); },
    [](orvalo_instance *, uint32_t v) { return setting("set_frame_rate", std::to_string(v)); },
    [](orvalo_instance *, double v) { return setting("set_speed", number(v)); },
    [](orvalo_instance *, int v) { return setting("set_compressed", std::to_string(v)); },
    [](orvalo_instance *, uint32_t v) { return setting("set_pitch", std::to_string(v)); },
    [](orvalo_instance *, uint32_t v) { return setting("set_volume", std::to_string(v)); },
    [](orvalo_instance *, uint32_t v) { return setting("set_word_delay", std::to_string(v)); },
    [](orvalo_instance *, uint32_t v) { return setting("set_repeat_filter", std::to_string(v)); },
    [](orvalo_instance *, uint32_t v) { return setting("set_chunk", std::to_string(v)); },
    [](orvalo_instance *, uint32_t v) { return setting("set_raw", std::to_string(v)); },
    [](const orvalo_instance *) {
        log("get_rate");
        return current->rate;
    },
    [](orvalo_instance *, const char *text) {
        // This must be worked out before the call is logged, or the entry just added would make
        // even the first speak look like a later one.
        const bool first = std::none_of(current->calls.begin(), current->calls.end(),
                                        [](const std::string &c) { return c.rfind("speak ", 0) == 0; });
        log(std::string("speak ") + text);
        return first ? current->speak_result : current->later_speak_result;
    },
    [](const orvalo_instance *) {
        log("get_chunk");
        return current->chunk;
    },
    [](orvalo_instance *, int16_t *out, uint64_t max) -> uint64_t {
        script &s = *current;
        // Consecutive reads are logged once, so an expected call list does not depend on how many
        // blocks a script holds.
        if (s.calls.empty() || s.calls.back() != "read") log("read");
        if (s.next_block == s.blocks.size()) {
            s.reached.insert(s.reached.end(), s.final_marks.begin(), s.final_marks.end());
            // Clearing the list keeps the final marks from being reported again if the front end
            // reads once more after the end.
            s.final_marks.clear();
            return 0;
        }
        // A block larger than the caller's buffer is cut and its remainder dropped, because the
        // script moves on to the next block regardless. The scripts here use blocks of at most
        // 1024 samples.
        const uint64_t n = std::min(max, s.blocks[s.next_block]);
        for (uint64_t i = 0; i < n; ++i) out[i] = s.next_sample++;
        // The lookup uses the index of the block just delivered, and the increment takes effect
        // for the next read.
        const auto marks = s.marks_after.find(s.next_block++);
        if (marks != s.marks_after.end()) s.reached.insert(s.reached.end(), marks->second.begin(), marks->second.end());
        return n;
    },
    [](orvalo_instance *, int32_t *mark) {
        script &s = *current;
        // Fetching a mark is not logged, so asking for marks between two reads does not split the
        // single "read" entry.
        if (s.reached.empty()) return 0;
        *mark = s.reached.front();
        s.reached.erase(s.reached.begin());
        return 1;
    },
    [](const orvalo_instance *) {
        log("malformed_count");
        return current->malformed;
    },
    [](const orvalo_instance *) {
        log("overrun_count");
        return current->overruns;
    },
    [](const orvalo_instance *) {
        log("failed");
        return current->failed;
    },
    [](orvalo_instance *o) {
        // The front end must destroy the very instance it was given by create.
        EXPECT_EQ(o, token());
        log("destroy");
    },
};

struct run_result {
    int status;
    std::string err;
};

run_result run(script &s, std::vector<std::string> args) {
    current = &s;
    args.insert(args.begin(), "orvalo");
    std::vector<const char *> argv;
    // The pointers refer into the strings of args, so they are collected only after the program
    // name has been inserted, which may move those strings.
    for (const std::string &a : args) argv.push_back(a.c_str());
    captured_stream err;
    const int status = run_front_end(static_cast<int>(argv.size()), argv.data(), scripted, err.file);
    // Resetting the pointer keeps the next test from reaching this script, which ends with its own
    // test.
    current = nullptr;
    return {status, err.text()};
}

std::vector<std::string> calls_without(const script &s, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &c : s.calls)
        if (c.rfind(prefix, 0) != 0) out.push_back(c);
    return out;
}

TEST(FrontEndRun, EngineCallsInOrderWithDefaults) {
    scratch_dir dir;
    script s;
    // Five samples at 8000 Hz last 0.000625 s, which the summary rounds to 0.001.
    s.blocks = {5};
    const std::string out = dir.file("o.wav");
    const run_result r = run(s, {"loader.bin", "obj.bin", "Hello.", out});
    EXPECT_EQ(r.status, 0);
    // With no options given, only clock, frame rate, speed and compression are sent, and the other
    // setters are not called. The empty speak near the end adds no text: its result tells the
    // front end whether the engine is still working.
    const std::vector<std::string> expected = {
        "create loader.bin obj.bin 256", "textalker_version", "set_clock 1", "set_frame_rate 0", "set_speed 1",
        "set_compressed 0", "get_rate", "speak Hello.", "get_chunk", "read", "malformed_count", "overrun_count",
        "failed", "speak ", "destroy"};
    EXPECT_EQ(s.calls, expected);
    EXPECT_EQ(r.err, "Textalker version 2.1\n5 samples, 0.001 s at 8000 Hz -> " + out + "\n");
}

TEST(FrontEndRun, EverySettingInItsOrder) {
    scratch_dir dir;
    script s;
    const run_result r =
        run(s, {"--raw", "--volume", "9", "--pitch", "30", "--chunk", "40", "--repeat-filter", "5", "--word-delay",
                "2", "--compressed", "--speed", "0.5", "--frame-rate", "3", "--clock", "2", "--rate", "22050",
                "l", "t", "x", dir.file("o.wav")});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> expected = {
        "set_rate 22050", "set_clock 2", "set_frame_rate 3", "set_speed 0.5", "set_compressed 1", "set_pitch 30",
        "set_volume 9", "set_word_delay 2", "set_repeat_filter 5", "set_chunk 40", "set_raw 1"};
    const std::vector<std::string> setters = calls_without(s, "create");
    // With the create entry filtered out, element 0 is the version query, and the eleven setters
    // are elements 1 to 11.
    EXPECT_EQ(std::vector<std::string>(setters.begin() + 1, setters.begin() + 12), expected);
}

TEST(FrontEndRun, NegativeValuesLeaveTheDefaultsSilently) {
    scratch_dir dir;
    script s;
    const run_result r = run(s, {"--pitch", "-5", "--volume", "-1", "--word-delay", "-2", "--repeat-filter", "-3",
                                 "--chunk", "-4", "l", "t", "x", dir.file("o.wav")});
    EXPECT_EQ(r.status, 0);
    for (const std::string &c : s.calls) EXPECT_EQ(c.find("set_pitch"), std::string::npos) << c;
    // The four left are clock, frame rate, speed and compression, which are sent on every run, so
    // none of the five negative options reached its setter.
    EXPECT_EQ(std::count_if(s.calls.begin(), s.calls.end(), [](const std::string &c) { return c.rfind("set_", 0) == 0; }),
              4);
    EXPECT_EQ(r.err.find("bad"), std::string::npos) << r.err;
}

TEST(FrontEndRun, RefusedSettingsArePrintedAndTheRunGoesOn) {
    scratch_dir dir;
    script s;
    // Compression and raw mode are left out: the expected messages cover just these nine refusals,
    // in the order of the calls.
    s.refuse = {"set_rate",  "set_clock",      "set_frame_rate",    "set_speed", "set_pitch",
                "set_volume", "set_word_delay", "set_repeat_filter", "set_chunk"};
    s.blocks = {10};
    const std::string out = dir.file("o.wav");
    const run_result r = run(s, {"--rate", "100", "--pitch", "64", "--volume", "99999999999", "--word-delay", "16",
                                 "--repeat-filter", "100", "--chunk", "256", "l", "t", "x", out});
    EXPECT_EQ(r.status, 0);
    // A value past 32 bits reaches the setter saturated, not wrapped.
    EXPECT_NE(std::find(s.calls.begin(), s.calls.end(), "set_volume 4294967295"), s.calls.end());
    EXPECT_EQ(r.err, "Textalker version 2.1\nbad --rate\nbad --clock\nbad --frame-rate\nbad --speed\nbad --pitch\n"
                     "bad --volume\nbad --word-delay\nbad --repeat-filter\nbad --chunk\n"
                     "10 samples, 0.001 s at 8000 Hz -> " + out + "\n");
    // The header takes 44 bytes and ten samples take 20 more.
    EXPECT_EQ(read_bytes(out).size(), 64u);
    // The rate sits at byte 24 in little-endian order, so 0x1F40 is stored as 40 1F. The refused
    // 100 must not end up in the header.
    EXPECT_EQ(read_bytes(out).substr(24, 4), std::string("\x40\x1f\x00\x00", 4));  // 8000 Hz
}

TEST(FrontEndRun, MarksAreReportedAtTheRunningTotal) {
    scratch_dir dir;
    script s;
    s.blocks = {1024, 300, 1024};
    // A mark is reported at the total after the block that brought it, not at a point inside the
    // block: marks 2 and -3 come with the second block, at 1024 + 300 = 1324. Mark 4 appears only
    // when a read returns 0, at the full 2348.
    s.marks_after = {{0, {1}}, {1, {2, -3}}};
    s.final_marks = {4};
    const std::string out = dir.file("o.wav");
    const run_result r = run(s, {"--rate", "22050", "l", "t", "x", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Textalker version 2.1\n"
                     "index 1 reached at sample 1024 (0.046 s)\n"
                     "index 2 reached at sample 1324 (0.060 s)\n"
                     "index -3 reached at sample 1324 (0.060 s)\n"
                     "index 4 reached at sample 2348 (0.106 s)\n"
                     "2348 samples, 0.106 s at 22050 Hz -> " + out + "\n");

    // The samples land in the file in the order pulled.
    const std::string wav = read_bytes(out);
    ASSERT_EQ(wav.size(), 44u + 2 * 2348);
    // The first and last samples are checked along with the pair on either side of the first block
    // boundary, where a gap or an overlap would show.
    for (size_t i : {size_t{0}, size_t{1023}, size_t{1024}, size_t{2347}}) {
        // Sample i has the value i, stored low byte first after the 44-byte header: sample 1024 is
        // the bytes 00 04.
        EXPECT_EQ(static_cast<uint8_t>(wav[44 + 2 * i]), i & 0xFF);
        EXPECT_EQ(static_cast<uint8_t>(wav[45 + 2 * i]), i >> 8);
    }
}

TEST(FrontEndRun, TroubleCountWarnings) {
    // The cases cover singular and plural wording for both counts and the order of the two
    // warnings. None of these counts changes the exit status.
    const struct {
        uint32_t malformed, overruns;
        std::string warnings;
    } cases[] = {
        {0, 0, ""},
        {1, 0, "warning: 1 malformed or unknown Ctrl-D command ignored\n"},
        {2, 1,
         "warning: 2 malformed or unknown Ctrl-D commands ignored\n"
         "WARNING: 1 emulation overrun -- the audio is wrong. Please report this.\n"},
        {0, 3, "WARNING: 3 emulation overruns -- the audio is wrong. Please report this.\n"},
    };
    scratch_dir dir;
    const std::string out = dir.file("o.wav");
    for (const auto &c : cases) {
        // Each case needs a new script, since a run leaves its calls and its read position in the
        // old one.
        script s;
        s.malformed = c.malformed;
        s.overruns = c.overruns;
        const run_result r = run(s, {"l", "t", "x", out});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "Textalker version 2.1\n" + c.warnings + "0 samples, 0.000 s at 8000 Hz -> " + out + "\n");
    }
}

TEST(FrontEndRun, ChunkingOffWarning) {
    scratch_dir dir;
    script s;
    // Set by hand, because the scripted set_chunk records its value without changing what
    // get_chunk returns.
    s.chunk = 0;
    const run_result r = run(s, {"--no-chunk", "l", "t", "x", dir.file("o.wav")});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Textalker version 2.1\nwarning: chunking is off; text past Textalker's own line buffer "
                         "reaches an undefined flush point, and how it breaks is uncharacterised\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(std::find(s.calls.begin(), s.calls.end(), "set_chunk 0"), s.calls.end());
}

TEST(FrontEndRun, EmptyTextWritesAHeaderOnlyFile) {
    scratch_dir dir;
    script s;
    const std::string out = dir.file("empty.wav");
    const run_result r = run(s, {"l", "t", "", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Textalker version 2.1\n0 samples, 0.000 s at 8000 Hz -> " + out + "\n");
    const std::string wav = read_bytes(out);
    ASSERT_EQ(wav.size(), 44u);
    // The RIFF size leaves out the first 8 bytes, so an empty file holds 44 - 8 = 36, or 0x24. The
    // explicit length of 4 is needed because the literal contains NUL bytes, which would otherwise
    // end the string early.
    EXPECT_EQ(wav.substr(4, 4), std::string("\x24\0\0\0", 4));
    EXPECT_EQ(wav.substr(40, 4), std::string("\0\0\0\0", 4));
}

TEST(FrontEndRun, CreateFailureStopsBeforeAnythingElse) {
    scratch_dir dir;
    script s;
    s.create_fails = true;
    s.create_message = "cannot open loader image";
    const std::string out = dir.file("o.wav");
    const run_result r = run(s, {"l", "t", "x", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvalo_create: cannot open loader image\n");
    // create is the only call: with no instance to work on, there is nothing to configure, speak
    // or destroy.
    EXPECT_EQ(s.calls, std::vector<std::string>{"create l t 256"});
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(FrontEndRun, SpeakFailureDestroysTheInstance) {
    scratch_dir dir;
    script s;
    s.speak_result = -1;
    const std::string out = dir.file("o.wav");
    const run_result r = run(s, {"l", "t", "x", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Textalker version 2.1\norvalo_speak failed\n");
    EXPECT_EQ(s.calls.back(), "destroy");
    // After a refused speak no audio may be pulled, but the instance is still destroyed as the
    // last call.
    EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "read"), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The engine stopped running Textalker while rendering (a wild jump), so
// what was pulled is only the start of the text.
TEST(FrontEndRun, EmulationFailureWhileSpeakingWritesNoFile) {
    scratch_dir dir;
    script s;
    s.blocks = {100, 20};
    s.overruns = 1;
    // The first speak accepts the text, and the blocks are read as usual. Only the empty speak at
    // the end returns -1, so the front end has to keep the file back until it has that answer.
    s.later_speak_result = -1;
    const std::string out = dir.file("o.wav");
    const run_result r = run(s, {"l", "t", "x", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Textalker version 2.1\nWARNING: 1 emulation overrun -- the audio is wrong. Please report "
                     "this.\norvalo_speak failed\n");
    EXPECT_EQ(s.calls.back(), "destroy");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// An allocation failed inside the engine: text or an utterance is missing
// from the audio, whichever call learnt of it. Only the warnings about the
// run come before the message.
TEST(FrontEndRun, AllocationFailureWritesNoFile) {
    scratch_dir dir;
    const std::string out = dir.file("o.wav");
    // Lack of memory takes precedence: with both failure bits set, only the memory message
    // appears. In the third case the very first speak fails, so the overrun warning is missing
    // although the script counts an overrun, because the counts are not reported before anything
    // has been rendered.
    const struct {
        const char *name;
        int speak_result, later_speak_result, failed;
        std::string messages;
    } cases[] = {
        {"while rendering", 0, 0, ORVALO_FAILED_MEMORY,
         "WARNING: 1 emulation overrun -- the audio is wrong. Please report this.\n"
         "out of memory while speaking: the audio would be incomplete\n"},
        {"and the machine stopped", 0, -1, ORVALO_FAILED_MEMORY | ORVALO_FAILED_EMULATION,
         "WARNING: 1 emulation overrun -- the audio is wrong. Please report this.\n"
         "out of memory while speaking: the audio would be incomplete\n"},
        {"queueing the text", -1, -1, ORVALO_FAILED_MEMORY,
         "out of memory while speaking: the audio would be incomplete\n"},
        {"wild jump", 0, -1, ORVALO_FAILED_EMULATION,
         "WARNING: 1 emulation overrun -- the audio is wrong. Please report this.\norvalo_speak failed\n"},
    };
    for (const auto &c : cases) {
        script s;
        s.blocks = {100, 20};
        s.overruns = 1;
        s.speak_result = c.speak_result;
        s.later_speak_result = c.later_speak_result;
        // The front end has to look at these bits even when both speak calls return 0, as the
        // first case shows.
        s.failed = c.failed;
        const run_result r = run(s, {"l", "t", "x", out});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "Textalker version 2.1\n" + c.messages) << c.name;
        EXPECT_EQ(s.calls.back(), "destroy") << c.name;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
}

TEST(FrontEndRun, UnopenableOutputIsReportedAfterTheAudio) {
    scratch_dir dir;
    script s;
    s.blocks = {100};
    s.malformed = 1;
    // The directory "missing" is never created, so no file can be opened there and the error is
    // ENOENT.
    const std::string out = dir.file("missing/o.wav");
    const run_result r = run(s, {"l", "t", "x", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Textalker version 2.1\nwarning: 1 malformed or unknown Ctrl-D command ignored\n" + out + ": " +
                         std::strerror(ENOENT) + "\n");
    // A failed write must not skip the release of the engine.
    EXPECT_EQ(s.calls.back(), "destroy");
}

TEST(FrontEndRun, FileModeSpeaksTheFileUpToItsFirstNul) {
    scratch_dir dir;
    script s;
    // The explicit length carries the text past its inner NUL: 9 + 1 + 3 + 1 + 6 = 20 characters,
    // and the literal's own closing NUL makes 21.
    const std::string text = dir.write("t.txt", std::string("Hi there.\nBye\0hidden", 21));
    const run_result r = run(s, {"--file", text, "l", "t", dir.file("o.wav")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(std::find(s.calls.begin(), s.calls.end(), "speak Hi there.\nBye"), s.calls.end());
}

TEST(FrontEndRun, CommandLineAndTextFileRefusalsComeBeforeTheEngine) {
    scratch_dir dir;
    // On Linux a directory can be opened for reading but not read, so it leads to the read error
    // and not to the one for a file that cannot be opened.
    const std::string dir_path = dir.path.string();
    const std::string missing = dir.file("absent.txt");
    const struct {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{"l", "t", "o.wav", "--volume"}, "unknown option --volume"},
        {{"-x", "l", "t", "x", "o.wav"}, "unknown option -x"},
        {{"l", "t", "o.wav"}, "usage: orvalo [options] <loader.bin> <obj.bin> [text] <out.wav>"},
        {{"--file", missing, "l", "t", "o.wav"}, missing + ": " + std::strerror(ENOENT)},
#ifdef __linux__
        {{"--file", dir_path, "l", "t", "o.wav"}, dir_path + ": read failed"},
#endif
    };
    for (const auto &c : cases) {
        script s;
        const run_result r = run(s, c.args);
        EXPECT_EQ(r.status, 1);
        // Only the first line is compared, which leaves room for further output after it.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(s.calls.empty()) << s.calls.front();
    }
}

TEST(CollectedAudio, GrowsToTwiceTheNewTotal) {
    // A total that still fits leaves the capacity alone. Past it, the new capacity is twice the
    // new total and not twice the old capacity: 65537 * 2 = 131074.
    EXPECT_EQ(audio_grown_capacity(65536, 65536), 65536u);
    EXPECT_EQ(audio_grown_capacity(65536, 65537), 131074u);
    EXPECT_EQ(audio_grown_capacity(131074, 131075), 262150u);
    // A total whose doubled byte size cannot be addressed is a failed growth.
    EXPECT_EQ(audio_grown_capacity(65536, UINT64_MAX / 2), 0u);
    // Doubling would go past what a WAV file can hold, so the result is capped at wav_max_samples,
    // which still has room for the total asked for.
    EXPECT_EQ(audio_grown_capacity(65536, wav_max_samples - 5), wav_max_samples)
        << "growth never reserves room a WAV file could not hold";

    collected_audio audio;
    ASSERT_TRUE(audio_start(&audio));
    EXPECT_EQ(audio.capacity, audio_initial_capacity);
    std::vector<int16_t> block(1024);
    // 64 blocks of 1024 samples fill the first 65536 places exactly, so the buffer must not grow
    // yet.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(audio_append(&audio, block.data(), block.size()));
    EXPECT_EQ(audio.capacity, 65536u);
    // The marker value goes into sample 65536, the first one past the old capacity, to show that
    // the append after growing lands in the right place.
    block[0] = 77;
    ASSERT_TRUE(audio_append(&audio, block.data(), 1));
    EXPECT_EQ(audio.capacity, 131074u);
    EXPECT_EQ(audio.count, 65537u);
    EXPECT_EQ(audio.samples[65536], 77);
    audio_free(&audio);
    // Freeing also clears the pointer, so the structure does not keep an address that is no longer
    // valid.
    EXPECT_EQ(audio.samples, nullptr);
}

}  // namespace
