// Address decoding of the emulated machine, inlined into the core's
// addressing modes and operations. Plain RAM below $C000 is decided here;
// the $C000-$FFFF range (soft switches, speech port, second bank) goes to
// the out-of-line routines in memory.cpp.
//
//     uint8_t opcode = mem_read_inline(cpu.pc);
//     mem_write_inline(0x0200, opcode);
#pragma once

#include <cstdint>

#include "cpu6502/memory.h"
#include "engine/instance.h"

// $C000-$FFFF: I/O page decoding and the bank switch over $D000-$FFFF.
[[gnu::cold]] uint8_t mem_read_upper(uint16_t address);
// $C000-$C0FF: soft switches and the speech port; the rest of the page is RAM.
[[gnu::cold]] void mem_write_io_page(uint16_t address, uint8_t value);

inline uint8_t mem_read_inline(uint16_t address) {
    if (address < 0xC000) [[likely]]
        return current_instance->memory.main_ram[address];
    return mem_read_upper(address);
}

inline void mem_write_inline(uint16_t address, uint8_t value) {
    if ((address & 0xFF00) != 0xC000) [[likely]] {
        current_instance->memory.main_ram[address] = value;
        return;
    }
    mem_write_io_page(address, value);
}
