// The idle fast-forward and the batched time base against the plain path:
// hand-written 6502 wait loops run as Textalker's output routine, once on
// the plain path and once with every fast path on, from the same state,
// must end in the same registers, cycle and instruction counts, RAM, port
// toggle, chip state, samples, talk flags, accumulator and overrun count.
// Loops that only wait must be skipped; loops with side effects must not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cpu6502/cpu.h"
#include "cpu6502/run.h"
#include "engine/feed.h"
#include "engine/idle.h"
#include "engine/instance.h"
#include "tms5220/tms5220.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint16_t code_at = 0x0800;

// How the chip stands when the routine starts.
enum class chip_start {
    quiet,     // reset, not talking
    speaking,  // speak external, the FIFO filled with silent frames
};

struct outcome {
    cpu_registers regs{};
    uint32_t cycles = 0;
    uint32_t instructions = 0;
    std::vector<uint8_t> ram;
    int32_t toggle = 0;
    int32_t bank = 0;
    std::vector<uint8_t> chip;
    std::vector<int16_t> samples;
    std::vector<uint8_t> talk;
    double accumulator = 0;
    uint32_t overruns = 0;
    int failed = 0;
    uint64_t skipped = 0;
    bool made = false;
};

struct machine_setup {
    bytes code;
    chip_start chip;
    uint8_t character;
    uint32_t seed;  // nonzero: RAM filled with random bytes first
};

void fill_random(uint8_t *ram, uint32_t seed) {
    for (uint32_t i = 0; i < 65536; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        ram[i] = static_cast<uint8_t>(seed >> 11);
    }
}

outcome run_routine(const machine_setup &m, bool plain) {
    outcome r;
    orvalo_instance *o = instance_new();
    if (!o) return r;
    tms5220_reset(&o->chip, 9);
    o->memory.bank_flag = 1;
    o->memory.port_read_toggle = 1;
    o->sample_limit = default_sample_limit;
    o->cycle_accumulator = 12.5;
    if (m.seed) {
        fill_random(o->memory.main_ram, m.seed);
        // Pointers in page zero stay out of the code and the I/O page.
        for (uint32_t i = 0; i < 256; ++i)
            o->memory.main_ram[i] = static_cast<uint8_t>(0x20 + (o->memory.main_ram[i] & 0x5F));
    }
    std::memcpy(o->memory.main_ram + code_at, m.code.data(), m.code.size());
    if (m.chip == chip_start::speaking) {
        tms5220_write(&o->chip, 0x60);
        for (int i = 0; i < 16; ++i) tms5220_write(&o->chip, 0x00);
    }
    o->output_routine = code_at;
    cpu_reset();
    cpu.status = cpu_flag_u;
    cpu_cycles = 0xFFFFF000u;  // across the counter's wrap
    cpu_instructions = 0;
    cpu_loop_target = 0;
    feed_set_plain(plain);
    const uint64_t skipped_before = idle_skipped_instructions;
    feed_char(o, m.character);
    feed_set_plain(false);
    r.regs = cpu;
    r.cycles = cpu_cycles;
    r.instructions = cpu_instructions;
    r.ram.assign(o->memory.main_ram, o->memory.main_ram + 65536);
    r.toggle = o->memory.port_read_toggle;
    r.bank = o->memory.bank_flag;
    const auto *chip = reinterpret_cast<const uint8_t *>(&o->chip);
    r.chip.assign(chip, chip + sizeof o->chip);
    r.samples.assign(o->samples, o->samples + o->sample_count);
    r.talk.assign(o->talk_flags, o->talk_flags + o->sample_count);
    r.accumulator = o->cycle_accumulator;
    r.overruns = o->overrun_count;
    r.failed = o->emulation_failed;
    r.skipped = idle_skipped_instructions - skipped_before;
    r.made = true;
    instance_free(o);
    // Leave a clean processor to whatever runs next in this process.
    cpu_reset();
    cpu.status = cpu_flag_u;
    return r;
}

