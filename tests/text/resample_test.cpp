/*
 * Checks linear resampling of 16-bit blocks: the interpolated values, the number of samples and
 * the phase, which is the read position carried from one block to the next. A helper runs one
 * conversion, copies the result into a vector and frees the returned block. Successive calls that
 * share a phase variable must behave like one long input, so the tests follow that variable as
 * closely as the samples. Refused calls must return null and leave both the count and the phase as
 * they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/resample.h"

namespace {

struct converted {
    bool ok;
    std::vector<int16_t> samples;
};

// The returned block belongs to the caller and is released with free, so its samples are copied
// out first. A null result is reported as ok = false, which keeps a refusal apart from a
// conversion that gave no samples.
converted convert(const std::vector<int16_t> &in, uint32_t from, uint32_t to, double *phase)
{
    uint64_t n = 12345;
    int16_t *block = resample_linear(in.data(), in.size(), from, to, phase, &n);
    if (block == nullptr) {
        return {false, {}};
    }
    converted c{true, std::vector<int16_t>(block, block + n)};
    std::free(block);
    return c;
}

TEST(ResampleLinear, InterpolatesAndHoldsTheLastValue)
{
    struct row {
        std::vector<int16_t> in;
        uint32_t from;
        uint32_t to;
        std::vector<int16_t> out;
        double phase_after;
    };
    // Output k is read at position k * from / to. For 6000 to 8000 the positions are 0, 0.75, 1.5
    // and 2.25: the second gives 225, and the last has no right neighbour, so it holds 600. The
    // next position, 3, is exactly the block's length, which leaves a phase of 0.
    const row rows[] = {
        {{0, 300, 600}, 6000, 8000, {0, 225, 450, 600}, 0.0},
        {{0, 100, 200, 300}, 8000, 6000, {0, 133, 266}, 0.0},
        // -4.5 truncates toward zero.
        {{-5, -4}, 8000, 16000, {-5, -4, -4, -4}, 0.0},
        // -0.5 and 16383.25 truncate toward zero too.
        {{-32768, 32767}, 1, 4, {-32768, -16384, 0, 16383, 32767, 32767, 32767, 32767}, 0.0},
        {{7, 9, 11}, 8000, 8000, {7, 9, 11}, 0.0},
    };
    for (const row &r : rows) {
        double phase = 0.0;
        const converted c = convert(r.in, r.from, r.to, &phase);
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.samples, r.out) << r.from << " -> " << r.to;
        EXPECT_DOUBLE_EQ(phase, r.phase_after) << r.from << " -> " << r.to;
    }
}

TEST(ResampleLinear, CarriedPhaseJoinsBlocks)
{
    std::vector<int16_t> block(10);
    for (size_t k = 0; k < block.size(); ++k) {
        block[k] = static_cast<int16_t>(100 * k);
    }
    double phase = 0.0;
    const converted first = convert(block, 8000, 44100, &phase);
    ASSERT_TRUE(first.ok);
    // The step is 8000 / 44100, about 0.1814, so positions 0 to 55 lie below 10 and the 56th step
    // lands at 10.1587. The excess of 0.1587 becomes the phase.
    EXPECT_EQ(first.samples.size(), 56u);
    EXPECT_NEAR(phase, 56.0 * 8000.0 / 44100.0 - 10.0, 1e-12);
    EXPECT_NEAR(phase, 0.1587, 1e-4);

    // Saved before the second call overwrites it. From 0.1587 only 55 positions fit below 10;
    // starting again at 0 would give 56 and one sample too many over both blocks.
    const double carried = phase;
    const converted second = convert(block, 8000, 44100, &phase);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.samples.size(), 55u);
    // The second block starts at the carried position, not at its first sample.
    EXPECT_EQ(second.samples[0], static_cast<int16_t>(carried * 100.0));
    EXPECT_GE(phase, 0.0);
    EXPECT_LT(phase, 8000.0 / 44100.0);

    // Together the blocks give as many samples as one block of twenty.
    std::vector<int16_t> both(block);
    both.insert(both.end(), block.begin(), block.end());
    uint64_t n = 0;
    int16_t *whole = resample_linear_simple(both.data(), both.size(), 8000, 44100, &n);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(n, first.samples.size() + second.samples.size());
    std::free(whole);
}

TEST(ResampleLinear, EqualRatesCopyAndResetPhase)
{
    const std::vector<int16_t> in = {1, -2, 3};
    // At equal rates the old phase is neither used nor kept: the samples are copied unshifted.
    double phase = 0.75;
    const converted c = convert(in, 22050, 22050, &phase);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.samples, in);
    EXPECT_EQ(phase, 0.0);
}

TEST(ResampleLinear, EmptyInputKeepsPhase)
{
    const int16_t none[1] = {0};
    double phase = 0.125;
    uint64_t n = 99;
    int16_t *block = resample_linear(none, 0, 8000, 44100, &phase, &n);
    // An empty input is no refusal: the result is a block that still has to be freed, with a count
    // of 0.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(phase, 0.125);
    std::free(block);
}

TEST(ResampleLinear, PhaseBeyondTheBlockSkipsIt)
{
    const std::vector<int16_t> in = {1, 2, 3};
    // Position 5.5 lies past all three samples, so nothing is produced and the block's length is
    // taken off, leaving 2.5 for the next block.
    double phase = 5.5;
    const converted c = convert(in, 16000, 8000, &phase);
    ASSERT_TRUE(c.ok);
    EXPECT_TRUE(c.samples.empty());
    EXPECT_DOUBLE_EQ(phase, 2.5);
}

TEST(ResampleLinear, Refusals)
{
    const int16_t in[2] = {1, 2};
    double phase = 0.25;
    uint64_t n = 77;
    EXPECT_EQ(resample_linear(in, 2, 0, 8000, &phase, &n), nullptr);
    EXPECT_EQ(resample_linear(in, 2, 8000, 0, &phase, &n), nullptr);
    EXPECT_EQ(resample_linear(nullptr, 2, 8000, 16000, &phase, &n), nullptr);
    EXPECT_EQ(resample_linear(in, 2, 8000, 16000, &phase, nullptr), nullptr);
    EXPECT_EQ(resample_linear_simple(in, 2, 0, 0, &n), nullptr);
    // Counts no block in memory can hold, and outputs too large to allocate,
    // are refused before anything is read.
    EXPECT_EQ(resample_linear(in, UINT64_MAX, 8000, 16000, &phase, &n), nullptr);
    EXPECT_EQ(resample_linear(in, UINT64_MAX, 8000, 8000, &phase, &n), nullptr);
    // 2^40 samples at this ratio would give about 2^72 outputs, more than a 64-bit count can hold.
    EXPECT_EQ(resample_linear(in, uint64_t{1} << 40, 1, UINT32_MAX, &phase, &n), nullptr);
    // The values set at the start must survive each of the refused calls.
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(phase, 0.25);
}

// Where rounding puts the last output position on the end of the block, it
// must hold the last sample rather than fall to 0.
TEST(ResampleLinear, OutputStaysWithinTheInputRange)
{
    const uint32_t rates[] = {7, 10, 30, 6000, 8000, 11025, 16000, 22050, 44100, 48000};
    for (uint32_t from : rates) {
        for (uint32_t to : rates) {
            // Leaves out pairs that would produce more than a hundred outputs for each input
            // sample.
            if (to / from > 100) {
                continue;
            }
            for (size_t count = 1; count < 64; ++count) {
                // Between equal samples interpolation can only give 1000 again, so another value
                // means that something outside the block was used.
                const std::vector<int16_t> in(count, 1000);
                double phase = 0.0;
                const converted c = convert(in, from, to, &phase);
                ASSERT_TRUE(c.ok);
                for (int16_t s : c.samples) {
                    ASSERT_EQ(s, 1000) << from << " -> " << to << ", " << count << " samples";
                }
                if (from != to) {
                    EXPECT_GE(phase, 0.0);
                    // The last output lies before the end of the block, so the next position
                    // passes that end by less than one step.
                    EXPECT_LT(phase, static_cast<double>(from) / to);
                }
            }
        }
    }
}

TEST(ResampleLinear, NegativePhaseStartsAtTheBlock)
{
    const std::vector<int16_t> in = {10, 20};
    double phase = -3.0;
    const converted c = convert(in, 8000, 16000, &phase);
    ASSERT_TRUE(c.ok);
    // A phase of -3 acts like 0: positions 0, 0.5, 1 and 1.5 give 10, 15, 20 and the held 20.
    EXPECT_EQ(c.samples, (std::vector<int16_t>{10, 15, 20, 20}));
}

} // namespace
