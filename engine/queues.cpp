// The text queue, the sample store as seen by callers, and index marks.
// Audio is made lazily: orvalo_read and orvalo_available ask the scheduler
// for one more utterance whenever the store runs dry.
#include "engine/queues.h"

#include <cstdlib>
#include <cstring>

#include "engine/alloc.h"
#include "engine/scheduler.h"

namespace {

// Callers append text to one buffer and take samples from another; what lies between each read
// position and its length is still owed. A read that finds no samples calls the scheduler until
// some appear or nothing is left to render. Marks wait as byte offsets into the utterance buffer,
// become store indexes once their piece is rendered, and are handed out when sample_pos reaches
// them. Consumed samples that are dropped are added to sample_base, so output positions run on
// while store indexes start again from 0.
uint64_t unread_samples(const orvalo_instance *o) { return o->sample_count - o->sample_pos; }

// The buffers keep their capacity for reuse.
void empty_text_and_samples(orvalo_instance *o) {
    o->sample_count = 0;
    o->sample_pos = 0;
    o->text_len = 0;
    o->text_pos = 0;
    if (o->text) o->text[0] = 0;
    o->utterance_len = 0;
    o->utterance_pos = 0;
    o->line_end = 0;
    if (o->utterance) o->utterance[0] = 0;
}

}  // namespace

void compact_queues(orvalo_instance *o) {
    if (o->sample_pos < o->sample_count || o->text_pos < o->text_len || o->utterance_pos < o->utterance_len) return;
    // This must come before the emptying, which zeroes sample_count. With base 0 and 1000 samples
    // read, the base becomes 1000 and the next store index 0 is output sample 1000.
    o->sample_base += o->sample_count;
    empty_text_and_samples(o);

    // Marks not yet read stay reached: they move to the front at position 0.
    uint64_t kept = 0;
    for (uint64_t i = o->mark_next; i < o->mark_count; ++i) {
        o->marks[kept].index = o->marks[i].index;
        o->marks[kept].sample = 0;
        o->marks[kept].position = o->marks[i].position;
        ++kept;
    }
    o->mark_count = kept;
    o->mark_next = 0;
    // Conversion starts afresh only after a full drain or a reset; drop_read_samples leaves the
    // phase alone, so it carries over between utterances.
    o->resample_phase = 0.0;
}

void drop_read_samples(orvalo_instance *o) {
    if (o->sample_pos < o->sample_count || o->sample_count == 0) return;
    const uint64_t dropped = o->sample_count;
    for (uint64_t i = o->mark_next; i < o->mark_count; ++i) {
        // With 500 samples dropped, a mark at 520 moves to 20 and one at 300 or 500 to 0, where it
        // counts as reached at once. The comparison keeps the unsigned subtraction from wrapping.
        o->marks[i].sample = o->marks[i].sample > dropped ? o->marks[i].sample - dropped : 0;
    }
    o->sample_base += dropped;
    o->sample_count = 0;
    o->sample_pos = 0;
}

bool push_mark(orvalo_instance *o, int32_t index, uint64_t sample) {
    if (o->mark_count >= orvalo_mark_slots) return false;
    o->marks[o->mark_count].index = index;
    o->marks[o->mark_count].sample = sample;
    o->marks[o->mark_count].position = o->sample_base + sample;
    ++o->mark_count;
    return true;
}

bool add_pending_mark(orvalo_instance *o, int32_t index) {
    if (o->pending_count >= orvalo_mark_slots) return false;
    o->pending_marks[o->pending_count].index = index;
    // Offsets never decrease while the buffer grows, which lets place_marks stop at the first mark
    // beyond its piece.
    o->pending_marks[o->pending_count].position = o->utterance_len;
    ++o->pending_count;
    return true;
}

