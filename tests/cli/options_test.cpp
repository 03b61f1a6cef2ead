// Command-line parsing: lenient number readings and the argument table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cli/options.h"

namespace {

// Reading takes the longest usable start of the text and ignores the rest, and text without a
// usable number gives 0 instead of an error. The argument table below relies on this where
// "--pitch abc" becomes pitch 0.
TEST(ReadInteger, LenientDecimalReading) {
    const struct {
        const char *text;
        int64_t value;
    } cases[] = {
        {"5", 5},
        {" \t\n-5", -5},
        {"+7", 7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 3", 0},   // the sign must touch the digits
        {"--3", 0},
        {"0x1F", 0},  // decimal only
        {"007", 7},
        {"3.9", 3},
        {"9223372036854775807", INT64_MAX},
        {"99999999999999999999999", INT64_MAX},  // saturates, never wraps
        {"-99999999999999999999999", INT64_MIN},
    };
    // The quotes around the text make leading blanks and the empty string visible in a failure
    // message.
    for (const auto &c : cases) EXPECT_EQ(read_integer(c.text), c.value) << '"' << c.text << '"';
}

// Small negative values are taken modulo 2^32, so -8000 becomes 4294967296 - 8000 = 4294959296,
// far outside any sensible setting. That rule alone would turn -4294959296 into 8000, so values
// that far out saturate to 4294967295 instead. The table shows -2147483648 still following the
// modulo rule.
TEST(ReadUnsigned32, NegativeAndOversizedValuesNeverLookValid) {
    const struct {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"8000", 8000},
        {"-1", 4294967295u},
        {"-8000", 4294959296u},
        {"4294967295", 4294967295u},
        // 2^32 + 8000 must not wrap around to an accepted 8000.
        {"4294975296", 4294967295u},
        {"-4294959296", 4294967295u},
        {"-2147483648", 2147483648u},
        {"abc", 0},
        {" 3x", 3},
    };
    for (const auto &c : cases) EXPECT_EQ(read_unsigned32(c.text), c.value) << '"' << c.text << '"';
}

TEST(ReadReal, LenientDecimalReading) {
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"0.75", 0.75},
        {"  2", 2.0},
        {"+1.5", 1.5},
        {"-0.5", -0.5},
        {".25", 0.25},
        {"4.", 4.0},
        {"1.5x", 1.5},
        {"2e-1", 0.2},
        {"abc", 0.0},
        {"", 0.0},
        {"+-1", 0.0},
        {"--1", 0.0},
        {"0x1p1", 0.0},  // no hexadecimal floats: reads the 0 before the x
        {"1e-999", 0.0},
    };
    // The doubles are compared exactly, so "2e-1" must read as the very same value the compiler
    // gives for 0.2.
    for (const auto &c : cases) EXPECT_EQ(read_real(c.text), c.value) << '"' << c.text << '"';
    // Too large a number becomes infinity and is not cut to the largest double, while the table
    // shows 1e-999 becoming 0.
    EXPECT_TRUE(std::isinf(read_real("1e999")));
}

// Everything a parse produced, as one comparable line.
std::string describe(const parse_result &r, const cli_options &o) {
    std::string s = r.outcome == parse_outcome::run ? "run" : r.outcome == parse_outcome::usage ? "usage" : "unknown";
    // The bad argument is shown only when there is one, so a stray pointer left by a run or usage
    // outcome would change the line and fail the comparison.
    if (r.bad_argument != nullptr) s += std::string(" bad=") + r.bad_argument;
    s += " file=" + std::string(o.file_path != nullptr ? o.file_path : "(none)");
    s += " word_delay=" + std::to_string(o.word_delay) + " repeat_filter=" + std::to_string(o.repeat_filter);
    // std::to_string writes a double with six decimals, so a clock of 0.75 appears as 0.750000 and
    // values that differ only beyond that compare as equal.
    s += " rate=" + std::to_string(o.rate) + " clock=" + std::to_string(o.clock);
    s += " speed=" + std::to_string(o.speed) + " frame_rate=" + std::to_string(o.frame_rate);
    s += " compressed=" + std::to_string(o.compressed) + " chunk=" + std::to_string(o.chunk);
    s += " raw=" + std::to_string(o.raw) + " pitch=" + std::to_string(o.pitch);
    s += " volume=" + std::to_string(o.volume) + " positional=";
    // Only the first positional_count entries are read. Anything the parser left in later slots
    // stays out of the comparison.
    for (int i = 0; i < o.positional_count; ++i) s += std::string("[") + o.positional[i] + "]";
    return s;
}

std::string parse(std::vector<const char *> args) {
    // The program name takes slot 0 as in a real argv, and the cases list only what follows it.
    args.insert(args.begin(), "orvalo");
    cli_options o;
    // No null pointer follows the last argument here, so the parser has to find the end by the
    // count alone, also when an option at the end lacks its value.
    const parse_result r = parse_arguments(static_cast<int>(args.size()), args.data(), &o);
    return describe(r, o);
}

// The expected description: defaults with the given fields changed.
std::string expect(const char *outcome, cli_options o, const char *bad = nullptr) {
    parse_result r;
    // Any name other than "run" or "usage" counts as an unknown option, so a misspelt outcome in
    // the table would not be caught here.
    r.outcome = std::string(outcome) == "run" ? parse_outcome::run
                : std::string(outcome) == "usage" ? parse_outcome::usage
                                                  : parse_outcome::unknown_option;
    r.bad_argument = bad;
    return describe(r, o);
}

