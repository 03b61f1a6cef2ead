// Scheduling cost against line length: the same cheap speech ("- " over and
// over, which says next to nothing) as one line of several megabytes and cut
// into 200-byte lines. Speaking both takes the same emulation, so the ratio
// of their times shows what a long line costs the scheduler; it should stay
// near 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/orvalo.h"

namespace {

// Seconds to speak the text and pull all of it; negative when the engine
// cannot be created.
double seconds_to_speak(const std::string &text, uint64_t *samples) {
    const std::string loader = std::string(ORVALO_SOURCE_DIR) + "/talker/bin/loader.bin";
    const std::string talker = std::string(ORVALO_SOURCE_DIR) + "/talker/bin/talker.bin";
    char message[256];
    const auto start = std::chrono::steady_clock::now();
    orvalo_instance *o = orvalo_create(loader.c_str(), talker.c_str(), message, sizeof message);
    if (!o) return -1.0;
    orvalo_speak(o, text.c_str());
    int16_t block[1024];
    *samples = 0;
    for (uint64_t n; (n = orvalo_read(o, block, 1024)) > 0;) *samples += n;
    orvalo_destroy(o);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void long_line_against_short_lines(benchmark::State &state) {
    const uint64_t bytes = static_cast<uint64_t>(state.range(0)) << 20;
    std::string one_line;
    while (one_line.size() < bytes) one_line += "- ";
    std::string short_lines;
    for (uint64_t at = 0; at < one_line.size(); at += 199) {
        short_lines.append(one_line, at, 199);
        short_lines += '\r';
    }
    for (auto _ : state) {
        uint64_t long_samples = 0;
        uint64_t short_samples = 0;
        const double long_seconds = seconds_to_speak(one_line, &long_samples);
        const double short_seconds = seconds_to_speak(short_lines, &short_samples);
        if (long_seconds < 0 || short_seconds < 0) {
            state.SkipWithError("the bundled images do not boot");
            return;
        }
        state.counters["one_line_s"] = long_seconds;
        state.counters["short_lines_s"] = short_seconds;
        state.counters["ratio"] = long_seconds / short_seconds;
        state.counters["audio_ratio"] =
            static_cast<double>(long_samples) / static_cast<double>(short_samples);
    }
}

}  // namespace

// MB of text.
BENCHMARK(long_line_against_short_lines)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);