void place_marks(orvalo_instance *o, uint64_t start, uint64_t end, uint64_t before, uint64_t after) {
    while (o->pending_next < o->pending_count) {
        const orvalo_pending_mark &m = o->pending_marks[o->pending_next];
        if (m.position >= end) return;
        uint64_t sample = before;
        // The place is interpolated by bytes: for piece 10 to 30 and samples 1000 to 5000, a mark
        // at 15 gets 1000 + 5 * 4000 / 20 = 2000. A mark at or before start, or in a piece that
        // added no samples, gets before.
        if (m.position > start && before < after) {
            sample = before + (m.position - start) * (after - before) / (end - start);
        }
        push_mark(o, m.index, sample);
        ++o->pending_next;
    }
}

void flush_pending_marks(orvalo_instance *o) {
    for (uint64_t i = o->pending_next; i < o->pending_count; ++i) {
        push_mark(o, o->pending_marks[i].index, o->sample_count);
    }
    o->pending_count = 0;
    o->pending_next = 0;
}

extern "C" {

int orvalo_speak(orvalo_instance *o, const char *text) {
    if (!o || !text) return -1;
    compact_queues(o);
    const uint64_t n = std::strlen(text);
    const uint64_t needed = o->text_len + n + 1;
    // A sum that wrapped around comes out smaller than n.
    const bool too_long = needed < n || needed > SIZE_MAX;
    if (too_long || o->text_cap < needed) {
        void *grown = too_long ? nullptr
                          : engine_realloc(allocation_site::text_queue, o->text, static_cast<size_t>(needed));
        if (!grown) {
            ++o->allocation_failures;
            return -1;
        }
        o->text = static_cast<uint8_t *>(grown);
        o->text_cap = needed;
    }
    std::memcpy(o->text + o->text_len, text, static_cast<size_t>(n));
    o->text_len += n;
    o->text[o->text_len] = 0;
    return o->emulation_failed ? -1 : 0;
}

uint64_t orvalo_pending_text(const orvalo_instance *o) {
    if (!o) return 0;
    return (o->text_len - o->text_pos) + (o->utterance_len - o->utterance_pos);
}

uint64_t orvalo_buffered(const orvalo_instance *o) { return unread_samples(o); }

uint64_t orvalo_available(orvalo_instance *o, uint64_t minimum) {
    if (!o) return 0;
    for (;;) {
        if (unread_samples(o) >= minimum) return unread_samples(o);
        if (schedule_utterance(o) == 0) return unread_samples(o);
    }
}

uint64_t orvalo_read(orvalo_instance *o, int16_t *out, uint64_t max) {
    if (!o || !out || max == 0) return 0;
    for (;;) {
        const uint64_t unread = unread_samples(o);
        if (unread > 0) {
            const uint64_t n = unread < max ? unread : max;
            std::memcpy(out, o->samples + o->sample_pos, static_cast<size_t>(n) * sizeof(int16_t));
            o->sample_pos += n;
            return n;
        }
        // Neither result alone ends the loop: an utterance may leave no samples while more text
        // waits, and samples may be present although the scheduler returned 0.
        if (schedule_utterance(o) == 0 && unread_samples(o) == 0) {
            compact_queues(o);
            return 0;
        }
    }
}

int orvalo_next_mark(orvalo_instance *o, int32_t *mark) { return orvalo_next_mark_at(o, mark, nullptr); }

int orvalo_next_mark_at(orvalo_instance *o, int32_t *mark, uint64_t *sample) {
    if (!o || o->mark_next >= o->mark_count) return 0;
    const orvalo_mark &m = o->marks[o->mark_next];
    if (o->sample_pos < m.sample) return 0;
    if (mark) *mark = m.index;
    // The store index may have been rewritten to 0 by now, so the caller gets the fixed position.
    if (sample) *sample = m.position;
    ++o->mark_next;
    return 1;
}

void orvalo_reset(orvalo_instance *o) {
    if (!o) return;
    empty_text_and_samples(o);
    o->sample_base = 0;
    o->allocation_failures = 0;
    // Otherwise a line feed opening the next text would be dropped as the partner of a carriage
    // return already discarded.
    o->last_added_cr = 0;
    o->resample_phase = 0.0;
    o->mark_count = 0;
    o->mark_next = 0;
    o->pending_count = 0;
    o->pending_next = 0;
}

}  // extern "C"
