/*
 * Creates and frees the engine's one instance and answers small C queries about it. Creation
 * claims current_instance and returns null while that is taken; freeing the instance releases it
 * for the next.
 */
#include "engine/instance.h"

#include <cstdlib>
#include <new>

orvalo_instance *current_instance = nullptr;

orvalo_instance *instance_new() {
    if (current_instance) return nullptr;
    // Zeroed memory leaves the buffers null and the counts at 0, so instance_free works before
    // anything has been allocated.
    void *block = std::calloc(1, sizeof(orvalo_instance));
    if (!block) return nullptr;
    auto *o = static_cast<orvalo_instance *>(block);
    o->rate = 8000;
    o->clock = 1.0;
    o->speed = 1.0;
    o->pitch = 24;
    o->volume = 12;
    o->word_delay = 0;
    o->repeat_filter = 99;
    o->lw_mode = 0;
    o->nsa_mode = 1;
    o->chunk = 80;
    o->settings_dirty = 1;
    o->sample_limit = default_sample_limit;
    current_instance = o;
    return o;
}

void instance_free(orvalo_instance *o) {
    if (!o) return;
    if (current_instance == o) current_instance = nullptr;
    std::free(o->samples);
    std::free(o->talk_flags);
    std::free(o->text);
    std::free(o->utterance);
    std::free(o->scratch);
    std::free(o);
}

extern "C" void orvalo_destroy(orvalo_instance *o) { instance_free(o); }

extern "C" int orvalo_api_version(void) { return 6; }

extern "C" const char *orvalo_textalker_version(const orvalo_instance *o) { return o->version_text; }

extern "C" uint32_t orvalo_malformed_count(const orvalo_instance *o) { return o->malformed_count; }

extern "C" void orvalo_clear_malformed_count(orvalo_instance *o) { o->malformed_count = 0; }

extern "C" uint32_t orvalo_overrun_count(const orvalo_instance *o) { return o->overrun_count; }

// The bits can combine: when memory runs out as make_due_samples grows the store, both are set,
// but reaching sample_limit sets only ORVALO_FAILED_EMULATION. A null instance reports 0.
extern "C" int orvalo_failed(const orvalo_instance *o) {
    if (!o) return 0;
    return (o->allocation_failures != 0 ? ORVALO_FAILED_MEMORY : 0) | (o->emulation_failed ? ORVALO_FAILED_EMULATION : 0);
}

extern "C" void orvalo_default_replacement(char *c) {
    if (c) *c = ' ';
}
