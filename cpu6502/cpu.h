// The 6502 core. Its registers and counters are process-wide: there is one
// emulated processor per process.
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

extern cpu_registers cpu;
extern uint32_t cpu_cycles;
extern uint32_t cpu_cycle_goal;
extern uint32_t cpu_instructions;

void cpu_reset();
void cpu_step(int trace);
void cpu_run(uint32_t cycles);
void cpu_nmi();
void cpu_irq();
