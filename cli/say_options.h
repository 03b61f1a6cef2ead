// orvalo-say's command line: the engine settings of orvalo under the same
// long names and units (from the shared table) plus short letters, and the
// everyday options for text, output, voices and lines.
#pragma once

#include <cstdio>
#include <vector>

#include "cli/options.h"

struct say_options {
    cli_options settings;               // engine settings, kept as orvalo keeps them
    std::vector<const char *> words;    // TEXT..., joined with spaces
    const char *text_file = nullptr;    // -f FILE; "-" is standard input
    bool read_stdin = false;            // --stdin
    const char *output_path = nullptr;  // -w FILE (a pattern with --split-lines)
    bool to_stdout = false;             // --stdout
    const char *voice = nullptr;        // -v NAME or DIR
    const char *marks_path = nullptr;   // --marks FILE
    bool lines = false;                 // -l: every line its own utterance, spoken as it arrives
    bool split_lines = false;           // one WAV per non-blank line
    long jobs = 1;                      // -j N worker processes for --split-lines
    bool quiet = false;                 // -q
};

enum class say_action { run, help, version, list_voices, usage_error };

// Parses argv[1..]. Usage errors are printed on err ("orvalo-say: ...").
say_action parse_say_arguments(int argc, const char *const *argv, say_options *opt, FILE *err);

// Whether pattern holds exactly one %d or %0Nd conversion; %% is a literal %.
bool valid_split_pattern(const char *pattern);

// The pattern with n in place of its conversion.
std::vector<char> format_split_pattern(const char *pattern, unsigned long n);

void print_say_help(FILE *out);
