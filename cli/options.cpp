// Command-line parsing: every argument is tested against the options in a
// fixed order, and an option that needs a value takes the next argument
// whatever it looks like.

#include "cli/options.h"

#include "cli/settings.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char *skip_space(const char *p) {
    while (is_space(*p)) ++p;
    return p;
}

// The magnitude of the leading digit run, saturated at UINT64_MAX.
uint64_t read_digits(const char *p) {
    uint64_t value = 0;
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    for (; is_digit(*p); ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (value > (max - digit) / 10) return max;
        value = value * 10 + digit;
    }
    return value;
}

// The sign and magnitude of a lenient integer reading.
struct signed_magnitude {
    bool negative;
    uint64_t magnitude;
};

signed_magnitude read_signed_magnitude(const char *text) {
    const char *p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    return {negative, read_digits(p)};
}

}  // namespace

int64_t read_integer(const char *text) {
    const signed_magnitude v = read_signed_magnitude(text);
    constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (!v.negative) return v.magnitude > max ? static_cast<int64_t>(max) : static_cast<int64_t>(v.magnitude);
    if (v.magnitude > max) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(v.magnitude);
}

uint32_t read_unsigned32(const char *text) {
    const signed_magnitude v = read_signed_magnitude(text);
    constexpr uint32_t max = std::numeric_limits<uint32_t>::max();
    if (!v.negative) return v.magnitude > max ? max : static_cast<uint32_t>(v.magnitude);
    if (v.magnitude > uint64_t{1} << 31) return max;
    return static_cast<uint32_t>(0 - v.magnitude);
}

double read_real(const char *text) {
    const char *p = skip_space(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // from_chars takes a minus sign of its own; a second sign is no number.
    if (*p == '+' || *p == '-') return 0.0;
    double value = 0.0;
    const auto [end, error] = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves value alone; a huge exponent reads as infinity,
        // a tiny one as zero, which the engine's range checks refuse alike.
        const char *e = p;
        while (is_digit(*e) || *e == '.') ++e;
        const bool tiny = (*e == 'e' || *e == 'E') && e[1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

namespace {

// Keeps an option's value, read leniently as its kind.
void store_setting(const setting_option &row, const char *value, cli_options *options) {
    switch (row.kind) {
    case value_kind::integer: options->*row.integer_field = read_integer(value); break;
    case value_kind::unsigned32: options->*row.unsigned_field = read_unsigned32(value); break;
    case value_kind::real: options->*row.real_field = read_real(value); break;
    case value_kind::none: break;
    }
}

}  // namespace

parse_result parse_arguments(int argc, const char *const *argv, cli_options *options) {
    parse_result result;
    if (argc < 2) return result;

    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // An option given last has no value and then fits no row of its own.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        const auto is = [arg](const char *name) { return std::strcmp(arg, name) == 0; };
        const auto takes = [&](const char *name) {
            if (value == nullptr || !is(name)) return false;
            ++i;
            return true;
        };

        const setting_option *row = find_setting(arg);
        if (takes("--file")) {
            options->file_path = value;
            continue;
        }
        if (row != nullptr && row->kind == value_kind::none) {
            if (row->flag_field != nullptr) options->*row->flag_field = true;
            else options->*row->integer_field = 0;
            continue;
        }
        if (row != nullptr && takes(row->name)) {
            store_setting(*row, value, options);
            continue;
        }
        if (arg[0] == '-' && arg[1] != '\0') {
            result.outcome = parse_outcome::unknown_option;
            result.bad_argument = arg;
            return result;
        }
        if (options->positional_count < 4) options->positional[options->positional_count++] = arg;
    }

    const int wanted = options->file_path != nullptr ? 3 : 4;
    // Surplus positional arguments are dropped, so with --file a fourth one
    // is what shows the count is wrong.
    if (options->positional_count == wanted) result.outcome = parse_outcome::run;
    return result;
}

void print_usage(FILE *err, const char *program_name) {
    std::fprintf(err, "usage: %s [options] <loader.bin> <obj.bin> [text] <out.wav>\n", program_name);
    std::fputs(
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
        "settings. Index marks are reported on stderr as they are reached.\n",
        err);
}