// Runs both paths and compares; returns the fast run.
outcome compare_paths(const machine_setup &m, const std::string &name) {
    const outcome plain = run_routine(m, true);
    const outcome fast = run_routine(m, false);
    EXPECT_TRUE(plain.made && fast.made) << name;
    EXPECT_EQ(plain.skipped, 0u) << name;
    EXPECT_EQ(fast.regs.pc, plain.regs.pc) << name;
    EXPECT_EQ(fast.regs.a, plain.regs.a) << name;
    EXPECT_EQ(fast.regs.x, plain.regs.x) << name;
    EXPECT_EQ(fast.regs.y, plain.regs.y) << name;
    EXPECT_EQ(fast.regs.sp, plain.regs.sp) << name;
    EXPECT_EQ(fast.regs.status, plain.regs.status) << name;
    EXPECT_EQ(fast.cycles, plain.cycles) << name;
    EXPECT_EQ(fast.instructions, plain.instructions) << name;
    EXPECT_TRUE(fast.ram == plain.ram) << name;
    EXPECT_EQ(fast.toggle, plain.toggle) << name;
    EXPECT_EQ(fast.bank, plain.bank) << name;
    EXPECT_TRUE(fast.chip == plain.chip) << name;
    EXPECT_EQ(fast.samples.size(), plain.samples.size()) << name;
    EXPECT_TRUE(fast.samples == plain.samples) << name;
    EXPECT_TRUE(fast.talk == plain.talk) << name;
    EXPECT_EQ(fast.accumulator, plain.accumulator) << name;
    EXPECT_EQ(fast.overruns, plain.overruns) << name;
    EXPECT_EQ(fast.failed, plain.failed) << name;
    return fast;
}

struct loop_case {
    const char *name;
    chip_start chip;
    bytes code;  // at $0800
};

// Waits that only wait. Each ends in RTS; the chip's status ends the polls.
const loop_case idle_loops[] = {
    {"bit_poll_bmi_until_talk_ends", chip_start::speaking,
     {0x2C, 0xA0, 0xC0, 0x30, 0xFB, 0x60}},  // L: BIT $C0A0; BMI L; RTS
    {"lda_and_poll_bpl_with_jsr_delay_chain", chip_start::speaking,
     {0xAD, 0xA0, 0xC0,  // L: LDA $C0A0
      0x2D, 0xA0, 0xC0,  //    AND $C0A0
      0x10, 0x06,        //    BPL done
      0x20, 0x11, 0x08,  //    JSR d1
      0x4C, 0x00, 0x08,  //    JMP L
      0x60,              // done: RTS
      0x00, 0x00,
      0x20, 0x14, 0x08,  // d1: JSR d2
      0x20, 0x17, 0x08,  // d2: JSR d3
      0x60}},            // d3: RTS
    {"bit_pair_bvc_until_buffer_low", chip_start::speaking,
     {0x2C, 0xA0, 0xC0, 0x2C, 0xA0, 0xC0, 0x50, 0xF8, 0x60}},  // L: BIT; BIT; BVC L; RTS
    {"lda_and_mask_beq_until_buffer_low", chip_start::speaking,
     {0xAD, 0xA0, 0xC0, 0x2D, 0xA0, 0xC0, 0x29, 0x40, 0xF0, 0xF6, 0x60}},  // LDA; AND; AND #$40; BEQ L
    {"lda_and_bne_until_quiet_with_stack_and_zero_page", chip_start::speaking,
     {0xA9, 0x05, 0x85, 0x10,  // L: LDA #5; STA $10
      0x48, 0x68,              //    PHA; PLA
      0xAD, 0xA0, 0xC0,        //    LDA $C0A0
      0x2D, 0xA0, 0xC0,        //    AND $C0A0
      0x29, 0x80,              //    AND #$80
      0xD0, 0xF0,              //    BNE L
      0x60}},
    {"bvs_exit_jmp_back_until_buffer_low", chip_start::speaking,
     {0x2C, 0xA0, 0xC0, 0x2C, 0xA0, 0xC0, 0x70, 0x03, 0x4C, 0x00, 0x08, 0x60}},  // L: BIT; BIT; BVS out; JMP L
    {"dex_bne_from_zero", chip_start::quiet, {0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x60}},
    {"dey_bne", chip_start::speaking, {0xA0, 0xC8, 0x88, 0xD0, 0xFD, 0x60}},
    {"inx_bne_counts_up", chip_start::quiet, {0xA2, 0x03, 0xE8, 0xD0, 0xFD, 0x60}},
    {"dec_zero_page_bne", chip_start::speaking,
     {0xA9, 0x00, 0x85, 0x10, 0xC6, 0x10, 0xD0, 0xFC, 0x60}},  // LDA #0; STA $10; L: DEC $10; BNE L
    {"dec_absolute_bne_across_a_page", chip_start::quiet,
     {0xA9, 0x90, 0x8D, 0x00, 0x20, 0x4C, 0xFA, 0x08}},  // jumps to $08FA: L: DEC $2000; BNE L; RTS
    {"nested_countdowns", chip_start::speaking,
     {0xA0, 0x14,        // LDY #20
      0xA2, 0x00,        // O: LDX #0
      0xCA, 0xD0, 0xFD,  // I: DEX; BNE I
      0x88, 0xD0, 0xF8,  //    DEY; BNE O
      0x60}},
    {"countdown_around_a_jsr_delay_with_nops", chip_start::speaking,
     {0xA2, 0x40,        // LDX #64
      0x20, 0x0C, 0x08,  // L: JSR d
      0xEA, 0x48, 0x68,  //    NOP; PHA; PLA
      0xCA, 0xD0, 0xF7,  //    DEX; BNE L
      0x60,              //    RTS
      0x20, 0x0F, 0x08,  // d: JSR d2
      0x60}},            // d2: RTS
    {"jmp_to_itself_until_the_step_limit", chip_start::speaking, {0x4C, 0x00, 0x08}},
};

