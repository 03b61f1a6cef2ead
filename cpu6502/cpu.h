// The 6502 core. Its registers and counters are process-wide: there is one
// emulated processor per process. Every memory access goes through the
// memory map of memory.h, which acts on current_instance.
//
//     cpu_reset();
//     cpu.pc = 0x0400;
//     for (;;) cpu_step(0);
#pragma once

#include <cstdint>

struct cpu_registers {
    uint16_t pc;
    uint8_t sp;
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t status;
};

// Status register bits.
constexpr uint8_t cpu_flag_c = 0x01;
constexpr uint8_t cpu_flag_z = 0x02;
constexpr uint8_t cpu_flag_i = 0x04;
constexpr uint8_t cpu_flag_d = 0x08;
constexpr uint8_t cpu_flag_b = 0x10;
constexpr uint8_t cpu_flag_u = 0x20;
constexpr uint8_t cpu_flag_v = 0x40;
constexpr uint8_t cpu_flag_n = 0x80;

extern cpu_registers cpu;
extern uint32_t cpu_cycles;        // wraps modulo 2^32; use differences
extern uint32_t cpu_cycle_goal;    // cpu_run executes up to this count
extern uint32_t cpu_instructions;

// Called after each instruction of cpu_run while cpu_hook_enabled is set.
extern void (*cpu_hook)();
extern bool cpu_hook_enabled;

// Registers to their power-on values: pc 0, sp $FD, a = x = y = 0, bit 5 of
// status set and its other bits kept. The reset vector is not read.
void cpu_reset();
// Executes one instruction; a nonzero trace prints the registers after it.
void cpu_step(int trace);
// Executes whole instructions until cpu_cycles reaches the goal raised by
// cycles (at most 2^31 - 1 per call, so that the goal may lie across the
// counter's wrap); an overshoot is taken out of the next budget.
void cpu_run(uint32_t cycles);
// Interrupt entries through $FFFA and $FFFE; they push pc and status as is.
void cpu_nmi();
void cpu_irq();
