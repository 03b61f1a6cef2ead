// Internals of the TMS5220 shared by its source files and its tests: the
// coefficient-set record, the variant switches and the helpers that the host
// interface, the frame reader and the sample generator call in each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tms5220/tms5220.h"

// One constant coefficient set: field widths and the tables that turn frame
// indices into parameter values, the chirp and the interpolation shifts.
struct tms5220_tables {
    int32_t k_count;
    int32_t energy_bits;
    int32_t pitch_bits;
    std::array<int32_t, 10> k_bits;
    std::array<uint16_t, 64> energy;
    std::array<uint16_t, 64> pitch;
    std::array<std::array<int32_t, 64>, 10> k;
    std::array<int16_t, 52> chirp;  // low byte is an 8-bit two's-complement value
    std::array<int8_t, 8> interp_shift;
};

extern const tms5220_tables tms5220_standard_set;   // variants 7, 9, 0, 11+
extern const tms5220_tables tms5220_set_variant1;
extern const tms5220_tables tms5220_set_variant2;
extern const tms5220_tables tms5220_set_variant3_6;
extern const tms5220_tables tms5220_set_variant4;
extern const tms5220_tables tms5220_set_variant5;
extern const tms5220_tables tms5220_set_variant8_10;

const tms5220_tables *tms5220_tables_for(uint32_t variant);

// Later chips re-derive the FIFO and talk flags and start speech from the
// FIFO on their own.
inline bool tms5220_refreshes(const tms5220_state *s) { return s->variant >= 7 && s->variant <= 10; }
// Only these two honour the set-rate command and the per-frame rate field.
inline bool tms5220_has_rate_field(const tms5220_state *s) { return s->variant == 7 || s->variant == 10; }

inline uint8_t tms5220_talking(const tms5220_state *s) { return (s->speak_enable | s->speaking) ? 1 : 0; }

// The period each new frame starts from, by frame-rate selector.
inline constexpr uint8_t period_start[4] = {0, 2, 4, 6};

// Host interface (host.cpp).
uint32_t take_bits(tms5220_state *s, int32_t n);
void refresh_flags(tms5220_state *s);
void execute_command(tms5220_state *s, uint8_t value);

// Parameter clock and frame reading (frame.cpp).
void advance_timing(tms5220_state *s);
void advance_timing_idle(tms5220_state *s);
void step_parameters(tms5220_state *s);
void read_frame(tms5220_state *s);

// Synthesis (synth.cpp).
int32_t run_lattice(tms5220_state *s);
uint16_t shift_noise(uint16_t noise);  // the twenty shifts of one sample

// The noise register one shift at a time: feedback from bits 12, 3, 2 and 0.
constexpr uint16_t shift_noise_serial(uint16_t noise, int shifts = 20) {
    uint32_t r = noise;
    for (int i = 0; i < shifts; ++i) {
        const uint32_t feedback = ((r >> 12) ^ (r >> 3) ^ (r >> 2) ^ r) & 1u;
        r = ((r << 1) | feedback) & 0xFFFFu;
    }
    return static_cast<uint16_t>(r);
}

int16_t dac_output(int32_t y);
