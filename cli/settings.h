// The engine settings both programs offer, as one table: option names, the
// short letters orvalo-say adds, units, ranges and help, and where a value
// is kept in cli_options. Applying them to the engine is shared too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cli/options.h"
#include "cli/run.h"

enum class value_kind {
    integer,     // read_integer, kept in integer_field
    unsigned32,  // read_unsigned32, kept in unsigned_field
    real,        // read_real, kept in real_field
    none,        // a switch: sets flag_field, or stores 0 in integer_field
};

struct setting_option {
    const char *name;        // "--rate"
    char alias;              // orvalo-say's short letter, 0 for none
    value_kind kind;
    const char *value_name;  // "HZ" in the help text
    double low, high;        // the accepted range
    bool zero_too;           // 0 is accepted besides the range
    const char *range_text;  // the range as the help and errors show it
    const char *help;        // what it does, in orvalo-say's help
    int64_t cli_options::*integer_field;
    uint32_t cli_options::*unsigned_field;
    double cli_options::*real_field;
    bool cli_options::*flag_field;
};

extern const setting_option setting_options[];
extern const size_t setting_option_count;

// The row for a long name ("--rate") or, when name is one letter, an alias;
// null when none fits.
const setting_option *find_setting(const char *long_name);
const setting_option *find_setting_alias(char alias);

// Whether value lies in the row's range.
bool setting_in_range(const setting_option &row, double value);

// Applies the settings in the engine's order; a refusal prints "bad --name"
// on err and the run goes on with the engine's value.
void apply_settings(const engine_calls &engine, orvalo_instance *o, const cli_options &opt, FILE *err);
