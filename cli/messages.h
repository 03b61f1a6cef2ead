// Message texts and number formats both programs print the same way.
#pragma once

#include <cstdint>
#include <cstdio>

// Decimal text of a 64-bit count, independent of the C library's printf
// support for 64-bit conversions.
struct number_text {
    char text[32];
};

number_text format_count(uint64_t value);

// count / rate seconds with three decimals, correctly rounded.
number_text format_seconds(uint64_t count, uint32_t rate);

// The warning printed when chunking is off.
void print_chunking_off_warning(FILE *err);

// The warnings about the engine's two trouble counts, each only when not 0.
void print_trouble_warnings(FILE *err, uint32_t malformed, uint32_t overruns);
