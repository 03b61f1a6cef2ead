// Whole-engine throughput: a long English text spoken with the bundled 6502
// speech program, pulled the way the command line does. Reports seconds of
// audio per second of wall time (real-time factor) and the engine's peak
// memory per minute of audio, and the share of emulated instructions the
// idle fast-forward skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "cpu6502/cpu.h"
#include "engine/idle.h"
#include "engine/instance.h"
#include "engine/orvalo.h"

namespace {

// Deterministic "ordinary English": sentences drawn from a fixed vocabulary
// by a linear congruential generator, so every run speaks the same text.
std::string english_text(int words) {
    static const char *const vocabulary[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by",
        "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had",
        "they", "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if",
        "more", "when", "will", "would", "who", "so", "no", "people", "water", "morning", "window",
        "garden", "station", "river", "question", "number", "evening", "letter", "machine", "voice",
        "speech", "history", "simple", "quickly", "between", "through", "because", "another", "seven",
        "twenty", "hundred", "thousand", "yesterday", "tomorrow", "beautiful", "important",
    };
    constexpr uint32_t vocabulary_size = sizeof vocabulary / sizeof vocabulary[0];
    std::string text;
    uint32_t state = 12345;
    int in_sentence = 0;
    for (int i = 0; i < words; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus, so the sequence
        // is the same on every platform.
        state = state * 1103515245u + 12345u;
        // The low bits of a generator with a power-of-two modulus repeat after short periods, so
        // the word is picked from the upper sixteen.
        const char *word = vocabulary[(state >> 16) % vocabulary_size];
        if (in_sentence == 0) {
            // The capital comes from plain ASCII arithmetic, which holds because each vocabulary
            // word starts with a lower-case letter.
            text += static_cast<char>(word[0] - 'a' + 'A');
            text += word + 1;
        } else {
            text += word;
        }
        ++in_sentence;
        // The limit is drawn anew after each word and lies between 8 and 16, so no stretch ends
        // before its eighth word and none runs past its sixteenth.
        if (in_sentence >= 8 + static_cast<int>((state >> 8) % 9)) {
            // A comma also resets the count, so the word after it gets a capital just as after a
            // full stop.
            text += (state & 0x100) ? ".\r" : ", ";
            in_sentence = 0;
        } else {
            text += ' ';
        }
    }
    text += ".\r";
    return text;
}

// Adds up reserved capacities, not the parts in use. Each sample slot counts three bytes, two for
// the sample and one beside it, so a sample_cap of 1000 adds 3000.
uint64_t engine_bytes(const orvalo_instance *o) {
    return sizeof(orvalo_instance) + o->sample_cap * (sizeof(int16_t) + 1) + o->text_cap + o->utterance_cap +
           o->scratch_cap;
}

// Each round makes a fresh engine, speaks the text, drains it and destroys it, all inside the
// timed span, so start-up cost weighs more on short texts.
void speak_text(benchmark::State &state, int words, uint32_t rate) {
    const std::string loader = std::string(ORVALO_SOURCE_DIR) + "/talker/bin/loader.bin";
    const std::string talker = std::string(ORVALO_SOURCE_DIR) + "/talker/bin/talker.bin";
    const std::string text = english_text(words);
    double audio_seconds = 0.0;
    double wall_seconds = 0.0;
    double peak_bytes_per_minute = 0.0;
    // This counter runs on across benchmarks, so its starting value is kept and subtracted at the
    // end.
    const uint64_t skipped_before = idle_skipped_instructions;
    uint64_t emulated = 0;
    for (auto _ : state) {
        const uint32_t instructions_before = cpu_instructions;
        char message[256];
        const auto start = std::chrono::steady_clock::now();
        orvalo_instance *o = orvalo_create(loader.c_str(), talker.c_str(), message, sizeof message);
        if (!o) {
            state.SkipWithError(message);
            return;
        }
        orvalo_set_rate(o, rate);
        orvalo_speak(o, text.c_str());
        int16_t block[1024];
        uint64_t total = 0;
        uint64_t peak = 0;
        // Reading goes on until a call yields zero samples. The footprint is taken after each
        // block because the buffers may change size along the way.
        for (uint64_t n; (n = orvalo_read(o, block, 1024)) > 0;) {
            total += n;
            const uint64_t bytes = engine_bytes(o);
            if (bytes > peak) peak = bytes;
            benchmark::DoNotOptimize(block[0]);
        }
        orvalo_destroy(o);
        emulated += cpu_instructions - instructions_before;
        wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Samples over rate gives seconds of speech: 16000 samples at 8000 Hz are 2 seconds.
        const double seconds = static_cast<double>(total) / static_cast<double>(rate);
        audio_seconds += seconds;
        // Assigned, not summed, so with several rounds the last one counts. A peak of 1 MiB over
        // 30 seconds of audio gives 2 MiB per minute.
        peak_bytes_per_minute = static_cast<double>(peak) / (seconds / 60.0);
    }
    state.counters["audio_s"] = audio_seconds / static_cast<double>(state.iterations());
    // Above 1 is faster than real time: 60 seconds of audio made in half a second reads 120.
    state.counters["realtime_x"] = audio_seconds / wall_seconds;
    // Emulated instructions the idle fast-forward accounted without running.
    state.counters["skipped_fraction"] =
        emulated ? static_cast<double>(idle_skipped_instructions - skipped_before) / static_cast<double>(emulated) : 0.0;
    state.counters["peak_MiB_per_audio_min"] = peak_bytes_per_minute / (1024.0 * 1024.0);
}

}  // namespace

static void BM_SpeakEnglish(benchmark::State &state) {
    speak_text(state, static_cast<int>(state.range(0)), static_cast<uint32_t>(state.range(1)));
}
// The pairs are word count and output rate. The first two differ only in length, the last two only
// in rate.
BENCHMARK(BM_SpeakEnglish)
    ->Args({1000, 8000})
    ->Args({10000, 8000})
    ->Args({10000, 44100})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
