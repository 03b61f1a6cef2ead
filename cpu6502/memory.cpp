/*
 * Decodes the accesses that the inline fast path hands over: reads from $C000 up and writes to
 * $C000-$C0FF. The speech port is tested first, then the two soft switches, and what remains is
 * memory. A read of a soft switch moves the bank flag just as a write does.
 */
#include "cpu6502/memory.h"

#include "cpu6502/memory_map.h"
#include "engine/instance.h"
#include "tms5220/tms5220.h"

namespace {

bool is_speech_port(uint16_t address) { return (address & 0xFFF0) == 0xC0A0; }

}  // namespace

uint8_t mem_read_upper(uint16_t address) {
    memory &m = current_instance->memory;
    if (is_speech_port(address)) {
        // Port reads alternate: every other one yields $FF without asking
        // the chip, whichever of the sixteen addresses is used.
        if (m.port_read_toggle != 0) {
            m.port_read_toggle = 0;
            return 0xFF;
        }
        m.port_read_toggle = 1;
        return speech_port_byte(tms5220_read(&current_instance->chip));
    }
    if (address == 0xC08B) {
        m.bank_flag = 1;
        return 0;
    }
    if (address == 0xC08A) {
        m.bank_flag = 0;
        return 0;
    }
    if (address < 0xD000) return m.main_ram[address];
    // The flag steers reads alone; writes to $D000-$FFFF go to main_ram through mem_write_inline.
    // $FFFF maps to index 12287, the last byte of second_bank.
    return m.bank_flag == 1 ? m.main_ram[address] : m.second_bank[address - 0xD000];
}

void mem_write_io_page(uint16_t address, uint8_t value) {
    memory &m = current_instance->memory;
    if (is_speech_port(address)) {
        tms5220_write(&current_instance->chip, value);
        return;
    }
    if (address == 0xC08B) {
        m.bank_flag = 1;
        return;
    }
    if (address == 0xC08A) {
        m.bank_flag = 0;
        return;
    }
    m.main_ram[address] = value;
}

uint8_t mem_read(uint16_t address) { return mem_read_inline(address); }

void mem_write(uint16_t address, uint8_t value) { mem_write_inline(address, value); }
