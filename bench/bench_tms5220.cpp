// Speed of the chip's sample generator while it speaks, the FIFO kept fed
// from a prepared stream the way the host program feeds it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tms5220/tms5220.h"

namespace {

// Packs fields most significant bit first into bytes filled from bit 0.
struct bit_packer {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    void put(uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            bytes.back() = static_cast<uint8_t>(bytes.back() | (((value >> i) & 1u) << (bits % 8)));
            ++bits;
        }
    }
};

// A long voiced utterance with some unvoiced frames, ending in a stop frame.
std::vector<uint8_t> prepared_stream() {
    static constexpr int widths[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
    bit_packer w;
    for (int f = 0; f < 400; ++f) {
        const bool unvoiced = f % 9 == 8;
        w.put(static_cast<uint32_t>(8 + f % 7), 4);
        w.put(0, 1);
        w.put(unvoiced ? 0u : static_cast<uint32_t>(10 + f % 40), 6);
        for (int j = 0; j < (unvoiced ? 4 : 10); ++j)
            w.put(static_cast<uint32_t>((f * 7 + j * 3) % (1 << widths[j])), widths[j]);
    }
    w.put(15, 4);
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
