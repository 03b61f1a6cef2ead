/*
 * Runs the emulated processor one whole instruction at a time and keeps its cycle and instruction
 * counts. Before each instruction cpu_plain_core chooses between the table-driven routines and the
 * fast core; both leave their results in the same globals, so the choice may change between
 * instructions. cpu_run raises a goal and executes until the counter reaches it, whereas cpu_step
 * moves the goal to the counter.
 */
#include "cpu6502/cpu.h"

#include <cstdio>

#include "cpu6502/core.h"
#include "cpu6502/run.h"

cpu_registers cpu;
uint32_t cpu_cycles;
uint32_t cpu_cycle_goal;
uint32_t cpu_instructions;
void (*cpu_hook)();
bool cpu_hook_enabled;

uint8_t cur_opcode;
uint16_t eff_addr;
uint16_t branch_offset;
bool penalty_op;
bool penalty_addr;

namespace {

inline void execute_instruction() {
    uint16_t pc = cpu.pc;
    uint8_t opcode = mem_read_inline(pc);
    cur_opcode = opcode;
    cpu.pc = static_cast<uint16_t>(pc + 1);
    cpu.status |= cpu_flag_u;
    penalty_op = false;
    penalty_addr = false;
    addr_mode_table[opcode]();  // which then runs op_table[opcode]
    // The extra cycle needs both flags: LDA $12F0,X with x = $20 lands on $1310 and takes 4 + 1.
    cpu_cycles += cycle_table[opcode] + static_cast<uint32_t>(penalty_op & penalty_addr);
    cpu_instructions++;
}

}  // namespace

void cpu_reset() {
    cpu.status |= cpu_flag_u;
    cpu.pc = 0;
    cpu.a = 0;
    cpu.x = 0;
    cpu.y = 0;
    cpu.sp = 0xFD;
}

void cpu_step(int trace) {
    if (cpu_plain_core)
        execute_instruction();
    else
        cpu_step_fast();
    // Drops budget left over or overshot, so the next cpu_run counts from here.
    cpu_cycle_goal = cpu_cycles;
    if (trace) {
        std::printf("pc %04x sp %02x a %02x x %02x y %02x status %02x\n", static_cast<unsigned>(cpu.pc),
                    static_cast<unsigned>(cpu.sp), static_cast<unsigned>(cpu.a), static_cast<unsigned>(cpu.x),
                    static_cast<unsigned>(cpu.y), static_cast<unsigned>(cpu.status));
    }
}

void cpu_run(uint32_t cycles) {
    cpu_cycle_goal += cycles;
    // Compare by the signed difference so that a budget spanning the wrap of
    // the counter at 2^32 runs in full.
    while (static_cast<int32_t>(cpu_cycles - cpu_cycle_goal) < 0) {
        if (cpu_plain_core)
            execute_instruction();
        else
            cpu_step_fast();
        if (cpu_hook_enabled && cpu_hook) cpu_hook();
    }
}

void cpu_nmi() { enter_interrupt(0xFFFA, cpu.status); }

void cpu_irq() { enter_interrupt(0xFFFE, cpu.status); }
