// The parameter clock: frame reading, per-step interpolation and the latches
// at the end of every eighth interpolation period.
#include "tms5220/internal.h"

namespace {

// Clocks the parameters through periods of 25 steps, at most eight periods to a frame: indices 0
// to 11 take two sub-steps each, index 12 takes one. The caller runs step_parameters before
// advancing the clock, so a value moves on its second sub-step, and a frame read at index 12 of
// period 0 leads straight into end_period. The prev_ latches and interp_inhibit carry the change
// between two frames into the interpolation.
constexpr uint8_t stop_energy = 15;
constexpr uint8_t frame_step = 12;  // the step that reads a new frame in period 0

int16_t to_int16(int32_t v) {
    const uint32_t low = static_cast<uint32_t>(v) & 0xFFFFu;
    return static_cast<int16_t>(low >= 0x8000u ? static_cast<int32_t>(low) - 0x10000 : static_cast<int32_t>(low));
}

bool fifo_ran_out(const tms5220_state *s) { return s->external_mode && s->buffer_empty; }

// Period-end work shared by the speaking and the idle clock; the speaking
// clock first latches what the finished frame was.
void end_period(tms5220_state *s, bool speaking_clock) {
    if (s->period == 7) {
        if (speaking_clock) {
            if (s->interp_inhibit) s->pitch_hold = 1;
            s->prev_silent = s->frame_energy == 0;
            s->prev_unvoiced = s->frame_pitch == 0;
        }
        // Copied before the line below can raise talk, so a raise made here reaches speaking only
        // at the next period 7; a stop likewise leaves the chip sounding until this point.
        s->speaking = s->talk;
        refresh_flags(s);
        if (!s->talk && s->speak_enable) s->talk = 1;
    }
    s->sub_step = 1;
    s->param_index = 0;
    s->period = static_cast<uint8_t>((s->period + 1) & 7);
}

void advance(tms5220_state *s, bool speaking_clock) {
    s->sub_step = static_cast<uint8_t>(s->sub_step + 1);
    if (s->sub_step == 2 && s->param_index == frame_step) {
        end_period(s, speaking_clock);
    } else if (s->sub_step == 3) {
        s->param_index = static_cast<uint8_t>(s->param_index + 1);
        s->sub_step = 1;
    }
}

// Reads one field and refreshes the flags; false when the FIFO ran out.
bool take_field(tms5220_state *s, uint8_t *field, int32_t bits) {
    *field = static_cast<uint8_t>(take_bits(s, bits));
    refresh_flags(s);
    // A field that ends exactly on the last bit of the last byte also counts as running out,
    // though its value is complete and already stored.
    return !fifo_ran_out(s);
}

void begin_frame(tms5220_state *s) {
    s->period = period_start[s->rate_select & 3];
    read_frame(s);
    if (s->frame_energy == stop_energy) {
        s->speak_enable = 0;
        s->talk = 0;
        refresh_flags(s);
    }
    // Interpolating across a change of voicing or out of silence would smear
    // the two frames together, so such a frame jumps at its last period.
    const bool voiced_to_unvoiced = !s->prev_unvoiced && s->frame_pitch == 0;
    const bool unvoiced_to_voiced = s->prev_unvoiced && s->frame_pitch != 0;
    const bool silence_to_sound = s->prev_silent && s->frame_energy != 0;
    const bool unvoiced_to_silence = s->prev_unvoiced && s->frame_energy == 0;
    // Voiced sound into silence sets nothing here: a silent frame keeps the old pitch index, so
    // the energy still fades by interpolation.
    s->interp_inhibit = voiced_to_unvoiced || unvoiced_to_voiced || silence_to_sound || unvoiced_to_silence;
}

void update_parameter(tms5220_state *s) {
    const tms5220_tables *t = s->tables;
    const uint8_t step = s->param_index;
    const bool held = s->interp_inhibit && s->period != 0;
    if (s->period == 0 && step == 0) s->pitch_hold = 0;

    int16_t *current;
    int32_t target;
    bool zero;
    if (step == 0) {
        current = &s->energy;
        target = t->energy[s->frame_energy];
        zero = s->zero_all;
    } else if (step == 1) {
        current = &s->pitch;
        target = t->pitch[s->frame_pitch];
        zero = s->zero_all;
    } else {
        const int j = step - 2;
        current = &s->k[j];
        target = t->k[static_cast<std::size_t>(j)][s->frame_k[j]];
        zero = j < 4 ? s->zero_all : s->zero_upper_k;
    }
    const int32_t c = *current;
    // The shift rounds down, so a small negative difference still moves by one (-7 >> 3 is -1)
    // while 7 >> 3 is 0; period 0 has shift 0 and lands exactly on the target.
    const int32_t d = held ? 0 : target - c;
    *current = zero ? int16_t{0} : to_int16(c + (d >> t->interp_shift[s->period]));
}

}  // namespace

void advance_timing(tms5220_state *s) { advance(s, true); }

void advance_timing_idle(tms5220_state *s) { advance(s, false); }

void step_parameters(tms5220_state *s) {
    if (s->period == 0 && s->param_index == frame_step) {
        if (s->sub_step == 1) begin_frame(s);
    } else if (s->sub_step == 2 && s->param_index < frame_step) {
        update_parameter(s);
    }
}

void read_frame(tms5220_state *s) {
    const tms5220_tables *t = s->tables;
    s->zero_all = 0;
    s->zero_upper_k = 0;
    s->period = period_start[s->rate_select & 3];
    if (tms5220_has_rate_field(s) && (s->rate_select & 4)) s->period = period_start[take_bits(s, 2)];
    refresh_flags(s);
    if (fifo_ran_out(s)) return;

    if (!take_field(s, &s->frame_energy, t->energy_bits)) return;
    // Silent and stop frames end after the energy field, so the pitch and K indices keep their
    // earlier values; reading on would take bits of the next frame.
    if (s->frame_energy == 0 || s->frame_energy == stop_energy) return;

    const uint32_t repeat = take_bits(s, 1);
    s->frame_pitch = static_cast<uint8_t>(take_bits(s, t->pitch_bits));
    s->zero_upper_k = s->frame_pitch == 0;
    refresh_flags(s);
    // A repeat frame brings new energy and pitch but reuses the stored K indices.
    if (fifo_ran_out(s) || repeat) return;

    for (int i = 0; i < 4; ++i)
        if (!take_field(s, &s->frame_k[i], t->k_bits[static_cast<std::size_t>(i)])) return;
    if (s->frame_pitch == 0) return;
    for (int i = 4; i < t->k_count; ++i)
        if (!take_field(s, &s->frame_k[i], t->k_bits[static_cast<std::size_t>(i)])) return;
}
