// The table of engine settings and their application to the engine.

#include "cli/settings.h"

#include <cstring>
#include <limits>

namespace {

using o = cli_options;
// Every row of the table fills four member-pointer columns but stores through only one of them.
// These typed nulls fill the other three, so a non-null pointer shows which field of cli_options
// the row belongs to.
constexpr int64_t o::*no_integer = nullptr;
constexpr uint32_t o::*no_unsigned = nullptr;
constexpr double o::*no_real = nullptr;
constexpr bool o::*no_flag = nullptr;

// Setters for Textalker's settings and chunk: a negative value means the
// option was not given (or was given negative) and the engine's default
// stays. A value past 32 bits is handed on as the largest 32-bit value so the
// setter refuses it instead of seeing it wrapped.
void apply_optional(orvalo_instance *instance, int (*setter)(orvalo_instance *, uint32_t), int64_t value,
                    const char *refusal, FILE *err) {
    if (value < 0) return;
    // Kept as int64_t so the comparison below is signed and 64 bits wide. For example 4294967296
    // is passed as 4294967295, where a bare cast would turn it into 0.
    constexpr int64_t max = std::numeric_limits<uint32_t>::max();
    if (setter(instance, static_cast<uint32_t>(value > max ? max : value)) != 0) std::fprintf(err, "%s\n", refusal);
}

}  // namespace

// --chunk and --no-chunk share the chunk field: the switch stores 0 there, and since 0 is not
// negative apply_optional still hands it to set_chunk.
const setting_option setting_options[] = {
    {"--rate", 'r', value_kind::unsigned32, "HZ", 4000, 192000, true, "0, 4000-192000",
     "sample rate in Hz (default 8000)", no_integer, &o::rate, no_real, no_flag},
    {"--speed", 's', value_kind::real, "MULT", 0.25, 4.0, false, "0.25-4.0",
     "speed multiplier, pitch kept (1.0)", no_integer, no_unsigned, &o::speed, no_flag},
    {"--clock", 0, value_kind::real, "MULT", 0.25, 4.0, false, "0.25-4.0",
     "chip clock: speed and pitch (1.0)", no_integer, no_unsigned, &o::clock, no_flag},
    {"--frame-rate", 0, value_kind::unsigned32, "N", 0, 3, false, "0-3",
     "chip steps 1x 1.31x 1.89x 3.4x (0)", no_integer, &o::frame_rate, no_real,
     no_flag},
    {"--pitch", 'p', value_kind::integer, "N", 0, 63, false, "0-63", "Textalker pitch (24)", &o::pitch,
     no_unsigned, no_real, no_flag},
    {"--volume", 'a', value_kind::integer, "N", 0, 15, false, "0-15", "Textalker volume (12)", &o::volume,
     no_unsigned, no_real, no_flag},
    {"--word-delay", 'g', value_kind::integer, "N", 0, 15, false, "0-15",
     "pause between words (0)", &o::word_delay, no_unsigned, no_real, no_flag},
    {"--repeat-filter", 0, value_kind::integer, "N", 0, 99, false, "0-99",
     "repeat threshold (99: off)", &o::repeat_filter, no_unsigned, no_real, no_flag},
    {"--chunk", 0, value_kind::integer, "N", 0, 255, false, "0-255",
     "split lines past N characters (80)", &o::chunk, no_unsigned, no_real, no_flag},
    {"--no-chunk", 0, value_kind::none, nullptr, 0, 0, false, nullptr, "never split long lines",
     &o::chunk, no_unsigned, no_real, no_flag},
    {"--compressed", 0, value_kind::none, nullptr, 0, 0, false, nullptr, "Textalker compressed speech", no_integer,
     no_unsigned, no_real, &o::compressed},
    {"--raw", 0, value_kind::none, nullptr, 0, 0, false, nullptr, "send the text's bytes to Textalker untouched",
     no_integer, no_unsigned, no_real, &o::raw},
};
// Counted here because the header declares the array without a size, so sizeof cannot be applied
// to it in other files.
const size_t setting_option_count = sizeof setting_options / sizeof setting_options[0];

// The name is compared whole, dashes included: "--rate" finds its row and "rate" gives null.
const setting_option *find_setting(const char *long_name) {
    for (const setting_option &row : setting_options) {
        if (std::strcmp(row.name, long_name) == 0) return &row;
    }
    return nullptr;
}

const setting_option *find_setting_alias(char alias) {
    for (const setting_option &row : setting_options) {
        // Rows without a short letter hold 0, so without this test a lookup of 0 would return
        // --clock, the first such row.
        if (alias != 0 && row.alias == alias) return &row;
    }
    return nullptr;
}

bool setting_in_range(const setting_option &row, double value) {
    // Both ends count as in range. With zero_too, --rate takes 0 and 4000 but not 3999; a NaN
    // fails each comparison and is refused.
    return (row.zero_too && value == 0) || (value >= row.low && value <= row.high);
}

// Values are not checked against the table here; the engine's setters have the last word, and one
// refusal does not stop the later calls.
void apply_settings(const engine_calls &engine, orvalo_instance *instance, const cli_options &opt, FILE *err) {
    const auto refused = [err](int status, const char *message) {
        if (status != 0) std::fprintf(err, "%s\n", message);
    };
    // A rate of 0 means the engine keeps its own, so an explicit --rate 0 acts like leaving the
    // option out.
    if (opt.rate != 0) refused(engine.set_rate(instance, opt.rate), "bad --rate");
    // Clock, frame rate and speed are passed on even when not given, so their defaults in
    // cli_options must be values the engine accepts.
    refused(engine.set_clock(instance, opt.clock), "bad --clock");
    refused(engine.set_frame_rate(instance, opt.frame_rate), "bad --frame-rate");
    refused(engine.set_speed(instance, opt.speed), "bad --speed");
    engine.set_compressed(instance, opt.compressed ? 1 : 0);
    // For these five, 0 is a real setting: --volume 0 reaches the engine, and only a negative
    // value is skipped.
    apply_optional(instance, engine.set_pitch, opt.pitch, "bad --pitch", err);
    apply_optional(instance, engine.set_volume, opt.volume, "bad --volume", err);
    apply_optional(instance, engine.set_word_delay, opt.word_delay, "bad --word-delay", err);
    apply_optional(instance, engine.set_repeat_filter, opt.repeat_filter, "bad --repeat-filter", err);
    apply_optional(instance, engine.set_chunk, opt.chunk, "bad --chunk", err);
    if (opt.raw) engine.set_raw(instance, 1);
}
