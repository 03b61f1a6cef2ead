// Setters and getters of the engine's settings. A refused value leaves the
// setting, and settings_dirty, as they were.

#include "engine/instance.h"

namespace {

// NaN fails both comparisons, so it is refused with the out-of-range values.
bool in_multiplier_range(double v) { return v >= 0.25 && v <= 4.0; }

// Accepts 0 to max inclusive. The range test comes before both writes, which is what leaves a
// refused value without effect; an accepted one raises settings_dirty even when it equals the
// stored value.
int set_textalker_setting(orvalo_instance *o, uint32_t *field, uint32_t value, uint32_t max) {
    if (value > max) return -1;
    *field = value;
    o->settings_dirty = 1;
    return 0;
}

// Takes no instance because it has no dirty flag to raise: the scheduler reads these fields
// directly whenever it needs them.
int set_engine_setting(uint32_t *field, uint32_t value, uint32_t max) {
    if (value > max) return -1;
    *field = value;
    return 0;
}

}  // namespace

extern "C" {

int orvalo_set_rate(orvalo_instance *o, uint32_t hz) {
    // Zero selects the default and must be tested first, since the range check below would refuse
    // it.
    if (hz == 0) hz = 8000;
    else if (hz < 4000 || hz > 192000) return -1;
    o->rate = hz;
    return 0;
}

// The C command also ends here: "5C" parses to 5.0, is refused, and run_command counts it as
// malformed.
int orvalo_set_clock(orvalo_instance *o, double multiplier) {
    if (!in_multiplier_range(multiplier)) return -1;
    o->clock = multiplier;
    return 0;
}

int orvalo_set_frame_rate(orvalo_instance *o, uint32_t step) {
    // The limit of 3 also means the casts to uint8_t below lose nothing.
    if (step > 3) return -1;
    o->frame_rate = step;
    o->chip.rate_select = static_cast<uint8_t>(step);
    o->chip.rate_select_saved = static_cast<uint8_t>(step);
    return 0;
}

int orvalo_set_speed(orvalo_instance *o, double multiplier) {
    if (!in_multiplier_range(multiplier)) return -1;
    o->speed = multiplier;
    // The chip holds the speed too, so both are set only after the check and cannot disagree over
    // a refused value.
    tms5220_set_speed(&o->chip, multiplier);
    return 0;
}

int orvalo_set_compressed(orvalo_instance *o, int on) {
    // Any nonzero value is stored as 1, so no input is refused.
    o->compressed = on ? 1 : 0;
    o->settings_dirty = 1;
    return 0;
}

int orvalo_set_pitch(orvalo_instance *o, uint32_t v) { return set_textalker_setting(o, &o->pitch, v, 63); }
int orvalo_set_fp_mode(orvalo_instance *o, uint32_t v) { return set_textalker_setting(o, &o->fp_mode, v, 1); }
int orvalo_set_volume(orvalo_instance *o, uint32_t v) { return set_textalker_setting(o, &o->volume, v, 15); }
int orvalo_set_word_delay(orvalo_instance *o, uint32_t v) { return set_textalker_setting(o, &o->word_delay, v, 15); }
int orvalo_set_repeat_filter(orvalo_instance *o, uint32_t v) {
    return set_textalker_setting(o, &o->repeat_filter, v, 99);
}

int orvalo_set_lw_mode(orvalo_instance *o, uint32_t v) {
    // A refusal returns before modes_dirty is touched; success raises both dirty flags.
    if (set_textalker_setting(o, &o->lw_mode, v, 1) != 0) return -1;
    o->modes_dirty = 1;
    return 0;
}

int orvalo_set_nsa_mode(orvalo_instance *o, uint32_t v) {
    if (set_textalker_setting(o, &o->nsa_mode, v, 2) != 0) return -1;
    o->modes_dirty = 1;
    return 0;
}

// Zero turns splitting off. With 80, a line of 80 bytes is rendered whole and one of 81 is split.
// The limit is read again for each piece, so a change also applies to the rest of a line already
// begun.
int orvalo_set_chunk(orvalo_instance *o, uint32_t v) {
    if (v > 255) return -1;
    o->chunk = v;
    return 0;
}

int orvalo_set_split_at_marks(orvalo_instance *o, uint32_t v) { return set_engine_setting(&o->split_at_marks, v, 1); }
// Read when collect_run moves text into the utterance buffer; text already there keeps its form.
int orvalo_set_raw(orvalo_instance *o, uint32_t v) { return set_engine_setting(&o->raw, v, 1); }

// Returns the stored rate, so after a set with 0 this gives 8000.
uint32_t orvalo_get_rate(const orvalo_instance *o) { return o->rate; }
double orvalo_get_clock(const orvalo_instance *o) { return o->clock; }
uint32_t orvalo_get_frame_rate(const orvalo_instance *o) { return o->frame_rate; }
double orvalo_get_speed(const orvalo_instance *o) { return o->speed; }
uint32_t orvalo_get_compressed(const orvalo_instance *o) { return static_cast<uint32_t>(o->compressed); }
uint32_t orvalo_get_pitch(const orvalo_instance *o) { return o->pitch; }
uint32_t orvalo_get_fp_mode(const orvalo_instance *o) { return o->fp_mode; }
uint32_t orvalo_get_lw_mode(const orvalo_instance *o) { return o->lw_mode; }
uint32_t orvalo_get_nsa_mode(const orvalo_instance *o) { return o->nsa_mode; }
uint32_t orvalo_get_volume(const orvalo_instance *o) { return o->volume; }
uint32_t orvalo_get_word_delay(const orvalo_instance *o) { return o->word_delay; }
uint32_t orvalo_get_repeat_filter(const orvalo_instance *o) { return o->repeat_filter; }
uint32_t orvalo_get_chunk(const orvalo_instance *o) { return static_cast<uint32_t>(o->chunk); }
uint32_t orvalo_get_split_at_marks(const orvalo_instance *o) { return o->split_at_marks; }
uint32_t orvalo_get_raw(const orvalo_instance *o) { return o->raw; }

}  // extern "C"
