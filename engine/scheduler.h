// The utterance scheduler: Ctrl-D driver commands, index marks, lines and
// chunks, one utterance per call.
#pragma once

#include <cstdint>

#include "engine/instance.h"

// Renders at most one utterance; 1 if one was rendered, 0 if nothing was left.
int schedule_utterance(orvalo_instance *o);

// Reads a command number from text[*pos] up to end; 1 and *value on success.
int parse_command_number(const uint8_t *text, uint64_t end, uint64_t *pos, double *value);