// Loops with effects beyond waiting: they must run instruction by
// instruction (and still agree with the plain path).
const loop_case busy_loops[] = {
    {"poll_that_increments_memory", chip_start::speaking,
     {0xE6, 0x10, 0xAD, 0xA0, 0xC0, 0x2D, 0xA0, 0xC0, 0x30, 0xF6, 0x60}},  // L: INC $10; LDA; AND; BMI L
    {"poll_that_grows_the_stack", chip_start::speaking,
     {0x48, 0xAD, 0xA0, 0xC0, 0x2D, 0xA0, 0xC0, 0x30, 0xF7, 0x60}},  // L: PHA; LDA; AND; BMI L
    {"self_modifying_countdown", chip_start::quiet,
     {0xEE, 0x04, 0x08, 0xA9, 0x01, 0xD0, 0xF9, 0x60}},  // L: INC $0804; LDA #imm; BNE L
    {"poll_that_writes_the_bank_switch", chip_start::speaking,
     {0x8D, 0x8B, 0xC0, 0xAD, 0xA0, 0xC0, 0x2D, 0xA0, 0xC0, 0x30, 0xF5, 0x60}},  // STA $C08B; ...
    {"poll_that_reads_the_bank_switch", chip_start::speaking,
     {0xAD, 0x8B, 0xC0, 0xAD, 0xA0, 0xC0, 0x2D, 0xA0, 0xC0, 0x30, 0xF5, 0x60}},  // LDA $C08B; ...
    {"countdown_that_reads_its_counter", chip_start::quiet,
     {0xA2, 0x00, 0xBD, 0x00, 0x20, 0xCA, 0xD0, 0xFA, 0x60}},  // LDX #0; L: LDA $2000,X; DEX; BNE L
    {"countdown_that_adds_each_pass", chip_start::quiet,
     {0xA2, 0x00, 0x69, 0x01, 0xCA, 0xD0, 0xFB, 0x60}},  // LDX #0; L: ADC #1; DEX; BNE L
    {"countdown_that_writes_the_speech_port", chip_start::quiet,
     {0xA2, 0x10, 0x8D, 0xA0, 0xC0, 0xCA, 0xD0, 0xFA, 0x60}},  // L: STA $C0A0; DEX; BNE L
};

