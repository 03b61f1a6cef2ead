// The TMS5220 speech chip: host interface, frame parsing, synthesis.
//
//     tms5220_state chip{};
//     tms5220_reset(&chip, 9);
//     tms5220_write(&chip, 0x60);            // speak external
//     ... tms5220_write(&chip, frame_byte) while the FIFO has room ...
//     int16_t s;
//     tms5220_generate(&chip, &s, 1);        // one 8000 Hz sample
//
// The chip knows nothing of the processor that drives it.
#pragma once

#include <cstdint>

struct tms5220_tables;

struct tms5220_state {
    uint32_t variant;
    const tms5220_tables *tables;
    uint8_t data_out;
    uint8_t data_ready;
    uint32_t delayed_command;
    int32_t delay_left;
    uint8_t fetched_byte;
    uint8_t fifo[16];
    uint8_t fifo_read_pos;
    uint8_t fifo_write_pos;
    uint8_t fifo_count;
    uint8_t fifo_bit_pos;
    uint8_t last_talk_status;
    uint8_t speak_enable;
    uint8_t external_mode;
    uint8_t talk;
    uint8_t speaking;
    uint8_t buffer_low;
    uint8_t buffer_empty;
    uint8_t pending_command;
    uint8_t prev_silent;
    uint8_t prev_unvoiced;
    uint8_t frame_energy;
    uint8_t frame_pitch;
    uint8_t frame_k[10];
    int16_t energy;
    int16_t pitch;
    int16_t k[10];
    uint16_t lattice_energy;
    uint8_t sub_step;
    uint8_t param_index;
    uint8_t period;
    uint8_t interp_inhibit;
    uint8_t zero_upper_k;
    uint8_t zero_all;
    uint8_t pitch_hold;
    uint8_t rate_select;
    uint16_t pitch_counter;
    int32_t forward[11];
    int32_t backward[10];
    uint16_t noise;
    int16_t excitation;
    uint8_t rate_select_saved;
    double step_rate;
    double step_phase;
};

void tms5220_reset(tms5220_state *s, uint32_t variant);
void tms5220_write(tms5220_state *s, uint8_t value);
int32_t tms5220_read(tms5220_state *s);
// What tms5220_read would return, without its side effect.
int32_t tms5220_peek(const tms5220_state *s);
uint8_t tms5220_talk_status(const tms5220_state *s);
void tms5220_generate(tms5220_state *s, int16_t *samples, uint32_t count);
void tms5220_set_speed(tms5220_state *s, double factor);
