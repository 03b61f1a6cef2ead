// chunk_line: segments come in order, do not overlap, lie inside the line,
// hold at most the limit, never begin with a blank, and leave out nothing
// but blanks; a smaller capacity gives a prefix of the same list.
//
// Input: byte 0 is the limit, byte 1 the capacity; the rest is the line.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/chunk.h"
#include "fuzz/fuzz_support.h"

namespace {

bool blank(uint8_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20;
}

bool punctuation(uint8_t c)
{
    return c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint64_t limit = data[0];
    const uint64_t capacity = data[1] % 32;
    const uint64_t n = size - 2;
    auto *line = static_cast<uint8_t *>(fuzz_copy(data + 2, n));
    // Exactly capacity entries, so that a write past them is caught.
    auto *segs = static_cast<segment *>(std::malloc(capacity == 0 ? 1 : capacity * sizeof(segment)));
    auto *all = static_cast<segment *>(std::malloc((n + 1) * sizeof(segment)));
    if (line == nullptr || segs == nullptr || all == nullptr) {
        std::free(line);
        std::free(segs);
        std::free(all);
        return 0;
    }

    const uint64_t count = chunk_line(line, n, limit, segs, capacity);
    fuzz_check(count <= capacity);
    bool only_blanks = true;
    for (uint64_t k = 0; k < n; ++k) {
        only_blanks = only_blanks && blank(line[k]);
    }
    if (limit == 0 || capacity == 0 || only_blanks) {
        fuzz_check(count == 0);
    } else {
        fuzz_check(count >= 1);
    }

    uint64_t end = 0;
    for (uint64_t k = 0; k < count; ++k) {
        const segment s = segs[k];
        fuzz_check(s.start >= end);
        fuzz_check(s.length >= 1 && s.length <= limit);
        fuzz_check(s.start + s.length <= n);
        fuzz_check(!blank(line[s.start]));
        for (uint64_t b = end; b < s.start; ++b) {
            fuzz_check(blank(line[b]));
        }
        // A piece shorter than the limit ends at punctuation or before a blank.
        const uint64_t stop = s.start + s.length;
        if (s.length < limit && !punctuation(line[stop - 1])) {
            fuzz_check(stop == n || blank(line[stop]));
        }
        end = stop;
    }
    if (limit > 0 && count < capacity) {
        for (uint64_t b = end; b < n; ++b) {
            fuzz_check(blank(line[b]));
        }
    }

    // With room for every piece, the list begins with the same segments.
    const uint64_t total = chunk_line(line, n, limit, all, n + 1);
    fuzz_check(total >= count);
    for (uint64_t k = 0; k < count; ++k) {
        fuzz_check(all[k].start == segs[k].start && all[k].length == segs[k].length);
    }
    if (count < capacity) {
        fuzz_check(total == count);
    }

    std::free(all);
    std::free(segs);
    std::free(line);
    return 0;
}
