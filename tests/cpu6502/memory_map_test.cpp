// The memory map: speech port alternation, the $C08A/$C08B bank switch and
// the second bank over $D000-$FFFF, and the plain RAM around them.

#include "machine.h"

namespace {

using MemoryMap = Machine;

// Only the top three bits come from the chip; the low five read as ones, so a status of 0x60
// becomes 0x7F. The read may change the chip it is given, so the caller passes a copy and later
// compares it with the real one.
uint8_t port_byte(tms5220_state *chip) { return static_cast<uint8_t>((tms5220_read(chip) & 0xFF) | 0x1F); }

TEST_F(MemoryMap, PortReadsAlternateAcrossTheWholeRange) {
    // Every address of $C0A0-$C0AF belongs to one alternation.
    const uint16_t addresses[] = {0xC0A0, 0xC0AF, 0xC0A7, 0xC0A3, 0xC0AF, 0xC0A0};
    for (uint16_t address : addresses) {
        // A toggle of 0 lets the read through to the chip, and 1 answers 0xFF. The fixture starts
        // at 1, so the six reads go 0xFF, chip, 0xFF, chip and so on, whichever address is used.
        bool passes_through = instance->memory.port_read_toggle == 0;
        // Copied before the access. On a 0xFF turn the copy stays untouched, so the comparison
        // then proves that the read left the chip alone.
        tms5220_state expected_chip = chip_copy();
        uint8_t expected = passes_through ? port_byte(&expected_chip) : 0xFF;
        EXPECT_EQ(mem_read(address), expected) << std::hex << address;
        EXPECT_TRUE(chip_equals(expected_chip)) << std::hex << address;
        EXPECT_EQ(instance->memory.port_read_toggle, passes_through ? 1 : 0);
    }
}

TEST_F(MemoryMap, PortWritesReachTheChipAndKeepTheAlternation) {
    // A marker in the RAM under the port, to show at the end that the writes did not fall through
    // to it.
    ram()[0xC0A5] = 0x5A;
    for (int32_t toggle : {0, 1}) {
        instance->memory.port_read_toggle = toggle;
        tms5220_state expected_chip = chip_copy();
        tms5220_write(&expected_chip, 0x60);
        mem_write(0xC0A5, 0x60);
        EXPECT_TRUE(chip_equals(expected_chip));
        EXPECT_EQ(instance->memory.port_read_toggle, toggle);
    }
    EXPECT_EQ(ram()[0xC0A5], 0x5A);
}

TEST_F(MemoryMap, SecondBankIsRomOverRam) {
    instance->memory.bank_flag = 0;
    // Index 0x0123 is $D123 less the bank's base $D000.
    instance->memory.second_bank[0x0123] = 0x99;
    mem_write(0xD123, 0x42);
    EXPECT_EQ(ram()[0xD123], 0x42);
    EXPECT_EQ(mem_read(0xD123), 0x99);
    EXPECT_EQ(instance->memory.second_bank[0x0123], 0x99);

    // Reading $C08B selects main RAM; writing $C08A brings the bank back.
    EXPECT_EQ(mem_read(0xC08B), 0);
    EXPECT_EQ(instance->memory.bank_flag, 1);
    EXPECT_EQ(mem_read(0xD123), 0x42);
    // The address alone makes the switch; the value written does not matter.
    mem_write(0xC08A, 0x77);
    EXPECT_EQ(instance->memory.bank_flag, 0);
    EXPECT_EQ(mem_read(0xD123), 0x99);
    mem_write(0xC08B, 0x77);
    EXPECT_EQ(instance->memory.bank_flag, 1);
    EXPECT_EQ(mem_read(0xC08A), 0);
    EXPECT_EQ(instance->memory.bank_flag, 0);
}

TEST_F(MemoryMap, BankEdges) {
    instance->memory.bank_flag = 0;
    instance->memory.second_bank[0] = 0x11;
    // $FFFF less $D000 is 0x2FFF, so the check below also holds the bank to 0x3000 bytes.
    instance->memory.second_bank[sizeof instance->memory.second_bank - 1] = 0x22;
    poke_all({{0xCFFF, 0x33}, {0xD000, 0x44}, {0xFFFF, 0x55}});
    EXPECT_EQ(mem_read(0xCFFF), 0x33);
    EXPECT_EQ(mem_read(0xD000), 0x11);
    EXPECT_EQ(mem_read(0xFFFF), 0x22);
    instance->memory.bank_flag = 1;
    EXPECT_EQ(mem_read(0xCFFF), 0x33);
    EXPECT_EQ(mem_read(0xD000), 0x44);
    EXPECT_EQ(mem_read(0xFFFF), 0x55);
}

TEST_F(MemoryMap, SwitchesStoreNothingAndReadZero) {
    // Stored straight into the array, because mem_write at these addresses only moves the switch.
    poke_all({{0xC08A, 0xAA}, {0xC08B, 0xBB}});
    mem_write(0xC08A, 0x12);
    mem_write(0xC08B, 0x34);
    EXPECT_EQ(ram()[0xC08A], 0xAA);
    EXPECT_EQ(ram()[0xC08B], 0xBB);
    EXPECT_EQ(mem_read(0xC08A), 0);
    EXPECT_EQ(mem_read(0xC08B), 0);
}

TEST_F(MemoryMap, NeighboursOfTheSwitchesAndPortArePlainRam) {
    const uint16_t addresses[] = {0x0000, 0xC000, 0xC080, 0xC089, 0xC08C, 0xC08F, 0xC09F, 0xC0B0, 0xC0FF, 0xC100};
    uint8_t value = 0x10;
    for (uint16_t address : addresses) {
        mem_write(address, value);
        EXPECT_EQ(ram()[address], value) << std::hex << address;
        EXPECT_EQ(mem_read(address), value) << std::hex << address;
        // The ten values run from 0x10 to 0xBB without repeating, so a value left by an earlier
        // address cannot pass for the right one.
        value = static_cast<uint8_t>(value + 0x13);
    }
    EXPECT_EQ(instance->memory.bank_flag, 1);
    EXPECT_EQ(instance->memory.port_read_toggle, 1);
}

}  // namespace
