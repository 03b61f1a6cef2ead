// Test fixtures that drive the chip the way a host program does: start
// speak-external, keep the FIFO topped up while the chip reports buffer low,
// and record every sample with the speaking flag seen after it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tms5220/internal.h"
#include "tms5220/tms5220.h"

constexpr uint8_t status_talking = 0x80;
constexpr uint8_t status_buffer_low = 0x40;
constexpr uint8_t status_buffer_empty = 0x20;

// Two standard-set voiced coefficient sets far apart, and an unvoiced one.
inline constexpr uint8_t k_open[10] = {20, 10, 8, 9, 7, 8, 7, 4, 3, 4};
inline constexpr uint8_t k_close[10] = {5, 25, 3, 12, 10, 4, 11, 2, 5, 1};

inline tms5220_state fresh_chip(uint32_t variant = 9) {
    tms5220_state chip{};
    tms5220_reset(&chip, variant);
    return chip;
}

inline int16_t one_sample(tms5220_state *chip) {
    int16_t out = 0;
    tms5220_generate(chip, &out, 1);
    return out;
}

inline void run_samples(tms5220_state *chip, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) one_sample(chip);
}

// Position of the parameter clock within a 200-sample frame grid, in samples
// at one step per sample (period × 25 + step × 2 + sub-step − 1).
inline int32_t clock_position(const tms5220_state &chip) {
    return chip.period * 25 + chip.param_index * 2 + chip.sub_step - 1;
}

// Byte copies, so that padding compares equal too.
inline tms5220_state snapshot(const tms5220_state &chip) {
    tms5220_state copy;
    std::memcpy(&copy, &chip, sizeof copy);
    return copy;
}

inline bool same_record(const tms5220_state &a, const tms5220_state &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct chip_player {
    tms5220_state chip = fresh_chip();
    std::vector<uint8_t> stream;
    std::size_t next = 0;
    std::vector<int16_t> samples;
    std::vector<uint8_t> speaking;  // flag after each sample
    bool ran_dry = false;           // speech stopped by an empty FIFO

    void top_up() {
        while (next < stream.size() && chip.external_mode && (tms5220_read(&chip) & status_buffer_low))
            tms5220_write(&chip, stream[next++]);
    }

    void start() {
        tms5220_write(&chip, 0x60);
        top_up();
    }

    void step() {
        samples.push_back(one_sample(&chip));
        speaking.push_back(chip.speaking);
        if (chip.external_mode && chip.buffer_empty && next < stream.size()) ran_dry = true;
        top_up();
    }

    // Plays until the chip has gone quiet again (or the limit is hit).
    void play(uint32_t limit = 200000) {
        start();
        bool begun = false;
        for (uint32_t i = 0; i < limit; ++i) {
            step();
            begun = begun || chip.speaking;
            if (begun && !tms5220_talk_status(&chip)) return;
        }
    }

    uint32_t speaking_count() const {
        uint32_t n = 0;
        for (uint8_t f : speaking) n += f ? 1 : 0;
        return n;
    }
};
