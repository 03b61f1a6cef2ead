/*
 * Checks that normalize_text turns mixed UTF-8 and single-byte text into the expected plain
 * output, and that it measures and truncates that output correctly. Most tests go through one
 * helper, which calls the function once for the length and once to write, and requires both calls
 * to agree. Expected results come from literal rows or from tables indexed by code point, with a
 * small encoder producing the UTF-8 input. The last tests call the function directly to look at
 * the bytes around the end of the buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/normalize.h"

namespace {

// Takes integers so that a row can hold bytes above 0x7F and zero bytes; a string built from a
// plain literal would end at the first zero.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) {
        s.push_back(static_cast<char>(b));
    }
    return s;
}

// The first call, with no buffer, returns the length without the NUL, so the buffer needs one byte
// more. Filling it with 'X' makes the check for the final NUL meaningful. Both calls must get the
// same replacement and carriage-return flag, as either can change the length.
std::string normalize(const std::string &in, const char *replacement = nullptr,
                      bool after_carriage_return = false)
{
    const auto *data = reinterpret_cast<const uint8_t *>(in.data());
    const uint64_t need = normalize_text(data, in.size(), nullptr, 0, replacement, after_carriage_return);
    std::vector<char> out(need + 1, 'X');
    const uint64_t got =
        normalize_text(data, in.size(), out.data(), out.size(), replacement, after_carriage_return);
    EXPECT_EQ(got, need);
    EXPECT_EQ(out[need], '\0');
    return std::string(out.data(), need);
}

// Encodes without checking the code point, so surrogates and values above U+10FFFF are not
// refused. For U+20AC the three-byte branch gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, which is E2
// 82 AC.
std::string utf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

// Splits a row written as "A A AE ..." into its outputs.
std::vector<std::string> words(const char *row)
{
    // Each single space ends a word, so two spaces in a row would give an empty one. The
    // terminating zero ends the last word, which therefore needs no space after it.
    std::vector<std::string> out;
    std::string word;
    for (const char *p = row;; ++p) {
        if (*p == ' ' || *p == 0) {
            out.push_back(word);
            word.clear();
            if (*p == 0) {
                break;
            }
        } else {
            word.push_back(*p);
        }
    }
    return out;
}

struct case_row {
    const char *name;
    std::string in;
    std::string out;
};

TEST(NormalizeText, DecodingEdgeCases)
{
    // A sequence that is not valid UTF-8 falls back to its single bytes: F4 90 80 80 lies above
    // U+10FFFF, so it gives "o", then a space for the unmapped 0x90, then " euros" twice. A
    // sequence that does decode but has no mapping gives one replacement for the whole character,
    // a space by default. That is why ED A0 80 yields a single space, and why C2 80 differs from
    // the lone byte 0x80.
    const case_row rows[] = {
        {"UTF-8 e acute", bytes({0xC3, 0xA9}), "e"},
        {"Latin-1 e acute", bytes({0xE9}), "e"},
        {"lead byte cut off by the end", bytes({0xC3}), "A"},
        {"lead byte before ASCII", bytes({0xC3, 'x'}), "Ax"},
        {"UTF-8 euro", bytes({0xE2, 0x82, 0xAC}), " euros"},
        {"Windows-1252 euro", bytes({0x80}), " euros"},
        {"over-long C0 80", bytes({0xC0, 0x80}), "A euros"},
        {"over-long C1 81", bytes({0xC1, 0x81}), "A "},
        {"over-long three bytes", bytes({0xE0, 0x9F, 0xBF}), "aY?"},
        {"over-long four bytes", bytes({0xF0, 0x8F, 0xBF, 0xBF}), "d ??"},
        {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), "o  euros euros"},
        {"U+10FFFF has no mapping", bytes({0xF4, 0x8F, 0xBF, 0xBF}), " "},
        {"U+10000 has no mapping", bytes({0xF0, 0x90, 0x80, 0x80}), " "},
        {"encoded surrogate", bytes({0xED, 0xA0, 0x80}), " "},
        {"UTF-8 U+0080 has no mapping", bytes({0xC2, 0x80}), " "},
        {"UTF-8 U+009F has no mapping", bytes({0xC2, 0x9F}), " "},
        {"broken continuation", bytes({0xE2, 0x82, 'a'}), "a,a"},
        {"three-byte lead cut off", bytes({0xE2, 0x82}), "a,"},
        {"tab", "a\tb", "a b"},
        {"line feed", "a\nb", "a b"},
        {"carriage return", "a\rb", "a\rb"},
        {"Ctrl-E and 0x16 pass", bytes({0x05, 'x', 0x16}), bytes({0x05, 'x', 0x16})},
        {"other controls dropped", bytes({0x00, 0x04, 0x01, 0x1F, 0x7F, 0x0B, 'k'}), "k"},
        {"printable ASCII", " ~AZaz09", " ~AZaz09"},
        {"byte order mark", bytes({0xEF, 0xBB, 0xBF, 'H', 'i'}), "Hi"},
        {"byte order mark inside", bytes({'a', 0xEF, 0xBB, 0xBF, 'b'}), "ab"},
        {"less than or equal", bytes({0xE2, 0x89, 0xA4}), " less than or equal to "},
        {"lone continuation byte", bytes({0xA9}), " copyright"},
        {"lone F8 to FF", bytes({0xF8, 0xFF}), "oy"},
        {"multiplication sign", bytes({0xD7}), " times "},
        {"division sign", bytes({0xC3, 0xB7}), " divided by "},
        {"U+2000 and U+2001", utf8(0x2000) + utf8(0x2001), "  "},
        {"empty", "", ""},
    };
    for (const case_row &row : rows) {
        EXPECT_EQ(normalize(row.in), row.out) << row.name;
    }
}

TEST(NormalizeText, LineFeeds)
{
    // A run is made of line feeds and the blanks between them: one line feed gives a space, two or
    // more give one carriage return. Blanks outside the run stay, so "a \n\n b" becomes "a \r b".
    // Directly after a carriage return the run gives nothing, whether that return is in the text
    // or announced by the flag. Output of any kind ends this hold, as the tab does in "\t\nb",
    // while bytes that produce no output leave it in place.
    struct row {
        const char *name;
        std::string in;
        bool after_carriage_return;
        std::string out;
    } rows[] = {
        {"one becomes a space", "a\nb", false, "a b"},
        {"two make a line end", "a\n\nb", false, "a\rb"},
        {"blanks between belong to the run", "a\n \t\nb", false, "a\rb"},
        {"many make one line end", "a\n\n \n\n\nb", false, "a\rb"},
        {"blanks around the run stay", "a \n\n b", false, "a \r b"},
        {"one before a blank", "a\n b", false, "a  b"},
        {"a letter parts two runs", "\nx\n", false, " x "},
        {"after a carriage return", "a\r\nb", false, "a\rb"},
        {"blank line after a carriage return", "a\r\n\nb", false, "a\rb"},
        {"windows blank line", "a\r\n\r\nb", false, "a\r\rb"},
        {"carriage return before the text", "\nb", true, "b"},
        {"run after a carriage return before", "\n\n b", true, " b"},
        {"a blank ends the carriage return's hold", "\t\nb", true, "  b"},
        {"dropped bytes are not output", bytes({'a', '\r', 0x00, 0x7F, '\n', 'b'}), false, "a\rb"},
        {"a character with empty output", bytes({'a', '\r', 0xC2, 0xAD, '\n', 'b'}), false, "a\rb"},
        {"trailing run", "a\n\n", false, "a\r"},
        {"lone line feed", "\n", false, " "},
    };
    for (const row &r : rows) {
        EXPECT_EQ(normalize(r.in, nullptr, r.after_carriage_return), r.out) << r.name;
    }
}

TEST(NormalizeText, ReplacementUsesFirstByteOrDrops)
{
    // 0x81 and U+0080 both lack a mapping, so they show the replacement at work: null means a
    // space, an empty string drops the character, and of "#!" only the "#" is used.
    const std::string in = bytes({'a', 0x81, 'b', 0xC2, 0x80, 'c'});
    EXPECT_EQ(normalize(in, nullptr), "a b c");
    EXPECT_EQ(normalize(in, "?"), "a?b?c");
    EXPECT_EQ(normalize(in, "#!"), "a#b#c");
    EXPECT_EQ(normalize(in, ""), "abc");
    // A character whose mapping is empty is dropped whatever the replacement.
    EXPECT_EQ(normalize(bytes({'a', 0xAD, 'b'}), "?"), "ab");
}

// U+00A0 to U+00BF, in code-point order.
const char *const latin1_symbols[32] = {
    " ", "!", " cents", " pounds", " currency", " yen", "|", " section",
    "", " copyright", "a", "\"", " not", "", " registered", "",
    " degrees", " plus or minus", " squared", " cubed", "'", " micro", " paragraph", ".",
    "", "1", "o", "\"", " 1/4", " 1/2", " 3/4", "?",
};

// U+00C0 to U+00FF, sixteen to a row; '*' stands for the two signs below.
const char *const latin1_letters[4] = {
    "A A A A A A AE C E E E E I I I I",
    "D N O O O O O * O U U U U Y TH ss",
    "a a a a a a ae c e e e e i i i i",
    "d n o o o o o * o u u u u y th y",
};

// U+0100 to U+017F, sixteen to a row.
const char *const latin_extended_a[8] = {
    "A a A a A a C c C c C c C c D d",
    "D d E e E e E e E e E e G g G g",
    "G g G g H h H h I i I i I i I i",
    "I i IJ ij J j K k k L l L l L l L",
    "l L l N n N n N n 'n NG ng O o O o",
    "O o OE oe R r R r R r S s S s S s",
    "S s T t T t T t U u U u U u U u",
    "U u U u W w Y y Y Z z Z z Z z s",
};

// Builds one list in which entry i belongs to code point 0xA0 + i, so the three tables must be
// appended in this order: 32 symbols, 64 letters, then 128 extended letters.
std::vector<std::string> expected_latin()
{
    std::vector<std::string> all(latin1_symbols, latin1_symbols + 32);
    for (const char *row : latin1_letters) {
        for (const std::string &w : words(row)) {
            all.push_back(w);
        }
    }
    // The two signs have spaces in their output, which words() would split, so their rows hold a
    // placeholder that is overwritten here. 0xD7 - 0xA0 is 55: the 32 symbols plus 23 letters.
    all[0xD7 - 0xA0] = " times ";
    all[0xF7 - 0xA0] = " divided by ";
    for (const char *row : latin_extended_a) {
        for (const std::string &w : words(row)) {
            all.push_back(w);
        }
    }
    return all;
}

TEST(NormalizeText, LatinTablesFromUtf8AndSingleBytes)
{
    const std::vector<std::string> expected = expected_latin();
    // A word too many or too few in a row would shift the entries after it, and a short list would
    // be read past its end below.
    ASSERT_EQ(expected.size(), 0x180u - 0xA0u);
    for (uint32_t cp = 0xA0; cp < 0x180; ++cp) {
        const std::string &want = expected[cp - 0xA0];
        EXPECT_EQ(normalize(utf8(cp)), want) << "U+" << std::hex << cp;
        if (cp < 0x100) {
            // The same value as a lone Latin-1 byte, alone and between letters.
            const std::string lone(1, static_cast<char>(cp));
            EXPECT_EQ(normalize(lone), want) << "byte 0x" << std::hex << cp;
            // The letter after the byte matters for values such as 0xC3 that could begin a UTF-8
            // sequence: "y" is no continuation byte, so the value must be taken by itself.
            EXPECT_EQ(normalize("x" + lone + "y"), "x" + want + "y") << "byte 0x" << std::hex << cp;
        }
    }
}

TEST(NormalizeText, Windows1252Bytes)
{
    struct row {
        int byte;
        const char *out;
    };
    const row rows[] = {
        {0x80, " euros"}, {0x81, " "}, {0x82, ","}, {0x83, "f"}, {0x84, "\""},
        {0x85, "..."}, {0x86, " dagger"}, {0x87, " double dagger"}, {0x88, ""},
        {0x89, " per mille"}, {0x8A, "S"}, {0x8B, "<"}, {0x8C, "OE"}, {0x8D, " "},
        {0x8E, "Z"}, {0x8F, " "}, {0x90, " "}, {0x91, "'"}, {0x92, "'"}, {0x93, "\""},
        {0x94, "\""}, {0x95, "*"}, {0x96, "-"}, {0x97, "--"}, {0x98, "~"},
        {0x99, " trademark"}, {0x9A, "s"}, {0x9B, ">"}, {0x9C, "oe"}, {0x9D, " "},
        {0x9E, "z"}, {0x9F, "Y"},
    };
    // One row for each byte from 0x80 to 0x9F.
    ASSERT_EQ(sizeof rows / sizeof rows[0], 32u);
    for (const row &r : rows) {
        // The brackets make an empty result visible: 0x88 has to give "<>".
        EXPECT_EQ(normalize(bytes({'<', r.byte, '>'})), std::string("<") + r.out + ">")
            << "byte 0x" << std::hex << r.byte;
    }
}

TEST(NormalizeText, OtherCodePoints)
{
    struct row {
        uint32_t cp;
        const char *out;
    };
    // The replacement is "?" here because the default space would hide the difference between a
    // point mapped to a space, such as U+2002, and one with no mapping, such as U+2000.
    const row rows[] = {
        {0x0192, "f"}, {0x02C6, ""}, {0x02DC, "~"},
        {0x2002, " "}, {0x2003, " "}, {0x2004, " "}, {0x2005, " "}, {0x2006, " "},
        {0x2007, " "}, {0x2008, " "}, {0x2009, " "}, {0x200A, " "},
        {0x200B, ""}, {0x200C, ""}, {0x200D, ""},
        {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"},
        {0x2014, "--"}, {0x2015, "--"},
        {0x2018, "'"}, {0x2019, "'"}, {0x201B, "'"}, {0x2032, "'"},
        {0x201A, ","},
        {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x2033, "\""},
        {0x2020, " dagger"}, {0x2021, " double dagger"},
        {0x2022, "*"}, {0x2023, "*"}, {0x25AA, "*"}, {0x25CF, "*"},
        {0x2026, "..."}, {0x2030, " per mille"}, {0x2039, "<"}, {0x203A, ">"},
        {0x2044, "/"}, {0x20AC, " euros"}, {0x2122, " trademark"},
        {0x2190, " left arrow "}, {0x2192, " to "}, {0x2194, " to "}, {0x2212, "-"},
        {0x2260, " not equal to "}, {0x2264, " less than or equal to "},
        {0x2265, " greater than or equal to "}, {0xFEFF, ""},
        // Neighbours of the mapped points have no mapping.
        {0x0180, "?"}, {0x0191, "?"}, {0x0193, "?"}, {0x2000, "?"}, {0x2001, "?"},
        {0x200E, "?"}, {0x2016, "?"}, {0x201F, "?"}, {0x2024, "?"}, {0x2191, "?"},
        {0x2193, "?"}, {0x2263, "?"}, {0x2266, "?"}, {0xFEFE, "?"}, {0xFFFD, "?"},
        {0x1F600, "?"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(normalize(utf8(r.cp), "?"), r.out) << "U+" << std::hex << r.cp;
    }
}

TEST(NormalizeText, MeasureAndWriteAgreeForEverySize)
{
    const std::string inputs[] = {
        bytes({0xE2, 0x82, 0xAC}),
        bytes({'H', 0xC3, 0xA9, 'l', 0x09, 0x80, 0xF4, 0x90, 0x80, 0x80, 0x0A, 0xD7, 'z'}),
        bytes({0xEF, 0xBB, 0xBF}),
        "plain ASCII line",
        "",
    };
    for (const std::string &in : inputs) {
        const auto *data = reinterpret_cast<const uint8_t *>(in.data());
        const uint64_t need = normalize_text(data, in.size(), nullptr, 0, nullptr);
        const std::string full = normalize(in);
        ASSERT_EQ(full.size(), need);
        // The sizes run from no buffer space to one byte more than the text and its NUL need. The
        // returned length must not depend on the size.
        for (uint64_t size = 0; size <= need + 2; ++size) {
            std::vector<char> out(need + 4, 'X');
            EXPECT_EQ(normalize_text(data, in.size(), out.data(), size, nullptr), need);
            if (size == 0) {
                EXPECT_EQ(out[0], 'X') << "size 0 writes nothing";
                continue;
            }
            // One byte is reserved for the NUL, so the text kept is the smaller of size - 1 and
            // need. For the euro sign need is 6: size 4 keeps 3 bytes, with the NUL at index 3 and
            // an untouched 'X' at index 4.
            const uint64_t kept = size - 1 < need ? size - 1 : need;
            EXPECT_EQ(std::string(out.data(), kept), full.substr(0, kept)) << "size " << size;
            EXPECT_EQ(out[kept], '\0') << "size " << size;
            EXPECT_EQ(out[kept + 1], 'X') << "nothing written after the NUL, size " << size;
        }
    }
}

TEST(NormalizeText, TruncatesInsideAWordAndStillReportsFullLength)
{
    const std::string in = bytes({0xE2, 0x82, 0xAC});
    char out[8];
    std::memset(out, 'X', sizeof out);
    // The result is 6 although only three characters fit, which lets a caller notice the cut and
    // see that 7 bytes would have been enough.
    EXPECT_EQ(normalize_text(reinterpret_cast<const uint8_t *>(in.data()), in.size(), out, 4, nullptr), 6u);
    EXPECT_EQ(std::memcmp(out, " eu\0X", 5), 0);
}

TEST(NormalizeText, EmptyInputWritesLoneNul)
{
    char out[2] = {'X', 'X'};
    // A null input pointer is accepted when the length is 0, and the output is still terminated.
    EXPECT_EQ(normalize_text(nullptr, 0, out, 2, nullptr), 0u);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], 'X');
}

} // namespace
