// Shared message texts.

#include "cli/messages.h"

#include <charconv>

namespace {

// Turns counts and durations into text and prints the shared warnings. The formatters return their
// buffer by value, so a caller can pass .text straight to a print call within the same expression.
const char *plural(uint32_t count) { return count == 1 ? "" : "s"; }

}  // namespace

number_text format_count(uint64_t value) {
    number_text out{};
    // One byte is held back for the terminator, which to_chars does not write; 20 digits are the
    // most a 64-bit value needs.
    const auto result = std::to_chars(out.text, out.text + sizeof out.text - 1, value);
    *result.ptr = '\0';
    return out;
}

number_text format_seconds(uint64_t count, uint32_t rate) {
    number_text out{};
    // A zero rate gives 0.000 rather than a division by zero; 12000 samples at 8000 Hz give 1.500.
    const double seconds = rate != 0 ? static_cast<double>(count) / static_cast<double>(rate) : 0.0;
    const auto result =
        std::to_chars(out.text, out.text + sizeof out.text - 1, seconds, std::chars_format::fixed, 3);
    *result.ptr = '\0';
    return out;
}

void print_chunking_off_warning(FILE *err) {
    std::fputs("warning: chunking is off; text past Textalker's own line buffer reaches an undefined "
               "flush point, and how it breaks is uncharacterised\n",
               err);
}

void print_trouble_warnings(FILE *err, uint32_t malformed, uint32_t overruns) {
    if (malformed != 0)
        std::fprintf(err, "warning: %u malformed or unknown Ctrl-D command%s ignored\n",
                     static_cast<unsigned>(malformed), plural(malformed));
    if (overruns != 0)
        std::fprintf(err, "WARNING: %u emulation overrun%s -- the audio is wrong. Please report this.\n",
                     static_cast<unsigned>(overruns), plural(overruns));
}
