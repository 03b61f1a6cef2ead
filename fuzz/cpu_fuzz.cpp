// The 6502 core against itself: a random instruction stream, run once step
// by step and once through cpu_run on a fresh machine in the same state, must
// end in the same registers, RAM, chip state and samples. Nothing outside the
// 64 KiB map may change: the second bank is read-only to the processor, and
// every field of the instance apart from RAM, the two switches, the chip and
// the sample store must be left as it was. Each instruction costs 2 to 9
// cycles.
//
// Input: bytes 0-1 pc, 2 sp, 3 a, 4 x, 5 y, 6 status, 7 flags (bit 0 bank
// flag, bit 1 port read toggle, bit 2 the code also fills the second bank,
// bits 3-7 the step count); the rest is the code, repeated over all of RAM.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cpu6502/cpu.h"
#include "engine/feed.h"
#include "engine/instance.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t header_size = 8;

struct outcome {
    cpu_registers regs;
    uint32_t cycles;
    uint32_t instructions;
    orvalo_instance *o;
};

orvalo_instance *prepared_machine(const uint8_t *data, size_t size) {
    orvalo_instance *o = instance_new();
    if (o == nullptr) return nullptr;
    const uint8_t *code = data + header_size;
    const size_t code_size = size - header_size;
    for (size_t i = 0; i < sizeof o->memory.main_ram; ++i) o->memory.main_ram[i] = code[i % code_size];
    if (data[7] & 0x04) {
        for (size_t i = 0; i < sizeof o->memory.second_bank; ++i)
            o->memory.second_bank[i] = code[(i + 0xD000) % code_size];
    }
    o->memory.bank_flag = data[7] & 0x01;
    o->memory.port_read_toggle = (data[7] >> 1) & 0x01;
    cpu_reset();
    cpu.pc = static_cast<uint16_t>(data[0] | (data[1] << 8));
    cpu.sp = data[2];
    cpu.a = data[3];
    cpu.x = data[4];
    cpu.y = data[5];
    cpu.status = data[6];
    return o;
}

// Everything the processor and the time base may change is copied from the
// live record into the snapshot; what remains must be byte for byte equal.
bool only_the_machine_changed(const orvalo_instance *live, orvalo_instance *snapshot) {
    std::memcpy(snapshot->memory.main_ram, live->memory.main_ram, sizeof live->memory.main_ram);
    snapshot->memory.bank_flag = live->memory.bank_flag;
    snapshot->memory.port_read_toggle = live->memory.port_read_toggle;
    std::memcpy(&snapshot->chip, &live->chip, sizeof live->chip);
    snapshot->cycle_accumulator = live->cycle_accumulator;
    snapshot->samples = live->samples;
    snapshot->talk_flags = live->talk_flags;
    snapshot->sample_count = live->sample_count;
    snapshot->sample_cap = live->sample_cap;
    return std::memcmp(snapshot, live, sizeof *live) == 0;
}

bool same_registers(const cpu_registers &a, const cpu_registers &b) {
    return a.pc == b.pc && a.sp == b.sp && a.a == b.a && a.x == b.x && a.y == b.y && a.status == b.status;
}

uint32_t hook_cycles;
uint32_t hook_calls;

// cpu_run's hook: the same time base the engine drives after cpu_step.
void time_base_hook() {
    advance_cycles(current_instance, cpu_cycles - hook_cycles);
    hook_cycles = cpu_cycles;
    ++hook_calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size <= header_size) return 0;
    const uint32_t steps = 64 + (static_cast<uint32_t>(data[7] >> 3) * 128);

    // Stepping, with the time base after every instruction.
    orvalo_instance *o = prepared_machine(data, size);
    if (o == nullptr) return 0;
    auto *snapshot = static_cast<orvalo_instance *>(std::malloc(sizeof *o));
    if (snapshot == nullptr) {
        instance_free(o);
        return 0;
    }
    std::memcpy(snapshot, o, sizeof *o);
    const uint32_t start_cycles = cpu_cycles;
    const uint32_t start_instructions = cpu_instructions;
    for (uint32_t i = 0; i < steps; ++i) {
        const uint32_t before = cpu_cycles;
        cpu_step(0);
        const uint32_t spent = cpu_cycles - before;
        fuzz_check(spent >= 2 && spent <= 9);
        advance_cycles(o, spent);
    }
    fuzz_check(!o->emulation_failed);
    fuzz_check(only_the_machine_changed(o, snapshot));
    std::free(snapshot);
    const outcome stepped{cpu, cpu_cycles - start_cycles, cpu_instructions - start_instructions, o};
    fuzz_check(stepped.instructions == steps);

    // The same budget through cpu_run on a second machine.
    current_instance = nullptr;
    orvalo_instance *p = prepared_machine(data, size);
    if (p == nullptr) {
        current_instance = o;
        instance_free(o);
        return 0;
    }
    const uint32_t run_start = cpu_cycles;
    const uint32_t run_instructions = cpu_instructions;
    cpu_cycle_goal = cpu_cycles;
    hook_cycles = cpu_cycles;
    hook_calls = 0;
    cpu_hook = time_base_hook;
    cpu_hook_enabled = true;
    cpu_run(stepped.cycles);
    cpu_hook_enabled = false;
    cpu_hook = nullptr;

    fuzz_check(cpu_cycles - run_start == stepped.cycles);
    fuzz_check(cpu_instructions - run_instructions == steps);
    fuzz_check(hook_calls == steps);
    fuzz_check(same_registers(cpu, stepped.regs));
    fuzz_check(std::memcmp(p->memory.main_ram, o->memory.main_ram, sizeof o->memory.main_ram) == 0);
    fuzz_check(p->memory.bank_flag == o->memory.bank_flag);
    fuzz_check(p->memory.port_read_toggle == o->memory.port_read_toggle);
    fuzz_check(std::memcmp(&p->chip, &o->chip, sizeof o->chip) == 0);
    fuzz_check(p->sample_count == o->sample_count);
    if (o->sample_count > 0)
        fuzz_check(std::memcmp(p->samples, o->samples, o->sample_count * sizeof(int16_t)) == 0 &&
                   std::memcmp(p->talk_flags, o->talk_flags, o->sample_count) == 0);

    instance_free(p);
    current_instance = o;
    instance_free(o);
    return 0;
}
