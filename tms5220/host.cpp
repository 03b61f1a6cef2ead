// Host side of the chip: the 16-byte speech FIFO, the command set, the status
// byte, chip reset and the speed control.
#include "tms5220/internal.h"

namespace {

constexpr uint8_t no_command = 0xFF;
constexpr uint8_t cmd_read_byte = 0x10;
constexpr int32_t read_byte_delay = 600;  // samples until the fetched byte is readable

// Frame indices a fresh utterance starts from: silent, unvoiced, and the
// upper coefficients at their middle codes.
void load_start_pattern(tms5220_state *s) {
    static constexpr uint8_t start_k[10] = {0, 0, 0, 0, 15, 15, 15, 7, 7, 7};
    s->frame_energy = 0;
    s->frame_pitch = 0;
    for (int i = 0; i < 10; ++i) s->frame_k[i] = start_k[i];
}

// Every way of starting speech forces the first frame to begin from zero
// parameters and to count as following a silent, unvoiced frame.
void prepare_utterance(tms5220_state *s) {
    s->zero_all = 1;
    s->zero_upper_k = 1;
    s->prev_silent = 1;
    s->prev_unvoiced = 1;
    load_start_pattern(s);
}

void start_speaking(tms5220_state *s) {
    s->speak_enable = 1;
    s->talk = 1;
    prepare_utterance(s);
}

void speak_external(tms5220_state *s) {
    for (uint8_t &b : s->fifo) b = 0;
    s->fifo_read_pos = 0;
    s->fifo_write_pos = 0;
    s->fifo_count = 0;
    s->fifo_bit_pos = 0;
    s->external_mode = 1;
    s->data_ready = 0;
    prepare_utterance(s);
}

bool is_held(uint8_t command) { return command == 0x10 || command == 0x30 || command == 0x40; }

void push_fifo_byte(tms5220_state *s, uint8_t value) {
    if (s->fifo_count >= 16) return;  // a full FIFO drops the byte
    const uint8_t was_low = s->buffer_low;
    s->fifo[s->fifo_write_pos] = value;
    s->fifo_count = static_cast<uint8_t>(s->fifo_count + 1);
    s->fifo_write_pos = static_cast<uint8_t>((s->fifo_write_pos + 1) & 15);
    if (!tms5220_refreshes(s)) return;
    refresh_flags(s);
    // The write that lifts the FIFO above half full starts the utterance.
    if (!s->speak_enable && was_low && !s->buffer_low) start_speaking(s);
}

}  // namespace

void refresh_flags(tms5220_state *s) {
    if (!tms5220_refreshes(s)) return;
    if (s->fifo_count > 8) {
        s->buffer_low = 0;
        s->buffer_empty = 0;
    } else {
        s->buffer_low = 1;
        if (s->fifo_count > 0) {
            s->buffer_empty = 0;
        } else {
            s->buffer_empty = 1;
            if (s->external_mode) {
                // Running dry ends speech at the end of this frame period.
                s->speak_enable = 0;
                s->talk = 0;
            }
        }
    }
    if (s->last_talk_status && !tms5220_talking(s)) {
        s->external_mode = 0;
        s->last_talk_status = 0;
        if (s->pending_command != no_command) execute_command(s, s->pending_command);
    }
    s->last_talk_status = tms5220_talking(s);
}

void execute_command(tms5220_state *s, uint8_t value) {
    s->pending_command = value;
    const uint8_t command = value & 0x70;
    if (!(is_held(command) && tms5220_talking(s))) {
        s->pending_command = no_command;
        switch (command) {
        case 0x00:
        case 0x20:  // set rate
            if (tms5220_has_rate_field(s)) s->rate_select = value & 0x0F;
            break;
        case 0x10:  // read byte: no speech memory answers, so the bus reads all ones
            s->fetched_byte = 0xFF;
            s->delayed_command = cmd_read_byte;
            s->delay_left = read_byte_delay;
            break;
        case 0x30:  // read and branch
            s->data_ready = 0;
            break;
        case 0x40:  // load address: no speech memory to address
            break;
        case 0x50:  // speak from speech memory
            s->external_mode = 0;
            start_speaking(s);
            break;
        case 0x60:
            speak_external(s);
            break;
        default:  // 0x70
            tms5220_reset(s, s->variant);
            break;
        }
    }
    refresh_flags(s);
}

uint32_t take_bits(tms5220_state *s, int32_t n) {
    if (!s->external_mode) return (1u << n) - 1u;  // nothing drives the data bus
    uint32_t value = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t bit = (s->fifo[s->fifo_read_pos] >> s->fifo_bit_pos) & 1u;
        value = (value << 1) | bit;
        s->fifo_bit_pos = static_cast<uint8_t>(s->fifo_bit_pos + 1);
        if (s->fifo_bit_pos < 8) continue;
        s->fifo_bit_pos = 0;
        // A slot read past the end of the data holds no byte to use up.
        if (s->fifo_count == 0) continue;
        s->fifo_count = static_cast<uint8_t>(s->fifo_count - 1);
        s->fifo[s->fifo_read_pos] = 0;
        s->fifo_read_pos = static_cast<uint8_t>((s->fifo_read_pos + 1) & 15);
        refresh_flags(s);
    }
    return value;
}

void tms5220_reset(tms5220_state *s, uint32_t variant) {
    const uint8_t rate_saved = s->rate_select_saved;
    const double rate = s->step_rate > 0.0 ? s->step_rate : 1.0;  // NaN fails the test too
    *s = tms5220_state{};
    s->rate_select_saved = rate_saved;
    s->step_rate = rate;
    s->variant = variant;
    s->tables = tms5220_tables_for(variant);
    s->buffer_low = 1;
    s->buffer_empty = 1;
    s->rate_select = rate_saved;
    s->period = period_start[rate_saved & 3];
    s->interp_inhibit = 1;
    s->prev_silent = 1;
    s->prev_unvoiced = 1;
    s->pending_command = no_command;
    s->noise = 0x1FFF;
}

void tms5220_write(tms5220_state *s, uint8_t value) {
    if (s->external_mode)
        push_fifo_byte(s, value);
    else
        execute_command(s, value);
}

int32_t tms5220_read(tms5220_state *s) {
    const int32_t value = tms5220_peek(s);
    s->data_ready = 0;
    return value;
}

int32_t tms5220_peek(const tms5220_state *s) {
    if (s->data_ready) return s->data_out;
    return (tms5220_talking(s) << 7) | (s->buffer_low << 6) | (s->buffer_empty << 5);
}

uint8_t tms5220_talk_status(const tms5220_state *s) { return s->speak_enable ? s->speak_enable : s->speaking; }

void tms5220_set_speed(tms5220_state *s, double factor) {
    if (factor >= 0.1 && factor <= 8.0) s->step_rate = factor;  // NaN fails both tests
}
