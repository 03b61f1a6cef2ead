// Linear-interpolation sample-rate conversion with a phase carried from one
// block to the next.
#pragma once

#include <cstdint>

// Converts count samples at in_rate to out_rate. *phase (null: 0, nothing
// written back) is the position of the first output sample in input samples
// and receives the carry for the next block. Returns a block allocated with
// std::malloc (at least 1 byte) holding *out_count samples, which the caller
// frees with std::free; null when in or out_count is null, a rate is 0, the
// output would not fit in memory or allocation fails. On null nothing has
// been written.
int16_t *resample_linear(const int16_t *in, uint64_t count, uint32_t in_rate, uint32_t out_rate,
                         double *phase, uint64_t *out_count);

// The same conversion starting at phase 0, with no carry.
int16_t *resample_linear_simple(const int16_t *in, uint64_t count, uint32_t in_rate,
                                uint32_t out_rate, uint64_t *out_count);
