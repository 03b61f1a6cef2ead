// The front end's run loop. All audio is collected in memory and written as
// one WAV file at the end; every message goes to the err stream.

#include "cli/run.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/settings.h"
#include "cli/text_file.h"
#include "cli/wav.h"

namespace {

constexpr uint64_t pull_block = 1024;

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
        print_chunking_off_warning(err);
    }

    collected_audio audio;
    int status = 1;
    if (!audio_start(&audio)) {
        std::fputs("out of memory: cannot hold the audio\n", err);
    } else if (pull_audio(engine, o, rate, out_path, &audio, err)) {
        const uint32_t malformed = engine.malformed_count(o);
        print_trouble_warnings(err, malformed, engine.overrun_count(o));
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
