// The front end's table of the real engine calls.

#include "cli/run.h"

// Entries are matched to the members of engine_calls by position alone, so both lists must keep
// one order; swapping neighbours of equal signature, such as set_pitch and set_volume, would still
// compile.
const engine_calls orvalo_engine_calls = {
    orvalo_create,         orvalo_textalker_version, orvalo_set_rate,         orvalo_set_clock,
    orvalo_set_frame_rate, orvalo_set_speed,         orvalo_set_compressed,   orvalo_set_pitch,
    orvalo_set_volume,     orvalo_set_word_delay,    orvalo_set_repeat_filter, orvalo_set_chunk,
    orvalo_set_raw,        orvalo_get_rate,          orvalo_speak,            orvalo_get_chunk,
    orvalo_read,           orvalo_next_mark,         orvalo_malformed_count,  orvalo_overrun_count,
    orvalo_failed,         orvalo_destroy,
};
