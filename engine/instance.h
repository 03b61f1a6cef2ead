// The engine record and the process-wide pointer to the one live instance.
// Internal to the engine and the emulated machine; callers see only the
// opaque orvalo_instance of orvalo.h.
#pragma once

#include <cstdint>

#include "cpu6502/memory.h"
#include "engine/orvalo.h"
#include "tms5220/tms5220.h"

constexpr uint64_t orvalo_mark_slots = 256;

// 2^28 samples: over nine hours of speech at the chip's 8000 Hz held in the
// store at once (everything not yet read, and the read part of an utterance
// still being read), and 768 MiB of sample store.
constexpr uint64_t default_sample_limit = uint64_t{1} << 28;

struct orvalo_mark {
    int32_t index;
    // Index into the sample store; moved when read samples are dropped.
    uint64_t sample;
    // The same place counted in output samples since create or reset, which
    // nothing moves: sample_base + sample when the mark was queued.
    uint64_t position;
};

struct orvalo_pending_mark {
    int32_t index;
    uint64_t position;
};

struct orvalo_instance {
    struct memory memory;
    tms5220_state chip;
    double cycle_accumulator;
    uint16_t entry_page;
    uint16_t output_routine;
    char version_text[16];

    // Settings
    uint32_t rate;
    double clock;
    uint32_t frame_rate;
    double speed;
    int compressed;
    uint32_t pitch;
    uint32_t fp_mode;
    uint32_t volume;
    uint32_t word_delay;
    uint32_t repeat_filter;
    uint32_t lw_mode;
    uint32_t nsa_mode;
    uint64_t chunk;
    uint32_t raw;

    uint32_t malformed_count;
    uint32_t overrun_count;
    int settings_dirty;

    // Text queue
    uint8_t *text;
    uint64_t text_len;
    uint64_t text_pos;
    uint64_t text_cap;

    // Utterance buffer
    uint8_t *utterance;
    uint64_t utterance_len;
    uint64_t utterance_pos;
    uint64_t utterance_cap;
    // End of the line being rendered (the offset of its carriage return, or
    // the length), while it lies beyond the read position; 0 when not known.
    uint64_t line_end;
    // Whether the last byte appended to the utterance buffer, in whatever run,
    // utterance or text, was a carriage return: a line feed right after one
    // is dropped. Only create and reset clear it.
    int last_added_cr;

    // Mark queue
    orvalo_mark marks[orvalo_mark_slots];
    uint64_t mark_count;
    uint64_t mark_next;

    // Pending marks
    orvalo_pending_mark pending_marks[orvalo_mark_slots];
    uint64_t pending_count;
    uint64_t pending_next;

    uint32_t split_at_marks;

    // Sample store
    int16_t *samples;
    uint8_t *talk_flags;
    uint64_t sample_count;
    uint64_t sample_cap;
    uint64_t sample_pos;
    // Samples read, and then dropped from the store or emptied by
    // compaction, since create or the last reset: store index 0 is output
    // sample number sample_base.
    uint64_t sample_base;

    double resample_phase;
    int emulation_failed;
    // Allocations that failed while text was queued or rendered since create
    // or the last reset; each one lost text or an utterance's samples.
    uint64_t allocation_failures;

    // Raised by the lw_mode and nsa_mode setters; nothing reads it yet.
    int modes_dirty;

    // Most samples the time base may hold in the store: a runaway utterance
    // (a huge line with chunking off), or a caller rendering far ahead of
    // what it reads, ends in the failure flag instead of exhausting memory.
    uint64_t sample_limit;

    // Scratch block reused for each run of text the scheduler collects, so
    // that a text with many commands costs one growing allocation, not one
    // per run.
    uint8_t *scratch;
    uint64_t scratch_cap;
};

extern orvalo_instance *current_instance;

// Allocates a zero-filled record with the default settings and makes it
// current_instance, without loading or running anything. orvalo_create
// starts with it; tests of the parts below the boot use it directly.
// Returns null when an instance already lives or allocation fails.
orvalo_instance *instance_new();

// Frees every array the record owns and the record itself, clearing
// current_instance when it names this record.
void instance_free(orvalo_instance *o);
