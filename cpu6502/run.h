// The fast core: the same instruction set as the table-driven step of
// cpu.cpp, run as one loop with the registers in host registers and a switch
// on the opcode. cpu_step and cpu_run use it unless cpu_plain_core is set;
// the character feed drives it in batches through cpu_run_until.
//
//     cpu_run_limits limits{127, 1000, 0x0201, 0x0300, nullptr};
//     cpu_run_result r = cpu_run_until(&limits);
#pragma once

#include <cstdint>

#include "cpu6502/cpu.h"

// Selects the table-driven step in cpu_step and cpu_run: the reference the
// fast core is checked against. Off by default.
extern bool cpu_plain_core;

enum cpu_stop : uint8_t {
    cpu_stop_budget,  // the cycle or instruction budget is used up
    cpu_stop_pc,      // an instruction landed on one of the stop addresses
    cpu_stop_loop,    // a backward jump or branch went to the same target twice running
};

struct cpu_run_limits {
    uint32_t cycles;  // stop after the instruction that brings the spent cycles to this (at least 1)
    uint32_t steps;   // and after at most this many instructions (at least 1)
    uint16_t stop_pc[2];
    // Loop reports: null for none. Otherwise a report for a target whose
    // gate byte (indexed by cpu_loop_gate_index) is nonzero is suppressed
    // and the byte counted down.
    uint8_t *loop_gate;
};

struct cpu_run_result {
    uint32_t cycles;
    uint32_t steps;
    cpu_stop stop;
};

// Backward control transfers of the last report candidate: the target of
// the most recent one, kept across calls.
extern uint16_t cpu_loop_target;

inline uint32_t cpu_loop_gate_index(uint16_t target) { return (target ^ (target >> 8) ^ (target >> 5)) & 0xFF; }

// Runs whole instructions from cpu.pc within the limits; cpu_cycles and
// cpu_instructions advance by what it ran.
cpu_run_result cpu_run_until(const cpu_run_limits *limits);

// One memory access of an instruction, as the logging step records it.
enum cpu_access_kind : uint8_t {
    cpu_read_ram,
    cpu_read_io,  // $C000-$C0FF
    cpu_write_ram,
    cpu_write_io,
};

struct cpu_access {
    uint16_t address;
    uint8_t value;
    uint8_t old_value;  // RAM writes: the byte the write replaced
    cpu_access_kind kind;
};

struct cpu_access_log {
    cpu_access entries[8];
    uint32_t count;
};

// One instruction by the fast core with its memory accesses recorded, in
// order; returns its cycles.
uint32_t cpu_step_logged(cpu_access_log *log);
