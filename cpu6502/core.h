// Core state shared by the step loop (cpu.cpp) and the instruction routines
// (instructions.cpp): the per-instruction scratch registers, the dispatch
// tables and the stack operations.
#pragma once

#include <cstdint>

#include "cpu6502/cpu.h"
#include "cpu6502/memory_map.h"

using cpu_routine = void (*)();

extern uint8_t cur_opcode;
extern uint16_t eff_addr;
extern uint16_t branch_offset;  // sign-extended displacement of a branch
extern bool penalty_op;         // the operation pays for a page crossing
extern bool penalty_addr;       // the addressing mode's indexing crossed a page

extern const cpu_routine addr_mode_table[256];
extern const cpu_routine op_table[256];
extern const uint32_t cycle_table[256];

// One instruction by the fast core (run.cpp).
void cpu_step_fast();

// The stack lives in $0100-$01FF; sp wraps within the page.
inline void push8(uint8_t value) {
    mem_write_inline(static_cast<uint16_t>(0x0100 | cpu.sp), value);
    cpu.sp = static_cast<uint8_t>(cpu.sp - 1);
}

inline void push16(uint16_t value) {
    push8(static_cast<uint8_t>(value >> 8));
    push8(static_cast<uint8_t>(value));
}

inline uint8_t pull8() {
    cpu.sp = static_cast<uint8_t>(cpu.sp + 1);
    return mem_read_inline(static_cast<uint16_t>(0x0100 | cpu.sp));
}

inline uint16_t pull16() {
    uint16_t low = pull8();
    uint16_t high = pull8();
    return static_cast<uint16_t>(low | (high << 8));
}

// A 16-bit value whose bytes sit at two addresses, the low byte read first.
inline uint16_t read_word(uint16_t low_address, uint16_t high_address) {
    uint16_t low = mem_read_inline(low_address);
    uint16_t high = mem_read_inline(high_address);
    return static_cast<uint16_t>(low | (high << 8));
}

inline uint16_t read_vector(uint16_t address) { return read_word(address, static_cast<uint16_t>(address + 1)); }

// Pushes pc and the given status image, sets I and continues at the vector.
inline void enter_interrupt(uint16_t vector, uint8_t pushed_status) {
    push16(cpu.pc);
    push8(pushed_status);
    cpu.status |= cpu_flag_i;
    cpu.pc = read_vector(vector);
}
