// The front end's run loop. All audio is collected in memory and written as
// one WAV file at the end; every message goes to the err stream.

#include "cli/run.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "cli/options.h"
#include "cli/text_file.h"
#include "cli/wav.h"

namespace {

constexpr uint64_t pull_block = 1024;

// Decimal text of a 64-bit count, independent of the C library's printf
// support for 64-bit conversions.
struct number_text {
    char text[32];
};

number_text format_count(uint64_t value) {
    number_text out{};
    const auto result = std::to_chars(out.text, out.text + sizeof out.text - 1, value);
    *result.ptr = '\0';
    return out;
}

// count / rate seconds with three decimals, correctly rounded.
number_text format_seconds(uint64_t count, uint32_t rate) {
    number_text out{};
    const double seconds = rate != 0 ? static_cast<double>(count) / static_cast<double>(rate) : 0.0;
    const auto result =
        std::to_chars(out.text, out.text + sizeof out.text - 1, seconds, std::chars_format::fixed, 3);
    *result.ptr = '\0';
    return out;
}

const char *plural(uint32_t count) { return count == 1 ? "" : "s"; }

// Setters for Textalker's settings and chunk: a negative value means the
// option was not given (or was given negative) and the engine's default
// stays. A value past 32 bits is handed on as the largest 32-bit value so the
// setter refuses it instead of seeing it wrapped.
void apply_optional(orvalo_instance *o, int (*setter)(orvalo_instance *, uint32_t),
                    int64_t value, const char *refusal, FILE *err) {
    if (value < 0) return;
    constexpr int64_t max = std::numeric_limits<uint32_t>::max();
    if (setter(o, static_cast<uint32_t>(value > max ? max : value)) != 0) std::fprintf(err, "%s\n", refusal);
}

void apply_settings(const engine_calls &engine, orvalo_instance *o, const cli_options &opt, FILE *err) {
    const auto refused = [err](int status, const char *message) {
        if (status != 0) std::fprintf(err, "%s\n", message);
    };
    if (opt.rate != 0) refused(engine.set_rate(o, opt.rate), "bad --rate");
    refused(engine.set_clock(o, opt.clock), "bad --clock");
    refused(engine.set_frame_rate(o, opt.frame_rate), "bad --frame-rate");
    refused(engine.set_speed(o, opt.speed), "bad --speed");
    engine.set_compressed(o, opt.compressed ? 1 : 0);
    apply_optional(o, engine.set_pitch, opt.pitch, "bad --pitch", err);
    apply_optional(o, engine.set_volume, opt.volume, "bad --volume", err);
    apply_optional(o, engine.set_word_delay, opt.word_delay, "bad --word-delay", err);
    apply_optional(o, engine.set_repeat_filter, opt.repeat_filter, "bad --repeat-filter", err);
    apply_optional(o, engine.set_chunk, opt.chunk, "bad --chunk", err);
    if (opt.raw) engine.set_raw(o, 1);
}

// Reports every mark the engine has found reached, at the running total.
void report_marks(const engine_calls &engine, orvalo_instance *o, uint64_t total, uint32_t rate, FILE *err) {
    int32_t mark = 0;
    while (engine.next_mark(o, &mark) != 0) {
        std::fprintf(err, "index %d reached at sample %s (%s s)\n", static_cast<int>(mark),
                     format_count(total).text, format_seconds(total, rate).text);
    }
}

// Pulls every sample into audio, reporting marks as they are reached.
// Returns false after printing why when the audio cannot be kept.
bool pull_audio(const engine_calls &engine, orvalo_instance *o, uint32_t rate, const char *out_path,
                collected_audio *audio, FILE *err) {
    int16_t block[pull_block];
    for (;;) {
        uint64_t n = engine.read(o, block, pull_block);
        if (n == 0) break;
        if (n > pull_block) n = pull_block;
        if (!wav_fits(audio->count + n)) {
            std::fprintf(err, "%s: audio too long for a WAV file\n", out_path);
            return false;
        }
        if (!audio_append(audio, block, n)) {
            std::fprintf(err, "out of memory: cannot hold %s samples of audio\n",
                         format_count(audio->count + n).text);
            return false;
        }
        report_marks(engine, o, audio->count, rate, err);
    }
    report_marks(engine, o, audio->count, rate, err);
    return true;
}

constexpr const char *out_of_memory_message = "out of memory while speaking: the audio would be incomplete\n";

bool out_of_memory(const engine_calls &engine, const orvalo_instance *o) {
    return (engine.failed(o) & ORVALO_FAILED_MEMORY) != 0;
}

// Everything after a successful create; the caller destroys the instance.
int speak_and_write(const engine_calls &engine, orvalo_instance *o, const cli_options &opt, const char *text,
                    const char *out_path, FILE *err) {
    apply_settings(engine, o, opt, err);
    const uint32_t rate = engine.get_rate(o);

    if (engine.speak(o, text) != 0) {
        std::fputs(out_of_memory(engine, o) ? out_of_memory_message : "orvalo_speak failed\n", err);
        return 1;
    }
    if (engine.get_chunk(o) == 0) {
        std::fputs("warning: chunking is off; text past Textalker's own line buffer reaches an undefined "
                   "flush point, and how it breaks is uncharacterised\n",
                   err);
    }

    collected_audio audio;
    int status = 1;
    if (!audio_start(&audio)) {
        std::fputs("out of memory: cannot hold the audio\n", err);
    } else if (pull_audio(engine, o, rate, out_path, &audio, err)) {
        const uint32_t malformed = engine.malformed_count(o);
        const uint32_t overruns = engine.overrun_count(o);
        if (malformed != 0)
            std::fprintf(err, "warning: %u malformed or unknown Ctrl-D command%s ignored\n",
                         static_cast<unsigned>(malformed), plural(malformed));
        if (overruns != 0)
            std::fprintf(err, "WARNING: %u emulation overrun%s -- the audio is wrong. Please report this.\n",
                         static_cast<unsigned>(overruns), plural(overruns));
        // Audio with text or an utterance missing must not be written as a
        // success. A failed allocation is reported as such; a wild jump stops
        // the 6502 for good, which an empty orvalo_speak (it queues nothing)
        // reports.
        if (out_of_memory(engine, o)) {
            std::fputs(out_of_memory_message, err);
        } else if (engine.speak(o, "") != 0) {
            std::fputs("orvalo_speak failed\n", err);
        } else if (wav_write_file(out_path, audio.samples, audio.count, rate, err)) {
            std::fprintf(err, "%s samples, %s s at %u Hz -> %s\n", format_count(audio.count).text,
                         format_seconds(audio.count, rate).text, static_cast<unsigned>(rate), out_path);
            status = 0;
        }
    }
    audio_free(&audio);
    return status;
}

}  // namespace

