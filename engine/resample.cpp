// Linear resampler. Output sample k lies at input position k * step + phase,
// step = in_rate / out_rate, and is interpolated between the two input samples
// around it; past the last input sample the last value is held.
#include "engine/resample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/alloc.h"

namespace {

// Largest sample count whose byte size fits in size_t on this build.
constexpr uint64_t max_samples = static_cast<uint64_t>(SIZE_MAX / sizeof(int16_t));

int16_t *allocate_samples(uint64_t n)
{
    const size_t bytes = n == 0 ? 1 : static_cast<size_t>(n) * sizeof(int16_t);
    return static_cast<int16_t *>(engine_realloc(allocation_site::resampler, nullptr, bytes));
}

} // namespace

int16_t *resample_linear(const int16_t *in, uint64_t count, uint32_t in_rate, uint32_t out_rate,
                         double *phase, uint64_t *out_count)
{
    // A count beyond max_samples cannot describe a block in memory.
    if (in == nullptr || out_count == nullptr || in_rate == 0 || out_rate == 0 ||
        count > max_samples) {
        return nullptr;
    }

    if (in_rate == out_rate) {
        int16_t *copy = allocate_samples(count);
        if (copy == nullptr) {
            return nullptr;
        }
        if (count > 0) {
            std::memcpy(copy, in, static_cast<size_t>(count) * sizeof(int16_t));
        }
        *out_count = count;
        if (phase != nullptr) {
            *phase = 0.0;
        }
        return copy;
    }

    const double step = static_cast<double>(in_rate) / static_cast<double>(out_rate);
    const double total = static_cast<double>(count);
    double ph = phase != nullptr ? *phase : 0.0;
    if (!(ph >= 0.0) || std::isinf(ph)) {
        // A negative or non-finite phase would index before the block.
        ph = 0.0;
    }

    uint64_t n = 0;
    if (total > ph) {
        const double g = (total - ph) / step;
        // Also refuses what the conversion to uint64_t could not represent.
        if (!(g < static_cast<double>(max_samples))) {
            return nullptr;
        }
        n = static_cast<uint64_t>(g);
        if (g > static_cast<double>(n)) {
            ++n;
        }
    }
    int16_t *result = allocate_samples(n);
    if (result == nullptr) {
        return nullptr;
    }

    for (uint64_t k = 0; k < n; ++k) {
        const double x = static_cast<double>(k) * step + ph;
        uint64_t j = static_cast<uint64_t>(x);
        const double f = x - static_cast<double>(j);
        // Rounding can put the last position on the end of the block; it
        // holds the last sample like every position beyond it.
        if (j >= count) {
            j = count - 1;
        }
        const int32_t a = in[j];
        const int32_t d = j + 1 < count ? in[j + 1] - a : 0;
        const double y = f * static_cast<double>(d) + static_cast<double>(a);
        result[k] = static_cast<int16_t>(static_cast<int32_t>(y));
    }

    if (phase != nullptr) {
        double carry = static_cast<double>(n) * step + ph - total;
        if (n > 0) {
            // Keep the carry in [0, step) against rounding in the line above.
            if (carry < 0.0) {
                carry = 0.0;
            } else if (carry >= step) {
                carry = std::nextafter(step, 0.0);
            }
        }
        *phase = carry;
    }
    *out_count = n;
    return result;
}

int16_t *resample_linear_simple(const int16_t *in, uint64_t count, uint32_t in_rate,
                                uint32_t out_rate, uint64_t *out_count)
{
    return resample_linear(in, count, in_rate, out_rate, nullptr, out_count);
}
