// Command-line options of the orvalo front end: the parsed record, the
// lenient number readings and the usage text.
#pragma once

#include <cstdint>
#include <cstdio>

// Option values as given on the command line. An integer option that was not
// given holds -1; a negative value means "leave the engine's default".
struct cli_options {
    const char *file_path = nullptr;  // --file; null in text mode
    int64_t word_delay = -1;
    int64_t repeat_filter = -1;
    uint32_t rate = 0;                // 0: not given
    double clock = 1.0;
    double speed = 1.0;
    uint32_t frame_rate = 0;
    bool compressed = false;
    int64_t chunk = -1;               // --no-chunk stores 0
    bool raw = false;
    int64_t pitch = -1;
    int64_t volume = -1;

    const char *positional[4] = {};   // the first four positional arguments
    int positional_count = 0;         // how many were kept (at most 4)
};

enum class parse_outcome {
    run,             // options and positional arguments are complete
    usage,           // no argument, or the wrong number of positional ones
    unknown_option,  // an option fits nothing, or lacks its value
};

struct parse_result {
    parse_outcome outcome = parse_outcome::usage;
    const char *bad_argument = nullptr;  // the argument of unknown_option
};

// Lenient integer: leading white space, an optional sign, then decimal digits
// up to the first non-digit. No digits reads as 0. Values beyond the signed
// 64-bit range saturate instead of wrapping.
int64_t read_integer(const char *text);

// The integer reading taken as unsigned 32-bit: a negative value in the
// 32-bit range becomes its two's-complement pattern (-1 is 4294967295); a
// magnitude beyond 32 bits saturates to 4294967295, so no oversized value can
// wrap around into an accepted one.
uint32_t read_unsigned32(const char *text);

// Lenient real: leading white space, an optional sign, then the longest
// decimal floating-point number that follows. Text that is no number reads
// as 0. The reading ignores the C locale.
double read_real(const char *text);

// Examines argv[1..argc-1] in order and fills options. Stops at the first
// unrecognised option.
parse_result parse_arguments(int argc, const char *const *argv, cli_options *options);

// The usage text, with the program's invoked name in place.
void print_usage(FILE *err, const char *program_name);
