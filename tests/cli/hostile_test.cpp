// The orvalo executable under hostile input: text files and images that are
// directories, unreadable, empty or malformed, Textalker code that never
// returns or crashes, an output path that cannot be made, absurd option
// values. Every run ends with its documented message and exit status, and a
// failed run leaves no WAV file behind.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "engine/fixture.h"
#include "engine/orvalo.h"
#include "hostile_support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using hostile::loader_image;
using hostile::talker_image;

const std::string version_prefix = "Textalker version ";

bool our_images_present() {
    return std::filesystem::exists(loader_image) && std::filesystem::exists(talker_image);
}

#define REQUIRE_OUR_IMAGES()                                                                     \
    if (!our_images_present())                                                                   \
    GTEST_SKIP() << "talker/bin/loader.bin and talker/bin/talker.bin have not been built"

// The stderr lines after the version line.
std::string after_version(const std::string &err) {
    EXPECT_EQ(err.rfind(version_prefix, 0), 0u) << err;
    return err.substr(err.find('\n') + 1);
}

// Stand-in output routines for page $B0: characters other than Z are logged
// as the fixture's routine does; a Z jumps to target.
fixture::bytes textalker_with_trap_on(uint8_t trapped, uint16_t target) {
    fixture::bytes image = fixture::textalker();
    fixture::put(image, 0x10, {
                                  0x68,                // $B010 PLA
                                  0xC9, trapped,       // $B011 CMP #trapped
                                  0xD0, 0x03,          // $B013 BNE $B018
                                  0x4C, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8),
                                  0xA0, 0x00,          // $B018 LDY #0
                                  0x91, 0x80,          // STA ($80),Y
                                  0xE6, 0x80,          // INC $80
                                  0xD0, 0x02,          // BNE +2
                                  0xE6, 0x81,          // INC $81
                                  0x60,                // RTS
                              });
    return image;
}

constexpr uint8_t high_z = 'Z' | 0x80;
constexpr uint16_t wild_jump_trap = 0x0300;
constexpr uint16_t jump_to_itself = 0xB015;

// Size of the one-line text of the long-line case: 50 MB, or a smaller but
// alike 5 MB in the slow sanitizer builds; ORVALO_LONG_LINE_BYTES overrides.
uint64_t long_line_bytes() {
    if (const char *v = std::getenv("ORVALO_LONG_LINE_BYTES")) return std::strtoull(v, nullptr, 10);
#if defined(__SANITIZE_ADDRESS__)
    return 5000000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 5000000;
#endif
#endif
    return 50000000;
}

class Hostile : public ::testing::Test {
  protected:
    std::string out() const { return dir.file("out.wav"); }

    std::string image(const std::string &name, const fixture::bytes &bytes) const {
        return dir.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // A run that must fail with exactly message and leave no output file.
    void expect_refusal(const std::vector<std::string> &args, const std::string &message,
                        const std::string &prefix = "") {
        const hostile::outcome r = hostile::run(dir, args, prefix);
        std::string line;
        for (const std::string &a : args) line += " " + a;
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.err, message) << line;
        EXPECT_EQ(r.out, "") << line;
        EXPECT_FALSE(std::filesystem::exists(out())) << line;
    }

    // A run that must succeed; returns the samples written, -1 on failure.
    int64_t expect_success(const std::vector<std::string> &args, const std::string &messages, uint32_t rate = 8000) {
        const hostile::outcome r = hostile::run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const int64_t samples = hostile::wav_samples(out(), rate);
        EXPECT_EQ(after_version(r.err), messages + hostile::summary(samples, rate, out()));
        return samples;
    }

    scratch_dir dir;
};

TEST_F(Hostile, TextFilesThatCannotBeRead) {
    const std::string folder = dir.file("folder");
    std::filesystem::create_directories(folder);
    const std::string plain = dir.write("plain.txt", "Hi.");
    const std::string under_a_file = plain + "/text.txt";
    const std::string absent = dir.file("absent.txt");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
#ifdef _WIN32
        {folder, folder + ": " + std::strerror(EACCES) + "\n"},
#else
        // The directory opens for reading here, but has no size to read.
        {folder, folder + ": read failed\n"},
        {under_a_file, under_a_file + ": " + std::strerror(ENOTDIR) + "\n"},
#endif
        {absent, absent + ": " + std::strerror(ENOENT) + "\n"},
    };
    for (const auto &c : cases) expect_refusal({"--file", c.path, loader_image, talker_image, out()}, c.message);
}

