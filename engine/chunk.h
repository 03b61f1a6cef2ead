// Line chunking: cuts a line that is too long for Textalker's line buffer
// into pieces at good break points.
#pragma once

#include <cstdint>

// A piece of a line: offset of its first byte and its byte count.
struct segment {
    uint64_t start;
    uint64_t length;
};

// Writes up to capacity segments of line[0..n), each at most limit bytes,
// in order, none beginning with a blank, and returns how many it wrote. A
// piece ends after the rightmost break punctuation (! , . : ; ?) of its
// window, else before the rightmost blank, else it is cut at limit bytes.
// Returns 0 when n, limit or capacity is 0 or the line holds only blanks.
uint64_t chunk_line(const uint8_t *line, uint64_t n, uint64_t limit, segment *segments,
                    uint64_t capacity);