TEST(IdleFastForward, WaitLoopsAreSkippedExactly) {
    for (const loop_case &c : idle_loops) {
        bytes code = c.code;
        if (std::string(c.name) == "dec_absolute_bne_across_a_page") {
            code.resize(0xFA, 0xEA);
            code.insert(code.end(), {0xCE, 0x00, 0x20, 0xD0, 0xFB, 0x60});
        }
        const outcome fast = compare_paths({code, c.chip, 'A', 0}, c.name);
        EXPECT_GT(fast.skipped, fast.instructions / 2) << c.name << " was not skipped";
    }
}

TEST(IdleFastForward, LoopsWithSideEffectsRunInFull) {
    for (const loop_case &c : busy_loops) {
        const outcome fast = compare_paths({c.code, c.chip, 'A', 0}, c.name);
        EXPECT_EQ(fast.skipped, 0u) << c.name << " was skipped";
        EXPECT_GT(fast.instructions, 20u) << c.name << " did not loop";
    }
}

// Bytes an instruction takes, for the opcodes the random streams use.
uint32_t instruction_length(uint8_t op) {
    const uint8_t column = op & 0x1F;
    switch (column) {
    case 0x00: return 2;  // the immediate loads and compares; the rest are left out
    case 0x02: return (op == 0x82 || op == 0xA2 || op == 0xC2 || op == 0xE2) ? 2 : 1;
    case 0x08: case 0x0A: case 0x12: case 0x18: case 0x1A: return 1;
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x19: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F:
        return 3;
    default: return 2;
    }
}

// Control transfers, and writes through pointers or indexed absolute
// addresses, which could land in the code and turn it into a loop.
bool left_out(uint8_t op) {
    switch (op) {
    case 0x00: case 0x20: case 0x40: case 0x60: case 0x4C: case 0x6C:
    case 0x81: case 0x83: case 0x91: case 0x99: case 0x9D:
    case 0x1E: case 0x3E: case 0x5E: case 0x7E: case 0xDE: case 0xFE: return true;
    default: break;
    }
    const uint8_t column = op & 0x1F, row = op & 0xE0;
    if ((column == 0x03 || column == 0x13 || column == 0x1B || column == 0x1F) && row != 0x80 && row != 0xA0)
        return true;
    return column == 0x10;  // branches
}

// Straight-line random instructions over random RAM, then the return to
// the caller with a repaired stack, entered with the chip talking or not.
// Port reads and writes, bank switching and every addressing mode turn up;
// the batched time base must leave everything as the plain path does.
TEST(BatchedTimeBase, RandomInstructionStreamsAgreeWithThePlainPath) {
    uint64_t instructions = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        uint32_t state = seed * 2654435761u;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<uint8_t>(state >> 9);
        };
        bytes code;
        while (code.size() < 6000) {
            uint8_t op = next();
            if (left_out(op)) continue;
            code.push_back(op);
            for (uint32_t i = 1; i < instruction_length(op); ++i) {
                uint8_t operand = next();
                // Keep absolute writes out of the code at $0800-$1FFF.
                if (i == 2 && operand >= 0x08 && operand < 0x20) operand = static_cast<uint8_t>(operand + 0x20);
                code.push_back(operand);
            }
        }
        code.insert(code.end(), {0xA9, 0x00, 0x8D, 0xFC, 0x01, 0xA9, 0x02, 0x8D, 0xFD, 0x01, 0xA2, 0xFB, 0x9A, 0x60});
        const machine_setup m{code, seed % 2 ? chip_start::speaking : chip_start::quiet, 'A', seed};
        const outcome fast = compare_paths(m, "seed " + std::to_string(seed));
        instructions += fast.instructions;
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_GT(instructions, 1000000u);
}

}  // namespace
