// The emulated machine's address space: 64 KiB of RAM, a second bank over
// $D000-$FFFF selected by the soft switches $C08A/$C08B, and the speech port
// at $C0A0-$C0AF. mem_read and mem_write act on current_instance.
#pragma once

#include <cstdint>

struct memory {
    uint8_t main_ram[65536];
    uint8_t second_bank[12288];
    int32_t bank_flag;
    int32_t port_read_toggle;
};

uint8_t mem_read(uint16_t address);
// The byte a port read gives for a chip reply: the low five bits float high.
inline uint8_t speech_port_byte(int32_t reply) { return static_cast<uint8_t>((reply & 0xFF) | 0x1F); }
void mem_write(uint16_t address, uint8_t value);
