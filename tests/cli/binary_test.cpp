// The orvalo executable seen from outside: usage, argument refusals, engine
// creation failures and, when our 6502 images have been built, whole runs.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "hostile_support.h"

namespace {

using hostile::binary;
using hostile::loader_image;
using hostile::talker_image;
using process_result = hostile::outcome;

// Runs the executable with args through the shell, capturing both streams.
process_result run_orvalo(const scratch_dir &dir, const std::vector<std::string> &args) {
    // Each argument is single-quoted on its way to the shell, so spaces, control bytes and empty
    // strings arrive intact. The streams land in stdout.txt and stderr.txt inside dir, which the
    // next run with the same dir overwrites. On POSIX a status of -1 means the program did not
    // exit normally.
    return hostile::run(dir, args);
}

// Everything after the program's name, compared byte for byte with stderr, so a change to the help
// text has to be made here too. The name is left out because it depends on where the build put the
// executable.
const char usage_body[] =
    " [options] <loader.bin> <obj.bin> [text] <out.wav>\n"
    "  --file PATH        read the text from a file instead of the\n"
    "                     command line (omit the text argument)\n"
    "  --rate HZ          output sample rate (default 8000, native)\n"
    "  --clock MULT       TMS5220 clock multiplier, speed and pitch\n"
    "  --speed MULT       0.25-4.0, speed only, pitch unchanged. This\n"
    "                     is the one you probably want.\n"
    "  --frame-rate N     0-3, the chip's own four fixed steps, speed\n"
    "                     only (1.00x 1.31x 1.89x 3.40x)\n"
    "  --compressed       Textalker compressed speech\n"
    "  --pitch N          0-63 (default 24)\n"
    "  --volume N         0-15 (default 12)\n"
    "  --word-delay N     0-15 pause between words (default 0)\n"
    "  --repeat-filter N  0-99 repeat-character threshold\n"
    "                     (default 99, i.e. effectively off)\n"
    "  --chunk N          split long lines every N characters (default 80)\n"
    "  --no-chunk         never split; see the warning it prints\n"
    "  --raw              send bytes to Textalker untouched\n"
    "\n"
    "The text may also carry Ctrl-D driver commands: 0x04, an optional\n"
    "number, then a letter. 2F frame rate, 0.75C clock, 0B chunking off,\n"
    "1R raw on, 7I an index mark; a bare letter restores that setting's\n"
    "default, and a doubled 0x04 is one literal 0x04. Each command ends\n"
    "the current utterance, so what precedes it speaks at the old\n"
    "settings. Index marks are reported on stderr as they are reached.\n";

TEST(OrvaloBinary, NoArgumentsPrintsTheUsageUnderTheInvokedName) {
    scratch_dir dir;
    const process_result r = run_orvalo(dir, {});
    EXPECT_EQ(r.status, 1);
    // The shell starts the program by the full path in binary, so that path is the name the usage
    // has to repeat.
    EXPECT_EQ(r.err, "usage: " + binary + usage_body);
    EXPECT_EQ(r.out, "");
}

TEST(OrvaloBinary, CommandLineRefusals) {
    scratch_dir dir;
    const std::string usage = "usage: " + binary + usage_body;
    // Never created, so a command line that parses stops at the loader with create_failed. That
    // message therefore tells an accepted command line from one the parser refused.
    const std::string no_loader = dir.file("absent-loader.bin");
    const std::string out = dir.file("o.wav");
    const std::string create_failed = "orvalo_create: cannot open loader image\n";
    // An option in last place with no value counts as unknown, and --file lowers the positional
    // words from four to three. A lone "-" is taken as text. The last row shows that odd numbers
    // do not stop the parse: no complaint about them comes before the engine fails.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{no_loader, "t.bin", "Hi.", out, "--pitch"}, "unknown option --pitch\n"},
        {{no_loader, "-x", "t.bin", "Hi.", out}, "unknown option -x\n"},
        {{"--file", "t.txt", no_loader, "t.bin", "extra", out}, usage},
        {{no_loader, "t.bin", out}, usage},
        // These parse, so they get as far as the engine.
        {{no_loader, "t.bin", "Hi.", out, "fifth"}, create_failed},
        {{no_loader, "t.bin", "-", out}, create_failed},
        {{"--pitch", "-5", "--pitch", "abc", "--frame-rate", "-1", "--rate", "0", no_loader, "t.bin", "Hi.", out},
         create_failed},
    };
    for (const auto &c : cases) {
        const process_result r = run_orvalo(dir, c.args);
        std::string line;
        // Joins the arguments only to name the failing case in the test output.
        for (const std::string &a : c.args) line += " " + a;
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.err, c.err) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_FALSE(std::filesystem::exists(out)) << line;
    }
}

