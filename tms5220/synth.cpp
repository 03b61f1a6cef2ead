// The sample generator: excitation, the ten-stage lattice filter and the
// chip's 8-bit output stage.
#include "tms5220/internal.h"

namespace {

constexpr int16_t idle_sample = -1;

// The lattice multiplier sees a 10-bit coefficient and a 15-bit operand.
int32_t reduce10(int32_t a) { return ((a & 0x3FF) ^ 0x200) - 0x200; }
int32_t reduce15(int32_t b) { return ((b & 0x7FFF) ^ 0x4000) - 0x4000; }
int32_t product(int32_t a, int32_t b) { return (reduce10(a) * reduce15(b)) >> 9; }

int32_t signed8(int32_t v) { return ((v & 0xFF) ^ 0x80) - 0x80; }

void run_delayed_command(tms5220_state *s) {
    if (s->delayed_command == 0) return;
    s->delay_left -= 1;
    if (s->delay_left > 0) return;
    if (s->delayed_command == 0x10) {
        s->data_out = s->fetched_byte;
        s->data_ready = 1;
    }
    s->delayed_command = 0;
}

// Runs this sample's parameter steps and returns how many it made. The
// average over many samples is step_rate; each step but the last is followed
// by its counter advance here, the last one's after the sample.
int32_t run_parameter_steps(tms5220_state *s) {
    if (s->step_rate == 1.0) {
        step_parameters(s);
        return 1;
    }
    // Storing the sum rounds it to double even where the FPU keeps wider
    // intermediates, so every build takes the same steps.
    volatile double sum = s->step_rate + s->step_phase;
    const double x = sum;
    const int32_t n = static_cast<int32_t>(x);
    s->step_phase = x - n;
    for (int32_t i = 1; i < n; ++i) {
        step_parameters(s);
        advance_timing(s);
    }
    if (n >= 1) step_parameters(s);
    return n;
}

int16_t next_excitation(const tms5220_state *s) {
    if (s->prev_unvoiced) return (s->noise & 1) ? int16_t{-64} : int16_t{64};
    const uint16_t pos = s->pitch_counter <= 50 ? s->pitch_counter : uint16_t{51};
    return static_cast<int16_t>(signed8(s->tables->chirp[pos]));
}

// Twenty shifts push every original bit out of the 16-bit register, and the
// taps never see bits 13-15, so the result is a linear (XOR) function of the
// low 13 bits alone: the XOR of the results of its set bits, looked up here
// in two halves instead of shifting twenty times in a row.
struct noise_tables {
    std::array<uint16_t, 128> low;  // bits 0-6
    std::array<uint16_t, 64> high;  // bits 7-12
};

constexpr noise_tables make_noise_tables() {
    noise_tables t{};
    for (uint32_t i = 0; i < 128; ++i) t.low[i] = shift_noise_serial(static_cast<uint16_t>(i));
    for (uint32_t i = 0; i < 64; ++i) t.high[i] = shift_noise_serial(static_cast<uint16_t>(i << 7));
    return t;
}

constexpr noise_tables noise_after_shifts = make_noise_tables();

void advance_pitch_counter(tms5220_state *s) {
    const int32_t p = (s->pitch_counter + 1) & 0xFFFF;
    if (p >= s->pitch || s->pitch_hold)
        s->pitch_counter = 0;
    else
        s->pitch_counter = static_cast<uint16_t>(p & 0x1FF);
}

int16_t speaking_sample(tms5220_state *s) {
    const int32_t n = run_parameter_steps(s);
    s->excitation = next_excitation(s);
    s->noise = shift_noise(s->noise);
    const int16_t out = dac_output(run_lattice(s));
    if (n >= 1) advance_timing(s);
    advance_pitch_counter(s);
    return out;
}

}  // namespace

uint16_t shift_noise(uint16_t noise) {
    return noise_after_shifts.low[noise & 0x7F] ^ noise_after_shifts.high[(noise >> 7) & 0x3F];
}

int32_t run_lattice(tms5220_state *s) {
    s->forward[10] = product(s->lattice_energy, s->excitation * 64);
    for (int j = 9; j >= 0; --j) s->forward[j] = s->forward[j + 1] - product(s->k[j], s->backward[j]);
    for (int j = 9; j >= 1; --j) s->backward[j] = s->backward[j - 1] + product(s->k[j - 1], s->forward[j - 1]);
    s->backward[0] = s->forward[0];
    s->lattice_energy = static_cast<uint16_t>(s->energy);
    return s->forward[0];
}

// The chip's output is 8 bits; widening repeats bits 6-0 below them so full
// scale reaches the ends of the 16-bit range.
int16_t dac_output(int32_t y) {
    int32_t v = reduce15(y);
    if (v > 2047) v = 2047;
    if (v < -2048) v = -2048;
    v >>= 4;
    const int32_t high = v & 0xFF;
    const int32_t low = ((v & 0x7F) << 1) | ((v >> 6) & 1);
    const int32_t word = (high << 8) | low;
    return static_cast<int16_t>(word >= 0x8000 ? word - 0x10000 : word);
}

void tms5220_generate(tms5220_state *s, int16_t *samples, uint32_t count) {
    if (count == 0) return;
    // A record that was never reset gets the set and the speed a reset gives.
    if (s->tables == nullptr) {
        s->tables = tms5220_tables_for(s->variant);
        if (!(s->step_rate > 0.0)) s->step_rate = 1.0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        run_delayed_command(s);
        if (!s->speaking) {
            advance_timing_idle(s);
            samples[i] = idle_sample;
            continue;
        }
        samples[i] = speaking_sample(s);
    }
}
