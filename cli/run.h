// The front end's run: parse the command line, drive the engine, collect the
// audio and write the WAV file. The engine is reached through a table of
// calls so the run can be exercised against a scripted engine as well as
// the real one.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/orvalo.h"

// The engine calls the front end makes, in the order it makes them.
struct engine_calls {
    orvalo_instance *(*create)(const char *loader_path, const char *textalker_path, char *message,
                               size_t message_size);
    const char *(*textalker_version)(const orvalo_instance *o);
    int (*set_rate)(orvalo_instance *o, uint32_t hz);
    int (*set_clock)(orvalo_instance *o, double multiplier);
    int (*set_frame_rate)(orvalo_instance *o, uint32_t step);
    int (*set_speed)(orvalo_instance *o, double multiplier);
    int (*set_compressed)(orvalo_instance *o, int on);
    int (*set_pitch)(orvalo_instance *o, uint32_t pitch);
    int (*set_volume)(orvalo_instance *o, uint32_t volume);
    int (*set_word_delay)(orvalo_instance *o, uint32_t delay);
    int (*set_repeat_filter)(orvalo_instance *o, uint32_t threshold);
    int (*set_chunk)(orvalo_instance *o, uint32_t length);
    int (*set_raw)(orvalo_instance *o, uint32_t on);
    uint32_t (*get_rate)(const orvalo_instance *o);
    int (*speak)(orvalo_instance *o, const char *text);
    uint32_t (*get_chunk)(const orvalo_instance *o);
    uint64_t (*read)(orvalo_instance *o, int16_t *out, uint64_t max);
    int (*next_mark)(orvalo_instance *o, int32_t *mark);
    uint32_t (*malformed_count)(const orvalo_instance *o);
    uint32_t (*overrun_count)(const orvalo_instance *o);
    int (*failed)(const orvalo_instance *o);
    void (*destroy)(orvalo_instance *o);
};

// The table of the real orvalo_ calls.
extern const engine_calls orvalo_engine_calls;

// Samples pulled from the engine, kept until the WAV file is written.
struct collected_audio {
    int16_t *samples = nullptr;
    uint64_t count = 0;
    uint64_t capacity = 0;
};

constexpr uint64_t audio_initial_capacity = 65536;

// Makes the first allocation, for audio_initial_capacity samples.
bool audio_start(collected_audio *audio);

// The capacity that makes room for total samples: unchanged when they fit,
// else twice total. Returns 0 when that many bytes cannot be addressed.
uint64_t audio_grown_capacity(uint64_t capacity, uint64_t total);

// Appends n samples to a started array, growing the array as needed. Returns false, with the
// collected samples intact, when the array cannot be grown.
bool audio_append(collected_audio *audio, const int16_t *samples, uint64_t n);

void audio_free(collected_audio *audio);

// The whole program: returns the exit status. Every message goes to err.
int run_front_end(int argc, const char *const *argv, const engine_calls &engine, FILE *err);
