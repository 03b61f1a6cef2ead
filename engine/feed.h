// The character feed and the time base: running Textalker's output routine
// for one character, and turning processor cycles into chip samples.
#pragma once

#include <cstdint>

#include "engine/instance.h"

// Instructions one character may take before it counts as an overrun. The
// boot fuzz target lowers it so that a runaway routine costs milliseconds.
#ifdef ORVALO_FEED_STEP_LIMIT
constexpr uint32_t feed_step_limit = ORVALO_FEED_STEP_LIMIT;
#else
constexpr uint32_t feed_step_limit = 64000000;
#endif
constexpr double cycles_per_sample = 127.5605;
constexpr uint64_t first_sample_capacity = 65536;

void feed_char(orvalo_instance *o, uint8_t c);
void feed_string(orvalo_instance *o, const char *s);

// Makes the samples that the accumulated cycles have paid for.
void make_due_samples(orvalo_instance *o);

// The time base runs after every emulated instruction, so the common case
// (no sample due yet) is an addition and a comparison, inlined.
inline void advance_cycles(orvalo_instance *o, uint32_t cycles) {
    o->cycle_accumulator += static_cast<double>(cycles);
    if (o->cycle_accumulator >= cycles_per_sample) make_due_samples(o);
}

// When set, the feed runs the reference path: one instruction at a time by
// the table-driven core (cpu_plain_core), the time base after each, no idle
// time skipped. Tests compare every fast path against it.
void feed_set_plain(bool plain);
bool feed_plain();

// The time base of a running feed, in batches. The accumulator is brought
// up to date only when a sample falls due, and that gives exactly the
// doubles of advance_cycles after every instruction:
//
// The accumulator only ever takes values on the grid of multiples of 2^-46
// (cycles_per_sample lies in [64, 128), so its last bit is worth 2^-46):
// adding a whole number keeps it there, and when the sum reaches 128 or more
// it is rounded to a multiple of 2^-45, still on the grid; subtracting
// cycles_per_sample from a value at or above it is exact (Sterbenz) and
// stays on the grid. A grid value below 128 is exactly representable (53
// bits cover 2^7 / 2^-46), so while the accumulator stays below
// cycles_per_sample every addition of a whole number is exact. Between two
// samples the per-instruction path therefore holds exactly acc + S after
// instructions costing S cycles in all, and the instruction that makes a
// sample due computes the correctly rounded acc + S from the same real sum
// that the batch computes in one addition. make_due_samples then runs from
// the identical double. The first due point is the least whole number N
// with acc + N >= cycles_per_sample, ceil(cycles_per_sample - acc), whose
// subtraction is exact as well.
struct feed_clock {
    orvalo_instance *o;
    uint32_t pending;  // cycles run since the accumulator was brought up to date
    uint32_t due;      // pending cycles at which the next sample falls due
    uint32_t steps;    // instructions this character has taken
};

inline uint32_t cycles_until_sample(double accumulator) {
    if (accumulator >= cycles_per_sample) return 1;
    double gap = cycles_per_sample - accumulator;
    uint32_t n = static_cast<uint32_t>(gap);
    return static_cast<double>(n) < gap ? n + 1 : n;
}

// Adds the pending cycles, makes the samples they pay for, sets the next
// due point.
inline void clock_settle(feed_clock *fc) {
    fc->o->cycle_accumulator += static_cast<double>(fc->pending);
    fc->pending = 0;
    if (fc->o->cycle_accumulator >= cycles_per_sample) make_due_samples(fc->o);
    fc->due = cycles_until_sample(fc->o->cycle_accumulator);
}

// Grows both sample-store arrays to at least capacity samples; false (and
// nothing changed) when that cannot be done.
bool sample_store_reserve(orvalo_instance *o, uint64_t capacity);