// The options arrive by value, so each call adds the four text-mode arguments to a copy and leaves
// the caller's object unchanged.
cli_options text_mode(cli_options o) {
    o.positional[0] = "l";
    o.positional[1] = "t";
    o.positional[2] = "hi";
    o.positional[3] = "o.wav";
    o.positional_count = 4;
    return o;
}

TEST(ParseArguments, ArgumentTable) {
    const cli_options defaults;
    cli_options pitch_minus5 = defaults;
    // The parser keeps a negative pitch as it stands. What it means is decided later by the front
    // end, which then leaves the default alone.
    pitch_minus5.pitch = -5;
    cli_options pitch_zero = defaults;
    pitch_zero.pitch = 0;
    cli_options frame_minus1 = defaults;
    // The frame rate is unsigned, so "-1" arrives as 2^32 - 1.
    frame_minus1.frame_rate = 4294967295u;
    cli_options rate_100 = defaults;
    rate_100.rate = 100;
    cli_options chunk_off = defaults;
    // --no-chunk is the same as a chunk of 0 and shares its field with --chunk, so whichever of
    // the two comes last wins.
    chunk_off.chunk = 0;
    cli_options chunk_7 = defaults;
    chunk_7.chunk = 7;
    cli_options flags = defaults;
    flags.compressed = true;
    flags.raw = true;
    flags.clock = 0.75;
    flags.speed = 0.0;
    flags.volume = 15;
    flags.word_delay = 3;
    flags.repeat_filter = 10;

    cli_options lone_dash = text_mode(defaults);
    // A single dash is ordinary text to speak, not an option.
    lone_dash.positional[2] = "-";

    cli_options file_mode;
    file_mode.file_path = "--raw";  // a value is taken whatever it looks like
    file_mode.positional[0] = "l";
    file_mode.positional[1] = "t";
    file_mode.positional[2] = "o.wav";
    file_mode.positional_count = 3;

    // Parsing stops at the first unknown option and keeps the positionals seen before it: "l -x
    // -y" reports -x, holds only "l" and never gets to -y.
    cli_options unknown_in_the_middle;
    unknown_in_the_middle.positional[0] = "l";
    unknown_in_the_middle.positional_count = 1;

    // An option that needs a value but stands last is reported as unknown under its own name, even
    // when all four positionals are already there. In text mode a fifth positional is dropped and
    // the run goes ahead.
    const struct {
        std::vector<const char *> args;
        std::string expected;
    } cases[] = {
        {{}, expect("usage", defaults)},
        {{"l", "t", "hi", "o.wav"}, expect("run", text_mode(defaults))},
        {{"l", "t", "hi", "o.wav", "--pitch"}, expect("unknown", text_mode(defaults), "--pitch")},
        {{"l", "t", "hi", "o.wav", "--file"}, expect("unknown", text_mode(defaults), "--file")},
        {{"--pitch", "-5", "l", "t", "hi", "o.wav"}, expect("run", text_mode(pitch_minus5))},
        {{"l", "--pitch", "abc", "t", "hi", "o.wav"}, expect("run", text_mode(pitch_zero))},
        {{"l", "t", "--frame-rate", "-1", "hi", "o.wav"}, expect("run", text_mode(frame_minus1))},
        {{"--rate", "8000", "l", "t", "hi", "o.wav", "--rate", "100"}, expect("run", text_mode(rate_100))},
        {{"--chunk", "5", "--no-chunk", "l", "t", "hi", "o.wav"}, expect("run", text_mode(chunk_off))},
        {{"--no-chunk", "--chunk", "7", "l", "t", "hi", "o.wav"}, expect("run", text_mode(chunk_7))},
        {{"--compressed", "--raw", "--clock", " 0.75x", "--speed", "abc", "--volume", "15", "--word-delay", "3",
          "--repeat-filter", "10", "l", "t", "hi", "o.wav"},
         expect("run", text_mode(flags))},
        {{"l", "t", "-", "o.wav"}, expect("run", lone_dash)},
        {{"l", "-x", "-y"}, expect("unknown", unknown_in_the_middle, "-x")},
        {{"l", "--", "t"}, expect("unknown", unknown_in_the_middle, "--")},
        {{"l", "t", "hi", "o.wav", "extra"}, expect("run", text_mode(defaults))},
        {{"--file", "--raw", "l", "t", "o.wav"}, expect("run", file_mode)},
        {{"--file", "--raw", "l", "t", "o.wav", "extra"},
         [&] {
             // File mode wants three positionals, but there are four slots, so an extra one is
             // stored and counted, and the count of 4 then leads to the usage outcome.
             cli_options o = file_mode;
             o.positional[3] = "extra";
             o.positional_count = 4;
             return expect("usage", o);
         }()},
        {{"l", "t", "o.wav"}, [&] {
             // The same three positionals that suffice with --file are one too few without it,
             // because the text is missing.
             cli_options o;
             o.positional[0] = "l";
             o.positional[1] = "t";
             o.positional[2] = "o.wav";
             o.positional_count = 3;
             return expect("usage", o);
         }()},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const char *a : c.args) line += std::string(" ") + a;
        EXPECT_EQ(parse(c.args), c.expected) << "arguments:" << line;
    }
}

}  // namespace
