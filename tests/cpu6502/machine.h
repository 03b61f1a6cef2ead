// Fixture for the 6502 machine tests: a fresh instance whose whole address
// space is RAM (bank_flag = 1), a reset chip behind the port and a reset core.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "cpu6502/cpu.h"
#include "cpu6502/memory.h"
#include "engine/instance.h"
#include "tms5220/tms5220.h"

struct poke {
    uint16_t address;
    uint8_t value;
};

class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        instance = instance_new();
        ASSERT_NE(instance, nullptr) << "another instance is still alive";
        instance->memory.bank_flag = 1;
        instance->memory.port_read_toggle = 1;
        tms5220_reset(&instance->chip, 9);
        cpu_reset();
        cpu.status = cpu_flag_u;
        cpu_hook = nullptr;
        cpu_hook_enabled = false;
    }
    void TearDown() override { instance_free(instance); }

    uint8_t *ram() { return instance->memory.main_ram; }

    void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) ram()[at++] = b;
    }

    void poke_all(std::initializer_list<poke> pokes) {
        for (const poke &p : pokes) ram()[p.address] = p.value;
    }

    // A byte-for-byte copy of the chip, to predict what a port access does to it.
    tms5220_state chip_copy() const {
        tms5220_state copy;
        std::memcpy(&copy, &instance->chip, sizeof copy);
        return copy;
    }

    bool chip_equals(const tms5220_state &other) const {
        return std::memcmp(&instance->chip, &other, sizeof other) == 0;
    }

    // Cycles spent by one cpu_step.
    uint32_t step() {
        uint32_t before = cpu_cycles;
        cpu_step(0);
        return cpu_cycles - before;
    }

    orvalo_instance *instance = nullptr;
};

inline std::string shared_dir() { return std::string(ORVALO_SOURCE_DIR) + "/../shared"; }