TEST(OrvaloBinary, EngineCreationFailures) {
    scratch_dir dir;
    // A 16-byte loader holding an entry trampoline (PHA; LDA $C08B; JMP $9400).
    const std::string loader =
        dir.write("loader.bin", std::string("\x48\xAD\x8B\xC0\x4C\x00\x94\xEA\xEA\xEA\xEA\xEA\xEA\xEA\xEA\xEA", 16));
    // Five bytes, too few for either image. The loader above passes its length of 16 explicitly
    // because its sixth byte is zero: without the count the string would end after five bytes and
    // be refused as too small as well.
    const std::string tiny = dir.write("tiny.bin", "short");
    const std::string out = dir.file("o.wav");
    // Each row gets one check further than the row before: loader opened, loader size, Textalker
    // image opened, Textalker image size. The t.bin of the first two rows does not exist either,
    // which shows that the loader is examined first.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{dir.file("absent.bin"), "t.bin", "Hi.", out}, "orvalo_create: cannot open loader image\n"},
        {{tiny, "t.bin", "Hi.", out}, "orvalo_create: loader image is too small to be valid\n"},
        {{loader, dir.file("absent.bin"), "Hi.", out}, "orvalo_create: cannot open Textalker image\n"},
        {{loader, tiny, "Hi.", out}, "orvalo_create: Textalker image is too small to be valid\n"},
    };
    for (const auto &c : cases) {
        const process_result r = run_orvalo(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(OrvaloBinary, UnreadableTextFile) {
    scratch_dir dir;
    const std::string missing = dir.file("absent.txt");
    // Neither l.bin nor t.bin exists, yet the message names the text file, so the text must be
    // read before the engine is created.
    const process_result r = run_orvalo(dir, {"--file", missing, "l.bin", "t.bin", dir.file("o.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, missing + ": " + std::strerror(ENOENT) + "\n");
}

// Runs that need a booted Textalker: our images from talker/bin.
class OrvaloBinarySpeaking : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so the tests below can rely on both images
    // being there.
    void SetUp() override {
        if (!std::filesystem::exists(loader_image) || !std::filesystem::exists(talker_image))
            GTEST_SKIP() << "talker/bin/loader.bin and talker/bin/talker.bin have not been built";
    }

    // Options go first, then the four positional words. An empty text still counts as a word,
    // since it is quoted as a pair of single quotes.
    process_result speak(const std::vector<std::string> &options, const std::string &text, const std::string &out) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {loader_image, talker_image, text, out});
        return run_orvalo(dir, args);
    }

    // The stderr lines from the second on: everything after the version.
    static std::string after_version(const std::string &err) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. EXPECT is used because ASSERT cannot appear in a function that returns a
        // value. With no newline at all, npos + 1 wraps to 0 and the whole text comes back.
        EXPECT_EQ(err.rfind("Textalker version ", 0), 0u) << err;
        return err.substr(err.find('\n') + 1);
    }

    scratch_dir dir;
};

// Reads a little-endian field from the highest byte down: 40 1F 00 00 gives 0x1F40, or 8000. The
// cast stops bytes above 0x7F from being sign-extended into the higher ones. b must hold at least
// at + 4 bytes.
uint32_t u32_at(const std::string &b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

TEST_F(OrvaloBinarySpeaking, EmptyTextGivesAHeaderOnlyFile) {
    const std::string out = dir.file("empty.wav");
    const process_result r = speak({}, "", out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_version(r.err), "0 samples, 0.000 s at 8000 Hz -> " + out + "\n");
    const std::string wav = read_bytes(out);
    // ASSERT, because the reads below need the whole header. The RIFF size at offset 4 leaves out
    // the first 8 bytes, hence 36, and the data size at 40 is zero.
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(u32_at(wav, 4), 36u);
    EXPECT_EQ(u32_at(wav, 40), 0u);
}

TEST_F(OrvaloBinarySpeaking, SentenceBecomesAudioMatchingTheSummary) {
    const std::string out = dir.file("hello.wav");
    const process_result r = speak({}, "Hello.", out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string wav = read_bytes(out);
    ASSERT_GT(wav.size(), 44u);
    // Samples are 16-bit mono, so a file of 16044 bytes holds 8000 of them and the summary must
    // say 1.000 s. Counting from the file's length checks the header and the summary against what
    // was really written.
    const uint64_t count = (wav.size() - 44) / 2;
    EXPECT_EQ(u32_at(wav, 40), 2 * count);
    EXPECT_EQ(u32_at(wav, 24), 8000u);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(count) / 8000.0);
    EXPECT_EQ(after_version(r.err),
              std::to_string(count) + " samples, " + seconds + " s at 8000 Hz -> " + out + "\n");
}

TEST_F(OrvaloBinarySpeaking, RefusedAndIgnoredSettings) {
    // A refused value costs a message but not the run, which goes on with status 0. A rate of 0
    // silently gives 8000, and the pitches -5 and abc pass without a message, while 64 is refused.
    const struct {
        std::vector<std::string> options;
        std::string messages;
        uint32_t header_rate;
    } cases[] = {
        {{"--rate", "100"}, "bad --rate\n", 8000},
        {{"--rate", "0"}, "", 8000},
        {{"--rate", "16000"}, "", 16000},
        {{"--frame-rate", "-1"}, "bad --frame-rate\n", 8000},
        {{"--pitch", "-5"}, "", 8000},
        {{"--pitch", "abc"}, "", 8000},
        {{"--pitch", "64", "--volume", "16", "--chunk", "256"}, "bad --pitch\nbad --volume\nbad --chunk\n", 8000},
        {{"--clock", "5", "--speed", "0.2"}, "bad --clock\nbad --speed\n", 8000},
    };
    const std::string out = dir.file("o.wav");
    for (const auto &c : cases) {
        const process_result r = speak(c.options, "", out);
        EXPECT_EQ(r.status, 0) << c.options[0];
        const std::string rest = after_version(r.err);
        EXPECT_EQ(rest.substr(0, c.messages.size()), c.messages) << c.options[0];
        // The summary has to follow the expected messages at once, so an extra message fails the
        // case. The prefix ends at the rate and would also accept 80000 for 8000; the header check
        // below settles that.
        EXPECT_EQ(rest.substr(c.messages.size()).rfind("0 samples, 0.000 s at " + std::to_string(c.header_rate), 0),
                  0u)
            << rest;
        EXPECT_EQ(u32_at(read_bytes(out), 24), c.header_rate);
    }
}

TEST_F(OrvaloBinarySpeaking, TextFileIsSpokenUpToItsFirstNul) {
    const std::string whole = dir.write("whole.txt", "Hello.");
    // The explicit length of 25 carries the text past the NUL. Without it both files would hold
    // "Hello." and the comparison would prove nothing.
    const std::string cut = dir.write("cut.txt", std::string("Hello.\0Goodbye, everyone.", 25));
    const std::string out1 = dir.file("whole.wav"), out2 = dir.file("cut.wav");
    EXPECT_EQ(run_orvalo(dir, {"--file", whole, loader_image, talker_image, out1}).status, 0);
    EXPECT_EQ(run_orvalo(dir, {"--file", cut, loader_image, talker_image, out2}).status, 0);
    // Two missing files would also compare equal, as read_bytes returns an empty string for each,
    // so the status checks above matter.
    EXPECT_EQ(read_bytes(out1), read_bytes(out2));
}

TEST_F(OrvaloBinarySpeaking, ChunkingOffWarns) {
    // Even an empty text brings the warning, directly after the version line. Only the start is
    // compared, leaving the summary unchecked.
    const process_result r = speak({"--no-chunk"}, "", dir.file("o.wav"));
    EXPECT_EQ(after_version(r.err).rfind("warning: chunking is off; text past Textalker's own line buffer reaches "
                                         "an undefined flush point, and how it breaks is uncharacterised\n",
                                         0),
              0u)
        << r.err;
}

TEST_F(OrvaloBinarySpeaking, IndexMarksAreReportedInOrder) {
    // The literals are split after \x04 because a hex escape takes in every hex digit that
    // follows: "\x041I" would begin with the single byte 0x41.
    const process_result r = speak({}, "One.\x04" "1I Two.\x04" "2I", dir.file("o.wav"));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string rest = after_version(r.err);
    const size_t first = rest.find("index 1 reached at sample ");
    const size_t second = rest.find("index 2 reached at sample ");
    // Both marks must be found before their order means anything: a missing second one gives npos,
    // which is larger than any position.
    EXPECT_NE(first, std::string::npos) << rest;
    EXPECT_NE(second, std::string::npos) << rest;
    EXPECT_LT(first, second);
}

#ifdef __linux__
TEST_F(OrvaloBinarySpeaking, FailedWriteIsAnError) {
    // This device opens normally but fails each write with ENOSPC, so the error comes from writing
    // and not from opening.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const process_result r = speak({}, "Hello.", "/dev/full");
    EXPECT_EQ(r.status, 1);
    const std::string rest = after_version(r.err);
    // The error line is all that follows the version, so no summary may be printed for a file that
    // was not written.
    EXPECT_EQ(rest, std::string("/dev/full: ") + std::strerror(ENOSPC) + "\n");
}
#endif

}  // namespace
