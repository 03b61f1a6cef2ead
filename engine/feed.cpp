// Textalker is driven the way an Apple II program prints: each character goes
// to the routine CSWL names, which runs until its RTS. The chip is clocked
// only by the cycles those instructions take.
#include "engine/feed.h"

#include <cstdlib>

#include "cpu6502/cpu.h"
#include "cpu6502/run.h"
#include "engine/alloc.h"
#include "engine/idle.h"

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

namespace {

bool plain_path;

// The reference loop: one instruction, then the time base, then the checks.
void feed_plain_loop(orvalo_instance *o) {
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

// The checks the reference loop makes after each instruction, on the state
// after a batch: true when the character is done.
bool feed_done(feed_clock *fc) {
    if (cpu.pc == wild_jump_trap) {
        fc->o->emulation_failed = 1;
        return true;
    }
    if (fc->steps == feed_step_limit) {
        ++fc->o->overrun_count;
        return true;
    }
    return cpu.pc == return_sentinel || fc->o->emulation_failed;
}

// Batches end at the next due sample, at the step limit, on the trap and
// the sentinel, and where the core reports a loop; a loop goes to the idle
// fast-forward, which runs on under the same clock and limits.
void feed_fast_loop(orvalo_instance *o) {
    feed_clock fc{o, 0, cycles_until_sample(o->cycle_accumulator), 0};
    cpu_run_limits limits{0, 0, {wild_jump_trap, return_sentinel}, idle_gate()};
    for (;;) {
        limits.cycles = fc.due - fc.pending;
        limits.steps = feed_step_limit - fc.steps;
        const cpu_run_result r = cpu_run_until(&limits);
        fc.pending += r.cycles;
        fc.steps += r.steps;
        if (fc.pending >= fc.due) clock_settle(&fc);
        if (feed_done(&fc)) break;
        if (r.stop == cpu_stop_loop) {
            idle_skip(&fc, return_sentinel, wild_jump_trap);
            if (feed_done(&fc)) break;
        }
    }
    clock_settle(&fc);
    cpu_cycle_goal = cpu_cycles;
}

}  // namespace

void feed_set_plain(bool plain) {
    plain_path = plain;
    cpu_plain_core = plain;
}

bool feed_plain() { return plain_path; }

void feed_char(orvalo_instance *o, uint8_t c) {
    uint8_t *ram = o->memory.main_ram;
    cpu.a = static_cast<uint8_t>(c | 0x80);
    ram[return_sentinel] = 0x00;
    ram[0x01FC] = 0x00;
    ram[0x01FD] = 0x02;
    cpu.sp = 0xFB;
    cpu.pc = o->output_routine;
    if (cpu.pc == return_sentinel) return;
    if (o->emulation_failed) return;
    if (plain_path)
        feed_plain_loop(o);
    else
        feed_fast_loop(o);
}

void feed_string(orvalo_instance *o, const char *s) {
    for (; *s; ++s) feed_char(o, static_cast<uint8_t>(*s));
}
