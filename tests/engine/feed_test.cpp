#include <gtest/gtest.h>

#include "cpu6502/cpu.h"
#include "engine/feed.h"
#include "engine/instance.h"
#include "fixture.h"

using fixture::bytes;

namespace {

// Boots the logging stand-in, then puts routine in place of its output
// routine, so that the boot's own characters do not run it.
orvalo_instance *boot_with_routine(const bytes &routine, const std::string &tag) {
    const fixture::temp_file lp = fixture::write_file(tag + "_loader", fixture::loader());
    const fixture::temp_file tp = fixture::write_file(tag + "_obj", fixture::textalker());
    char message[256];
    orvalo_instance *o = orvalo_create(lp.c_str(), tp.c_str(), message, sizeof message);
    if (o) {
        for (size_t i = 0; i < routine.size(); ++i) o->memory.main_ram[0xB010 + i] = routine[i];
    }
    return o;
}

struct fresh {
    orvalo_instance *o = instance_new();
    fresh() {
        if (o) tms5220_reset(&o->chip, 9);
    }
    ~fresh() { instance_free(o); }
};

}  // namespace

TEST(Feed, CharactersArriveWithBitSevenSet) {
    orvalo_instance *o = boot_with_routine({0x68, 0xA0, 0x00, 0x91, 0x80, 0xE6, 0x80, 0x60}, "bit7");
    ASSERT_NE(o, nullptr);
    fixture::clear_received(o);
    feed_char(o, 'A');
    feed_char(o, 0xC2);
    feed_string(o, "");
    EXPECT_EQ(o->memory.main_ram[0x5000], 0xC1);
    EXPECT_EQ(o->memory.main_ram[0x5001], 0xC2);
    EXPECT_EQ(o->memory.main_ram[0x80], 0x02);
    orvalo_destroy(o);
}

TEST(Feed, NothingRunsAfterAFailureOrWithTheSentinelAsRoutine) {
    orvalo_instance *o = boot_with_routine({0x68, 0x60}, "nothing");
    ASSERT_NE(o, nullptr);
    uint32_t before = cpu_instructions;
    feed_char(o, 'x');
    EXPECT_EQ(cpu_instructions - before, 5u);  // PHA, LDA $C08B, JMP, PLA, RTS

    o->output_routine = 0x0201;
    before = cpu_instructions;
    feed_string(o, "abc");
    EXPECT_EQ(cpu_instructions, before);

    o->output_routine = 0xB000;
    o->emulation_failed = 1;
    feed_string(o, "abc");
    EXPECT_EQ(cpu_instructions, before);
    EXPECT_EQ(o->overrun_count, 0u);
    orvalo_destroy(o);
}

TEST(Feed, AWildJumpSetsTheFailureFlag) {
    orvalo_instance *o = boot_with_routine({0x68, 0x4C, 0x00, 0x03}, "wild");  // PLA; JMP $0300
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(orvalo_speak(o, "hi"), 0);
    feed_char(o, 'x');
    EXPECT_EQ(o->emulation_failed, 1);
    EXPECT_EQ(cpu.pc, 0x0300);
    EXPECT_EQ(orvalo_speak(o, "hi"), -1);
    orvalo_destroy(o);
}

// Routine that spends a known number of instructions: X, Y and counters at
// $10 and $11 drive four nested loops. With X=180, Y=96, $10=231 and $11=2
// the whole run, trampoline and RTS included, is 63,999,999 instructions; one
// NOP more makes it exactly the step limit.
TEST(Feed, ReturningOnTheLimitCountsAnOverrun) {
    const bytes loops = {
        0xCA, 0xD0, 0xFD,  // DEX; BNE loop
        0x88, 0xD0, 0xFA,  // DEY; BNE loop
        0xC6, 0x10, 0xD0, 0xF6,  // DEC $10; BNE loop
        0xC6, 0x11, 0xD0, 0xF2,  // DEC $11; BNE loop
        0x60,
    };
    struct row {
        bool extra_nop;
        uint32_t instructions;
        uint32_t overruns;
    } rows[] = {{false, 63999999u, 0}, {true, 64000000u, 1}};
    for (const row &r : rows) {
        bytes routine = {0x68};
        if (r.extra_nop) routine.push_back(0xEA);
        routine.insert(routine.end(), loops.begin(), loops.end());
        orvalo_instance *o = boot_with_routine(routine, r.extra_nop ? "limit_nop" : "limit");
        ASSERT_NE(o, nullptr);
        o->memory.main_ram[0x10] = 231;
        o->memory.main_ram[0x11] = 2;
        cpu.x = 180;
        cpu.y = 96;
        const uint32_t overruns = o->overrun_count;
        const uint32_t before = cpu_instructions;
        feed_char(o, 'x');
        EXPECT_EQ(cpu_instructions - before, r.instructions);
        EXPECT_EQ(o->overrun_count - overruns, r.overruns);
        EXPECT_EQ(cpu.pc, 0x0201);
        orvalo_destroy(o);
    }
}

TEST(TimeBase, CarriesTheFractionOfASample) {
    fresh f;
    ASSERT_NE(f.o, nullptr);
    advance_cycles(f.o, 127);
    EXPECT_EQ(f.o->sample_count, 0u);
    advance_cycles(f.o, 127);
    EXPECT_EQ(f.o->sample_count, 1u);
    EXPECT_NEAR(f.o->cycle_accumulator, 126.4395, 1e-9);
    EXPECT_EQ(f.o->samples[0], -1) << "an idle chip outputs -1";
    EXPECT_EQ(f.o->talk_flags[0], 0);
}

TEST(TimeBase, MakesEightThousandSamplesPerProcessorSecond) {
    fresh f;
    ASSERT_NE(f.o, nullptr);
    for (int i = 0; i < 10000; ++i) advance_cycles(f.o, 1020);
    advance_cycles(f.o, 4840);
    // The fraction is carried, so ten processor seconds give 80,000 samples
    // give or take the rounding of the last one.
    EXPECT_NEAR(static_cast<double>(f.o->sample_count), 80000.0, 1.0);
}

TEST(TimeBase, StoreStartsAt65536SamplesAndDoubles) {
    fresh f;
    ASSERT_NE(f.o, nullptr);
    advance_cycles(f.o, 128);
    EXPECT_EQ(f.o->sample_cap, 65536u);
    while (f.o->sample_count < 65536) advance_cycles(f.o, 128);
    EXPECT_EQ(f.o->sample_cap, 65536u);
    while (f.o->sample_count < 65537) advance_cycles(f.o, 128);
    EXPECT_EQ(f.o->sample_cap, 131072u);

    f.o->emulation_failed = 1;
    const uint64_t count = f.o->sample_count;
    advance_cycles(f.o, 256);
    EXPECT_EQ(f.o->sample_count, count + 2) << "the time base still runs after a failure";
}