uint64_t audio_grown_capacity(uint64_t capacity, uint64_t total) {
    if (total <= capacity) return capacity;
    constexpr uint64_t addressable = std::numeric_limits<size_t>::max() / (2 * sizeof(int16_t));
    if (total > addressable) return 0;
    // No WAV file holds more than wav_max_samples, so room beyond that would
    // never be used.
    const uint64_t doubled = 2 * total;
    return total <= wav_max_samples && doubled > wav_max_samples ? wav_max_samples : doubled;
}

bool audio_start(collected_audio *audio) {
    *audio = collected_audio{};
    audio->samples = static_cast<int16_t *>(std::malloc(audio_initial_capacity * sizeof(int16_t)));
    if (audio->samples == nullptr) return false;
    audio->capacity = audio_initial_capacity;
    return true;
}

bool audio_append(collected_audio *audio, const int16_t *samples, uint64_t n) {
    const uint64_t total = audio->count + n;
    const uint64_t capacity = audio_grown_capacity(audio->capacity, total);
    if (capacity == 0) return false;
    if (capacity != audio->capacity) {
        void *grown = std::realloc(audio->samples, static_cast<size_t>(capacity) * sizeof(int16_t));
        if (grown == nullptr) return false;
        audio->samples = static_cast<int16_t *>(grown);
        audio->capacity = capacity;
    }
    if (n > 0) std::memcpy(audio->samples + audio->count, samples, static_cast<size_t>(n) * sizeof(int16_t));
    audio->count = total;
    return true;
}

void audio_free(collected_audio *audio) {
    std::free(audio->samples);
    *audio = collected_audio{};
}

int run_front_end(int argc, const char *const *argv, const engine_calls &engine, FILE *err) {
    const char *program_name = argc > 0 && argv[0] != nullptr ? argv[0] : "orvalo";
    cli_options opt;
    const parse_result parsed = parse_arguments(argc, argv, &opt);
    if (parsed.outcome == parse_outcome::unknown_option) {
        std::fprintf(err, "unknown option %s\n", parsed.bad_argument);
        return 1;
    }
    if (parsed.outcome == parse_outcome::usage) {
        print_usage(err, program_name);
        return 1;
    }

    const bool file_mode = opt.file_path != nullptr;
    const char *out_path = opt.positional[file_mode ? 2 : 3];
    char *file_text = nullptr;
    if (file_mode) {
        file_text = read_text_file(opt.file_path, err);
        if (file_text == nullptr) return 1;
    }
    const char *text = file_mode ? file_text : opt.positional[2];

    char message[256] = {};
    orvalo_instance *o = engine.create(opt.positional[0], opt.positional[1], message, sizeof message);
    if (o == nullptr) {
        message[sizeof message - 1] = '\0';
        std::fprintf(err, "orvalo_create: %s\n", message);
        std::free(file_text);
        return 1;
    }
    const char *version = engine.textalker_version(o);
    std::fprintf(err, "Textalker version %s\n", version != nullptr ? version : "");

    const int status = speak_and_write(engine, o, opt, text, out_path, err);
    std::free(file_text);
    engine.destroy(o);
    return status;
}
