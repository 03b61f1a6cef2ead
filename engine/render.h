// Utterance rendering: settings prologue, feeding Textalker, waiting for the
// chip, trimming leading silence and converting the rate.
#pragma once

#include <cstdint>

#include "engine/instance.h"

void render_utterance(orvalo_instance *o, const uint8_t *bytes, uint64_t count);
