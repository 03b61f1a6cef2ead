/*
 * Checks how chunk_line cuts a line of text into segments of limited length, each reported as a
 * start and a length within that line. One helper makes the call, checks that nothing was written
 * past the returned count and turns the segments into strings. A table then compares whole lists
 * of pieces, and a loop over the 256 byte values shows how a single byte moves the cut.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/chunk.h"

namespace {

std::vector<std::string> pieces(const std::string &line, uint64_t limit, uint64_t capacity)
{
    // The extra element is left out of the capacity passed to chunk_line. Since the elements start
    // out as 99999, the one just past the returned count reveals a stray write even when the count
    // equals the capacity.
    std::vector<segment> segs(capacity + 1, segment{99999, 99999});
    const uint64_t count = chunk_line(reinterpret_cast<const uint8_t *>(line.data()), line.size(),
                                      limit, segs.data(), capacity);
    EXPECT_LE(count, capacity);
    EXPECT_EQ(segs[count].start, 99999u) << "wrote beyond the count it returned";
    std::vector<std::string> out;
    for (uint64_t k = 0; k < count && k < capacity; ++k) {
        EXPECT_LE(segs[k].start + segs[k].length, line.size());
        out.push_back(line.substr(segs[k].start, segs[k].length));
    }
    return out;
}

struct chunk_case {
    const char *name;
    std::string line;
    uint64_t limit;
    uint64_t capacity;
    std::vector<std::string> expected;
};

TEST(ChunkLine, BreakRule)
{
    // With limit 10 the first window of "Hello, world and more" is "Hello, wor": the comma wins
    // over the later blank and the piece has 6 bytes. The next window, "world and ", is cut before
    // its rightmost blank. In "ab  cdefgh" with limit 5 that rightmost blank is the second one, so
    // the piece keeps the first.
    const chunk_case cases[] = {
        {"punctuation preferred to a later blank", "Hello, world and more", 10, 8,
         {"Hello,", "world and", "more"}},
        {"hard cut, blank after it skipped", "abcdefghij klm", 10, 8, {"abcdefghij", "klm"}},
        {"cut before the rightmost blank, rest fits exactly", "one two three four", 10, 8,
         {"one two", "three four"}},
        {"short line loses trailing blanks", "short line \t  ", 80, 8, {"short line"}},
        {"blanks only", " \t\r\n  ", 5, 8, {}},
        {"limit 0", "some words here", 0, 8, {}},
        {"capacity 0", "some words here", 5, 0, {}},
        {"capacity 1 gives the first piece", "one two three four", 10, 1, {"one two"}},
        {"leading blanks never start a piece", "   abc def", 5, 8, {"abc", "def"}},
        {"a blank break may end in blanks", "ab  cdefgh", 5, 8, {"ab ", "cdefg", "h"}},
        {"punctuation as the window's last byte", "abcd. efgh", 5, 8, {"abcd.", "efgh"}},
        {"punctuation just past the window is not used", "abcde. fg", 5, 8, {"abcde", ". fg"}},
        {"every piece of a long run of words",
         "The quick brown fox; it jumps over the lazy dog again and again", 16, 8,
         {"The quick brown", "fox;", "it jumps over", "the lazy dog", "again and again"}},
        {"tab and line feed are blanks", "aaaa\tbbbb\ncccc", 6, 8, {"aaaa", "bbbb", "cccc"}},
        {"cut piece followed only by blanks", "abcdefgh   ", 4, 8, {"abcd", "efgh"}},
        {"empty line", "", 5, 8, {}},
    };
    for (const chunk_case &c : cases) {
        EXPECT_EQ(pieces(c.line, c.limit, c.capacity), c.expected) << c.name;
    }
}

// Every byte value is tried as the third byte of a line one longer than the
// limit: break punctuation ends the piece after it, a blank before it, and
// any other byte leaves a hard cut.
TEST(ChunkLine, ClassifiesEveryByte)
{
    const std::string punctuation = "!,.:;?";
    const std::string blanks = "\t\n\r ";
    for (int c = 0; c < 256; ++c) {
        std::string line = "ab";
        line.push_back(static_cast<char>(c));
        line += "defg";
        const std::vector<std::string> got = pieces(line, 6, 1);
        ASSERT_EQ(got.size(), 1u) << "byte 0x" << std::hex << c;
        // Without a break the piece fills the limit of 6. "ab,defg" gives "ab," with 3 bytes, and
        // "ab defg" gives "ab" with 2.
        size_t want = 6;
        if (punctuation.find(static_cast<char>(c)) != std::string::npos) {
            want = 3;
        } else if (c != 0 && blanks.find(static_cast<char>(c)) != std::string::npos) {
            want = 2;
        }
        EXPECT_EQ(got[0].size(), want) << "byte 0x" << std::hex << c;
    }
}

} // namespace
