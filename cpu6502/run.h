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
    // gate count (indexed by cpu_loop_gate_index) is nonzero is suppressed
    // and the byte counted down.
    uint16_t *loop_gate;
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

// One memory access of an instruction, as a traced run records it.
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

// One instruction of a traced run: the registers and port read toggle
// before it, its opcode and cycles, and its accesses in the trace's list.
struct cpu_trace_step {
    cpu_registers regs;
    uint8_t toggle;
    uint8_t opcode;
    uint32_t cycles;
    uint32_t first_access;
    uint32_t access_count;
};

struct cpu_trace {
    cpu_trace_step *steps;
    uint32_t step_capacity;  // at least one free step on entry
    uint32_t step_count;
    cpu_access *accesses;    // room for 8 per step
    uint32_t access_count;
    uint16_t head;           // the run also stops after an instruction landing here
    bool foreign;            // set when an instruction wrote the I/O page or read it other than at the speech port
};

// cpu_run_until with every instruction appended to the trace; it also
// stops on the trace's head, when the trace is full, and after a foreign
// access. Loop reports are off.
cpu_run_result cpu_run_traced(const cpu_run_limits *limits, cpu_trace *trace);
