// The character feed and the time base: running Textalker's output routine
// for one character, and turning processor cycles into chip samples.
#pragma once

#include <cstdint>

#include "engine/instance.h"

constexpr uint32_t feed_step_limit = 64000000;
constexpr double cycles_per_sample = 127.5605;
constexpr uint64_t first_sample_capacity = 65536;

void feed_char(orvalo_instance *o, uint8_t c);
void feed_string(orvalo_instance *o, const char *s);
void advance_cycles(orvalo_instance *o, uint32_t cycles);

// Grows both sample-store arrays to at least capacity samples; false (and
// nothing changed) when that cannot be done.
bool sample_store_reserve(orvalo_instance *o, uint64_t capacity);
