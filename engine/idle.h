// Idle fast-forward: when the 6502 sits in a loop that only waits, for the
// chip's status to change or for a countdown to run out, the machine goes
// straight to where the plain interpreter would be at the end of the wait,
// sample by sample, with the same registers, memory, cycles, samples and
// step count.
#pragma once

#include <cstdint>

#include "engine/feed.h"

// Gate counts for the core's loop reports (see cpu_run_limits): loops that
// could not be proven idle are held back for a while.
uint16_t *idle_gate();

// Called with pc at the head of a loop the core has just closed twice in a
// row. Records the loop instruction by instruction, under fc's clock and
// step count exactly like the feed would run it, and fast-forwards it when
// it is proven idle. Returns with the machine between two instructions;
// the caller then makes its usual checks. Stops on the two addresses the
// feed stops on.
void idle_skip(feed_clock *fc, uint16_t stop0, uint16_t stop1);

// Instructions the fast-forward has accounted without running them, since
// the process started (for benchmarks).
extern uint64_t idle_skipped_instructions;
