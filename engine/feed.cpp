// Textalker is driven the way an Apple II program prints: each character goes
// to the routine CSWL names, which runs until its RTS. The chip is clocked
// only by the cycles those instructions take.
#include "engine/feed.h"

#include <cstdlib>

#include "cpu6502/cpu.h"
#include "engine/alloc.h"

namespace {

constexpr uint16_t return_sentinel = 0x0201;
constexpr uint16_t wild_jump_trap = 0x0300;

// Grows both sample arrays to new_cap; on failure keeps the old ones intact.
bool grow_store(orvalo_instance *o, uint64_t new_cap) {
    if (new_cap > SIZE_MAX / sizeof(int16_t)) return false;
    void *samples = engine_realloc(allocation_site::sample_store, o->samples, static_cast<size_t>(new_cap) * sizeof(int16_t));
    if (!samples) return false;
    o->samples = static_cast<int16_t *>(samples);
    void *flags = engine_realloc(allocation_site::sample_store, o->talk_flags, static_cast<size_t>(new_cap));
    if (!flags) return false;
    o->talk_flags = static_cast<uint8_t *>(flags);
    o->sample_cap = new_cap;
    return true;
}

}  // namespace

bool sample_store_reserve(orvalo_instance *o, uint64_t capacity) {
    if (o->sample_cap >= capacity) return true;
    return grow_store(o, capacity);
}

void make_due_samples(orvalo_instance *o) {
    while (o->cycle_accumulator >= cycles_per_sample) {
        int16_t sample;
        tms5220_generate(&o->chip, &sample, 1);
        const uint8_t speaking = o->chip.speaking;
        bool room = o->sample_count < o->sample_cap;
        if (!room) {
            uint64_t new_cap = o->sample_cap == 0 ? first_sample_capacity : o->sample_cap * 2;
            if (new_cap > o->sample_limit && o->sample_cap < o->sample_limit) new_cap = o->sample_limit;
            const bool allowed = new_cap <= o->sample_limit;
            room = allowed && grow_store(o, new_cap);
            if (!room) {
                o->emulation_failed = 1;
                if (allowed) ++o->allocation_failures;
            }
        }
        if (room) {
            o->samples[o->sample_count] = sample;
            o->talk_flags[o->sample_count] = speaking;
            ++o->sample_count;
        }
        o->cycle_accumulator -= cycles_per_sample;
    }
}

void feed_char(orvalo_instance *o, uint8_t c) {
    uint8_t *ram = o->memory.main_ram;
    cpu.a = static_cast<uint8_t>(c | 0x80);
    ram[return_sentinel] = 0x00;
    ram[0x01FC] = 0x00;
    ram[0x01FD] = 0x02;
    cpu.sp = 0xFB;
    cpu.pc = o->output_routine;
    if (cpu.pc == return_sentinel) return;

    for (uint32_t steps = 0;;) {
        if (o->emulation_failed) return;
        const uint32_t before = cpu_cycles;
        cpu_step(0);
        advance_cycles(o, cpu_cycles - before);
        if (cpu.pc == wild_jump_trap) {
            o->emulation_failed = 1;
            return;
        }
        ++steps;
        if (steps == feed_step_limit) {
            ++o->overrun_count;
            return;
        }
        if (cpu.pc == return_sentinel) return;
    }
}

void feed_string(orvalo_instance *o, const char *s) {
    for (; *s; ++s) feed_char(o, static_cast<uint8_t>(*s));
}
