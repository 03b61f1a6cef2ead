// Throughput of text normalisation (MB/s of input) and of the linear
// resampler (input samples per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/normalize.h"
#include "engine/resample.h"

namespace {

// Whole copies are appended until the size is reached, then the excess is cut, so the end may fall
// inside a word or a multi-byte character. The unit must not be empty, or the loop would never
// end.
std::string repeat_to(const std::string &unit, size_t size)
{
    std::string text;
    while (text.size() < size) {
        text += unit;
    }
    text.resize(size);
    return text;
}

void run_normalize(benchmark::State &state, const std::string &text)
{
    const auto *in = reinterpret_cast<const uint8_t *>(text.data());
    // With no output buffer the call only measures. The text stays the same, so this one
    // allocation serves each round.
    const uint64_t need = normalize_text(in, text.size(), nullptr, 0, nullptr);
    std::vector<char> out(need + 1);
    for (auto _ : state) {
        // The scheduler measures a run, then writes it.
        const uint64_t measured = normalize_text(in, text.size(), nullptr, 0, nullptr);
        benchmark::DoNotOptimize(measured);
        benchmark::DoNotOptimize(normalize_text(in, text.size(), out.data(), measured + 1, nullptr));
        // Makes the compiler treat the output bytes as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Input bytes count once per round although two passes go over them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void BM_NormalizeAscii(benchmark::State &state)
{
    const std::string text = repeat_to(
        "The quick brown fox jumps over the lazy dog.\tIt costs 3 dollars, or so.\r", 1 << 16);
    run_normalize(state, text);
}
BENCHMARK(BM_NormalizeAscii);

// The literal is split after the pound sign's bytes because a hex escape would otherwise swallow
// the digit 4 that follows.
void BM_NormalizeMixedUtf8(benchmark::State &state)
{
    // Accented letters, typographic quotes and dashes, symbols spoken as
    // words, a Windows-1252 byte and a stray lead byte among plain words.
    const std::string text = repeat_to(
        "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D \xE2\x80\x94 5 \xE2\x82\xAC "
        "or \xC2\xA3" "4, \xC5\x93uvre \xE2\x89\xA4 2\xC2\xB0, \x93odd\x94 \xC3 byte.\r",
        1 << 16);
    run_normalize(state, text);
}
BENCHMARK(BM_NormalizeMixedUtf8);

void BM_ResampleLinear(benchmark::State &state)
{
    const uint32_t out_rate = static_cast<uint32_t>(state.range(0));
    std::vector<int16_t> in(8000);
    for (size_t k = 0; k < in.size(); ++k) {
        // The remainder is below 20000, so it fits the cast, and the samples span -10000 to 9999:
        // k = 1 gives -2081.
        in[k] = static_cast<int16_t>((k * 7919) % 20000) - 10000;
    }
    // Kept outside the loop so the phase carries from one block to the next, as in a continuous
    // stream.
    double phase = 0.0;
    for (auto _ : state) {
        uint64_t n = 0;
        int16_t *out = resample_linear(in.data(), in.size(), 8000, out_rate, &phase, &n);
        benchmark::DoNotOptimize(out);
        // The caller owns the returned buffer, so its release is part of the timed work.
        std::free(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(in.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(in.size() * sizeof(int16_t)));
}
BENCHMARK(BM_ResampleLinear)->Arg(6000)->Arg(16000)->Arg(44100);

} // namespace
