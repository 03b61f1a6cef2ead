// resample_linear: the output count follows the ceiling rule, every output
// value lies within the input's range, and the carried phase lies in
// [0, step).
//
// Input: bytes 0-1 and 2-3 are the rates less one (little-endian), byte 4 the
// starting phase as a fraction of a step (255: no phase); the rest is the
// samples.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/resample.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    const uint32_t in_rate = 1u + (data[0] | (static_cast<uint32_t>(data[1]) << 8));
    const uint32_t out_rate = 1u + (data[2] | (static_cast<uint32_t>(data[3]) << 8));
    const bool with_phase = data[4] != 255;
    const uint64_t count = (size - 5) / 2;
    // Keep each run's output small enough to stay fast.
    if (count * out_rate > (uint64_t{1} << 16) * in_rate) {
        return 0;
    }

    auto *in = static_cast<int16_t *>(fuzz_copy(data + 5, count * sizeof(int16_t)));
    if (in == nullptr) {
        return 0;
    }
    int16_t lowest = INT16_MAX;
    int16_t highest = INT16_MIN;
    for (uint64_t k = 0; k < count; ++k) {
        lowest = in[k] < lowest ? in[k] : lowest;
        highest = in[k] > highest ? in[k] : highest;
    }

    const double step = static_cast<double>(in_rate) / static_cast<double>(out_rate);
    const double start = (in_rate == out_rate || !with_phase) ? 0.0 : data[4] / 256.0 * step;
    double phase = start;
    uint64_t n = 0;
    int16_t *out = resample_linear(in, count, in_rate, out_rate, with_phase ? &phase : nullptr, &n);
    fuzz_check(out != nullptr);

    if (in_rate == out_rate) {
        fuzz_check(n == count);
        fuzz_check(count == 0 || std::memcmp(out, in, count * sizeof(int16_t)) == 0);
        fuzz_check(phase == 0.0);
    } else {
        const double total = static_cast<double>(count);
        uint64_t expected = 0;
        if (total > start) {
            const double g = (total - start) / step;
            expected = static_cast<uint64_t>(g);
            expected += g > static_cast<double>(expected) ? 1 : 0;
        }
        fuzz_check(n == expected);
        // n output positions cover the block: the last lies before its end
        // (up to rounding) and one more would lie past it.
        const double slack = 1e-9 * (total + 1.0);
        if (n > 0) {
            fuzz_check(static_cast<double>(n - 1) * step + start < total + slack);
        }
        fuzz_check(static_cast<double>(n) * step + start >= total - slack);
        if (with_phase) {
            if (count == 0) {
                fuzz_check(phase == start);
            } else {
                fuzz_check(phase >= 0.0 && phase < step);
            }
        }
    }
    for (uint64_t k = 0; k < n; ++k) {
        fuzz_check(out[k] >= lowest && out[k] <= highest);
    }

    std::free(out);
    std::free(in);
    return 0;
}
