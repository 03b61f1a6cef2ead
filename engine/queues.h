// Internal queue operations shared by the scheduler and the public queue
// calls.
#pragma once

#include <cstdint>

#include "engine/instance.h"

// Empties text, utterance and sample queues when all three are consumed;
// unread marks move to the front with sample position 0.
void compact_queues(orvalo_instance *o);

// Appends a mark to the mark queue; false when 256 are held.
bool push_mark(orvalo_instance *o, int32_t index, uint64_t sample);

// Records a mark in front of the next prepared byte of the utterance buffer;
// false when 256 are pending.
bool add_pending_mark(orvalo_instance *o, int32_t index);

// Gives the pending marks inside the rendered piece [start, end) of the
// utterance buffer sample positions between before and after.
void place_marks(orvalo_instance *o, uint64_t start, uint64_t end, uint64_t before, uint64_t after);

// Moves every pending mark still unplaced to the mark queue at the current
// sample count.
void flush_pending_marks(orvalo_instance *o);

// Forgets samples the caller has read in full before the next utterance is
// rendered, so that the store holds one utterance at a time however long the
// text. Queued marks keep their places relative to the samples left.
void drop_read_samples(orvalo_instance *o);