#ifndef _WIN32
// Permissions do not stop root, so as root the run is made as nobody.
TEST_F(Hostile, TextFileWithoutReadPermission) {
    REQUIRE_OUR_IMAGES();
    const std::string locked = dir.write("locked.txt", "Hello.");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    std::string prefix;
    if (geteuid() == 0) {
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        if (hostile::run(dir, {}, prefix).status != 1)
            GTEST_SKIP() << "cannot run the executable as an unprivileged user";
    }
    expect_refusal({"--file", locked, loader_image, talker_image, out()}, locked + ": " + std::strerror(EACCES) + "\n",
                   prefix);
}
#endif

TEST_F(Hostile, EmptyAndNulTextFilesGiveAHeaderOnlyFile) {
    REQUIRE_OUR_IMAGES();
    const std::string texts[] = {"", std::string(1, '\0'), std::string(4096, '\0'), std::string("\0Hello.", 7)};
    for (const std::string &text : texts) {
        const std::string path = dir.write("text.txt", text);
        EXPECT_EQ(expect_success({"--file", path, loader_image, talker_image, out()}, ""), 0) << text.size();
        EXPECT_EQ(read_bytes(out()).size(), 44u);
    }
}

// Bytes that are no UTF-8 anywhere (stray continuation bytes, truncated and
// overlong sequences, surrogates, bytes never used) are read one by one as
// Windows-1252 or Latin-1, so the text speaks like its plain spelling.
TEST_F(Hostile, InvalidUtf8ThroughoutSpeaksAsSingleBytes) {
    REQUIRE_OUR_IMAGES();
    const std::string broken = dir.write("broken.txt", "caf\xe9 na\xefve \xc0\xafr\xe9sum\xe9 \xed\xa0\x80" "d\xe9j\xe0"
                                                       " \x80\xff\xfe\xc3 vu.");
    const int64_t samples = expect_success({"--file", broken, loader_image, talker_image, out()}, "");
    EXPECT_GT(samples, 0);
    const std::string broken_audio = read_bytes(out());

    // What the single bytes stand for, written in UTF-8: accented letters
    // become plain ones, C0 and C3 stand alone as A-grave and A-tilde, 80 is
    // the euro sign; the encoded surrogate is one unmappable character.
    const hostile::outcome r = hostile::run(dir, {loader_image, talker_image,
                                                  "cafe naive \xc3\x80\xc2\xafresume \xef\xbf\xbd"
                                                  "deja \xe2\x82\xac\xc3\xbf\xc3\xbe\xc3\x83 vu.",
                                                  out()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(out()), broken_audio);
}

// A 50 MB line with chunking off is handed to Textalker as one utterance of
// 50 million characters, each run through the 6502. It is one letter over and
// over, which Textalker's repeat filter cuts short, so the run is bounded by
// the character feed rather than by hours of speech.
TEST_F(Hostile, FiftyMegabyteLineWithoutChunking) {
    REQUIRE_OUR_IMAGES();
    const std::string path = dir.write("line.txt", std::string(long_line_bytes(), 'a'));
    const int64_t samples = expect_success(
        {"--no-chunk", "--file", path, loader_image, talker_image, out()},
        "warning: chunking is off; text past Textalker's own line buffer reaches an undefined flush point, and how "
        "it breaks is uncharacterised\n");
    EXPECT_GT(samples, 0);
}

TEST_F(Hostile, ImagesThatCannotBeUsed) {
    REQUIRE_OUR_IMAGES();
    const std::string folder = dir.file("folder.bin");
    std::filesystem::create_directories(folder);
    const std::string empty = dir.write("empty.bin", "");
    fixture::bytes zero_pages = {0x60};
    for (int k = 0; k < 3; ++k) fixture::put(zero_pages, zero_pages.size(), {0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x00, 0x00});
    const std::string zero_page_loader = image("zero_pages.bin", zero_pages);
    const struct {
        std::string loader, textalker, message;
    } cases[] = {
        {folder, talker_image, "cannot open loader image"},
        {loader_image, folder, "cannot open Textalker image"},
        {empty, talker_image, "loader image is too small to be valid"},
        {loader_image, empty, "Textalker image is too small to be valid"},
        {zero_page_loader, talker_image, "loader contains no Textalker entry trampoline"},
    };
    for (const auto &c : cases)
        expect_refusal({c.loader, c.textalker, "Hello.", out()}, "orvalo_create: " + c.message + "\n");
}

// Each character whose output routine never returns costs one overrun of
// 64,000,000 instructions; the run goes on, warns and still writes its file.
TEST_F(Hostile, OutputRoutineThatLoopsForEverCostsOneOverrunPerCharacter) {
    const std::string loader = image("loader.bin", fixture::loader());
    const std::string looping = image("looping.bin", textalker_with_trap_on(high_z, jump_to_itself));
    const struct {
        std::string text, warning;
    } cases[] = {
        {"aZb", "WARNING: 1 emulation overrun -- the audio is wrong. Please report this.\n"},
        {"ZZ", "WARNING: 2 emulation overruns -- the audio is wrong. Please report this.\n"},
    };
    for (const auto &c : cases) {
        const int64_t samples = expect_success({loader, looping, c.text, out()}, c.warning);
        EXPECT_GT(samples, 0) << c.text;
    }
}

// A wild jump stops the 6502 for good: during boot it makes orvalo_speak
// fail, mid-text it leaves the rest of the text unspoken. Either way the run
// fails and writes nothing.
TEST_F(Hostile, OutputRoutineThatJumpsToTheTrap) {
    const std::string loader = image("loader.bin", fixture::loader());
    const std::string mid_text = image("wild_z.bin", textalker_with_trap_on(high_z, wild_jump_trap));
    const std::string at_boot = image("wild_t.bin", textalker_with_trap_on('T' | 0x80, wild_jump_trap));
    expect_refusal({loader, at_boot, "Hello.", out()}, version_prefix + "1.0\norvalo_speak failed\n");
    expect_refusal({loader, mid_text, "Hello Zebra.", out()}, version_prefix + "1.0\norvalo_speak failed\n");

    // The same images in this process: nothing after the Z reaches Textalker,
    // the audio made before it stays readable, and speaking fails from then on.
    char message[256];
    orvalo_instance *o = orvalo_create(loader.c_str(), mid_text.c_str(), message, sizeof message);
    ASSERT_NE(o, nullptr) << message;
    ASSERT_EQ(orvalo_speak(o, "Hello Zebra."), 0);
    int16_t block[1024];
    uint64_t total = 0;
    for (uint64_t n; (n = orvalo_read(o, block, 1024)) > 0;) total += n;
    EXPECT_GT(total, 0u);
    const std::string received = fixture::received(o);
    EXPECT_EQ(received.substr(received.size() - 6), "Hello ") << received;
    EXPECT_EQ(orvalo_speak(o, "more"), -1);
    EXPECT_EQ(orvalo_overrun_count(o), 0u);
    orvalo_destroy(o);
}

TEST_F(Hostile, OutputInAMissingDirectory) {
    REQUIRE_OUR_IMAGES();
    const std::string path = dir.file("missing/out.wav");
    const hostile::outcome r = hostile::run(dir, {loader_image, talker_image, "Hello.", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_version(r.err), path + ": " + std::strerror(ENOENT) + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// Values far outside every range are refused with the option's message and
// the run goes on at the default, writing a file whose header matches.
TEST_F(Hostile, AbsurdOptionValuesAreRefused) {
    REQUIRE_OUR_IMAGES();
    const struct {
        std::vector<std::string> options;
        std::string messages;
    } cases[] = {
        {{"--rate", "4294967295"}, "bad --rate\n"},
        {{"--rate", "-1"}, "bad --rate\n"},
        {{"--rate", "99999999999999999999999"}, "bad --rate\n"},
        {{"--speed", "nan"}, "bad --speed\n"},
        {{"--speed", "-0"}, "bad --speed\n"},
        {{"--clock", "inf"}, "bad --clock\n"},
        {{"--clock", "1e999"}, "bad --clock\n"},
        {{"--clock", "-inf", "--speed", "1e-999"}, "bad --clock\nbad --speed\n"},
        {{"--chunk", "99999999999"}, "bad --chunk\n"},
        {{"--frame-rate", "4294967296"}, "bad --frame-rate\n"},
        {{"--pitch", "9223372036854775808", "--volume", "4294967311", "--word-delay", "4294967296",
          "--repeat-filter", "18446744073709551615"},
         "bad --pitch\nbad --volume\nbad --word-delay\nbad --repeat-filter\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {loader_image, talker_image, "Hi.", out()});
        EXPECT_GT(expect_success(args, c.messages), 0) << c.options[1];
    }
}

}  // namespace
