// The core around the instructions: reset, interrupt entry, the trace line,
// the cycle counter and its wrap, cpu_run's budget and hook, and random
// instruction streams.

#include <cstdio>
#include <string>

#include "machine.h"

namespace {

using Core = Machine;

TEST_F(Core, ResetKeepsStatusBitsButSetsBit5) {
    cpu = {0x1234, 0x10, 1, 2, 3, cpu_flag_i | cpu_flag_d};
    uint32_t cycles = cpu_cycles, instructions = cpu_instructions;
    cpu_reset();
    EXPECT_EQ(cpu.pc, 0x0000);
    EXPECT_EQ(cpu.sp, 0xFD);
    EXPECT_EQ(cpu.a, 0);
    EXPECT_EQ(cpu.x, 0);
    EXPECT_EQ(cpu.y, 0);
    EXPECT_EQ(cpu.status, cpu_flag_i | cpu_flag_d | cpu_flag_u);
    EXPECT_EQ(cpu_cycles, cycles);
    EXPECT_EQ(cpu_instructions, instructions);
}

TEST_F(Core, InterruptEntriesReadVectorsThroughTheBankSwitch) {
    struct {
        void (*enter)();
        uint16_t vector;
    } entries[] = {{cpu_nmi, 0xFFFA}, {cpu_irq, 0xFFFE}};
    for (auto e : entries) {
        for (int32_t bank : {0, 1}) {
            instance->memory.bank_flag = bank;
            poke_all({{e.vector, 0x00}, {static_cast<uint16_t>(e.vector + 1), 0x40}});
            instance->memory.second_bank[e.vector - 0xD000] = 0x00;
            instance->memory.second_bank[e.vector + 1 - 0xD000] = 0x50;
            cpu = {0x1234, 0xFD, 0, 0, 0, 0xCB};  // B clear, D set
            uint32_t cycles = cpu_cycles;
            e.enter();
            EXPECT_EQ(cpu.pc, bank ? 0x4000 : 0x5000);
            EXPECT_EQ(cpu.sp, 0xFA);
            EXPECT_EQ(ram()[0x01FD], 0x12);
            EXPECT_EQ(ram()[0x01FC], 0x34);
            EXPECT_EQ(ram()[0x01FB], 0xCB);  // pushed as it was
            EXPECT_EQ(cpu.status, 0xCF);     // I set, D kept
            EXPECT_EQ(cpu_cycles, cycles);
        }
    }
}

TEST_F(Core, BrkVectorFollowsTheBankSwitch) {
    instance->memory.bank_flag = 0;
    instance->memory.second_bank[0xFFFE - 0xD000] = 0x00;
    instance->memory.second_bank[0xFFFF - 0xD000] = 0x60;
    poke_all({{0xFFFE, 0x00}, {0xFFFF, 0x40}});
    cpu.pc = 0x0300;
    cpu_step(0);
    EXPECT_EQ(cpu.pc, 0x6000);
}

TEST_F(Core, TraceLinePrintsRegistersAfterTheInstruction) {
    load(0x0300, {0xA9, 0xAB, 0xA2, 0x0C, 0xEA});  // LDA #$AB; LDX #$0C; NOP
    cpu = {0x0300, 0xFD, 0, 0, 0xE0, 0x00};
    testing::internal::CaptureStdout();
    cpu_step(1);
    cpu_step(1);
    cpu_step(0);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "pc 0302 sp fd a ab x 00 y e0 status a0\n"
              "pc 0304 sp fd a ab x 0c y e0 status 20\n");
}

TEST_F(Core, CycleCounterWraps) {
    load(0x0300, {0xEA, 0xEA});
    cpu.pc = 0x0300;
    cpu_cycles = 0xFFFFFFFFu;
    cpu_step(0);
    EXPECT_EQ(cpu_cycles, 1u);
    EXPECT_EQ(cpu_cycle_goal, 1u);
    cpu_cycles = 0xFFFFFFFEu;
    uint32_t before = cpu_cycles;
    cpu_step(0);
    EXPECT_EQ(static_cast<uint32_t>(cpu_cycles - before), 2u);
}

TEST_F(Core, RunCarriesTheOvershootIntoTheNextBudget) {
    for (uint16_t a = 0x0300; a < 0x0400; a++) ram()[a] = 0xEA;  // NOPs, 2 cycles each
    cpu.pc = 0x0300;
    cpu_step(0);  // the goal starts at the count
    uint32_t start = cpu_cycles, instructions = cpu_instructions;
    cpu_run(3);  // two NOPs: one cycle over
    EXPECT_EQ(cpu_cycles - start, 4u);
    cpu_run(3);  // goal start + 6: one NOP
    EXPECT_EQ(cpu_cycles - start, 6u);
    EXPECT_EQ(cpu_instructions - instructions, 3u);
    cpu_run(0);
    EXPECT_EQ(cpu_cycles - start, 6u);
}

TEST_F(Core, RunSpansTheCounterWrap) {
    for (uint16_t a = 0x0300; a < 0x0400; a++) ram()[a] = 0xEA;
    cpu.pc = 0x0300;
    cpu_cycles = 0xFFFFFFF0u;
    cpu_step(0);
    uint32_t start = cpu_cycles;
    cpu_run(40);
    EXPECT_EQ(static_cast<uint32_t>(cpu_cycles - start), 40u);
    EXPECT_LT(cpu_cycles, 0x100u);
}

int hook_calls;
void count_hook() { hook_calls++; }

TEST_F(Core, HookRunsAfterEachInstructionOnlyWhenEnabled) {
    for (uint16_t a = 0x0300; a < 0x0400; a++) ram()[a] = 0xEA;
    cpu.pc = 0x0300;
    cpu_step(0);
    hook_calls = 0;
    cpu_hook = count_hook;
    cpu_run(10);
    EXPECT_EQ(hook_calls, 0);
    cpu_hook_enabled = true;
    cpu_run(10);
    EXPECT_EQ(hook_calls, 5);
    cpu_step(0);
    EXPECT_EQ(hook_calls, 5);
    cpu_hook = nullptr;  // enabled without a hook: nothing to call
    cpu_run(10);
    EXPECT_EQ(hook_calls, 5);
}

// Random bytes everywhere, both banks and the port included: every
// instruction decodes, costs between 2 and 9 cycles (8 for the slowest
// read-modify-write plus the decimal cycle) and stays inside the map, which
// the sanitizer build checks.
TEST_F(Core, RandomInstructionStreamsStayInsideTheMachine) {
    uint32_t seed = 0x1234567u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int round = 0; round < 8; round++) {
        for (uint8_t &b : instance->memory.main_ram) b = static_cast<uint8_t>(next());
        for (uint8_t &b : instance->memory.second_bank) b = static_cast<uint8_t>(next());
        instance->memory.bank_flag = round & 1;
        uint32_t r = next();
        cpu = {static_cast<uint16_t>(r), static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 24),
               static_cast<uint8_t>(next()), static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
        for (int i = 0; i < 20000; i++) {
            uint32_t instructions = cpu_instructions;
            uint32_t cost = step();
            ASSERT_GE(cost, 2u);
            ASSERT_LE(cost, 9u);
            ASSERT_EQ(cpu_instructions - instructions, 1u);
            ASSERT_TRUE(instance->memory.bank_flag == 0 || instance->memory.bank_flag == 1);
        }
    }
}

}  // namespace
