// Speed of the chip's sample generator while it speaks, the FIFO kept fed
// from a prepared stream the way the host program feeds it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/tms5220/lpc_writer.h"
#include "tms5220/tms5220.h"

namespace {

// A long voiced utterance with some unvoiced frames, ending in a stop frame.
std::vector<uint8_t> prepared_stream() {
    lpc_writer w;
    for (int f = 0; f < 400; ++f) {
        uint8_t k[10];
        for (int j = 0; j < 10; ++j) k[j] = static_cast<uint8_t>((f * 7 + j * 3) % (j < 2 ? 32 : j < 7 ? 16 : 8));
        const uint8_t energy = static_cast<uint8_t>(8 + f % 7);
        if (f % 9 == 8)
            w.unvoiced(energy, k);
        else
            w.voiced(energy, static_cast<uint8_t>(10 + f % 40), k);
    }
    w.stop();
    return w.bytes;
}

void BM_Tms5220SpeakingSamples(benchmark::State &state) {
    const std::vector<uint8_t> stream = prepared_stream();
    tms5220_state chip{};
    tms5220_reset(&chip, 9);
    std::size_t next = 0;
    int16_t sample = 0;
    int64_t speaking = 0;
    for (auto _ : state) {
        if (!chip.external_mode) {  // previous utterance over: start it again
            tms5220_write(&chip, 0x60);
            next = 0;
        }
        while (next < stream.size() && chip.external_mode && (tms5220_read(&chip) & 0x40))
            tms5220_write(&chip, stream[next++]);
        tms5220_generate(&chip, &sample, 1);
        speaking += chip.speaking;
        benchmark::DoNotOptimize(sample);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["speaking_share"] =
        benchmark::Counter(static_cast<double>(speaking) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Tms5220SpeakingSamples);

}  // namespace
