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

// Grows both sample-store arrays to at least capacity samples; false (and
// nothing changed) when that cannot be done.
bool sample_store_reserve(orvalo_instance *o, uint64_t capacity);
