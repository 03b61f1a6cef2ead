// Line chunking. Pure: no state, no allocation.
#include "engine/chunk.h"

namespace {

// Tab, line feed, carriage return and space, as bits over 0x09 to 0x20.
constexpr uint32_t blank_mask = (1u << (0x09 - 0x09)) | (1u << (0x0A - 0x09)) |
                                (1u << (0x0D - 0x09)) | (1u << (0x20 - 0x09));

// ! , . : ; ? as bits over 0x21 to 0x3F.
constexpr uint32_t punctuation_mask = (1u << ('!' - 0x21)) | (1u << (',' - 0x21)) |
                                      (1u << ('.' - 0x21)) | (1u << (':' - 0x21)) |
                                      (1u << (';' - 0x21)) | (1u << ('?' - 0x21));

inline bool is_blank(uint8_t c)
{
    const uint32_t bit = static_cast<uint32_t>(c) - 0x09;
    return bit <= 0x20 - 0x09 && ((blank_mask >> bit) & 1u) != 0;
}

inline bool is_break_punctuation(uint8_t c)
{
    const uint32_t bit = static_cast<uint32_t>(c) - 0x21;
    return bit <= 0x3F - 0x21 && ((punctuation_mask >> bit) & 1u) != 0;
}

// Length of the piece that starts at line[i], whose window holds limit bytes.
uint64_t piece_length(const uint8_t *line, uint64_t i, uint64_t limit)
{
    for (uint64_t p = i + limit; p > i; --p) {
        if (is_break_punctuation(line[p - 1])) {
            return p - i;
        }
    }
    // line[i] is never a blank, so a blank found here leaves a piece of 1 or more.
    for (uint64_t b = i + limit - 1; b > i; --b) {
        if (is_blank(line[b])) {
            return b - i;
        }
    }
    return limit;
}

} // namespace

uint64_t chunk_line(const uint8_t *line, uint64_t n, uint64_t limit, segment *segments,
                    uint64_t capacity)
{
    if (line == nullptr || segments == nullptr || n == 0 || limit == 0 || capacity == 0) {
        return 0;
    }
    uint64_t i = 0;
    while (i < n && is_blank(line[i])) {
        ++i;
    }
    if (i == n) {
        return 0;
    }

    uint64_t written = 0;
    while (n - i > limit) {
        const uint64_t length = piece_length(line, i, limit);
        segments[written++] = segment{i, length};
        i += length;
        while (i < n && is_blank(line[i])) {
            ++i;
        }
        if (i == n || written == capacity) {
            return written;
        }
    }

    uint64_t end = n;
    while (end > i && is_blank(line[end - 1])) {
        --end;
    }
    segments[written++] = segment{i, end - i};
    return written;
}
