/*
 * Checks the settings of a bare instance record through the public setters and getters, with no
 * speech program loaded and nothing spoken. Each test takes its own record, changes it, and then
 * looks both at what the getters return and at the record's fields. The flag settings_dirty runs
 * through most of the tests: settings that Textalker must be told about raise it, while refused
 * values and settings of the engine itself leave it alone. A new record starts with the flag
 * raised, so tests that watch for a change clear it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/instance.h"

namespace {

struct fresh {
    orvalo_instance *o = instance_new();
    ~fresh() { instance_free(o); }
};

}  // namespace

TEST(Settings, DefaultsOfANewRecord) {
    fresh f;
    ASSERT_NE(f.o, nullptr);
    EXPECT_EQ(orvalo_get_rate(f.o), 8000u);
    EXPECT_EQ(orvalo_get_clock(f.o), 1.0);
    EXPECT_EQ(orvalo_get_speed(f.o), 1.0);
    EXPECT_EQ(orvalo_get_frame_rate(f.o), 0u);
    EXPECT_EQ(orvalo_get_pitch(f.o), 24u);
    EXPECT_EQ(orvalo_get_volume(f.o), 12u);
    EXPECT_EQ(orvalo_get_word_delay(f.o), 0u);
    EXPECT_EQ(orvalo_get_repeat_filter(f.o), 99u);
    EXPECT_EQ(orvalo_get_lw_mode(f.o), 0u);
    EXPECT_EQ(orvalo_get_nsa_mode(f.o), 1u);
    EXPECT_EQ(orvalo_get_chunk(f.o), 80u);
    EXPECT_EQ(orvalo_get_raw(f.o), 0u);
    EXPECT_EQ(orvalo_get_split_at_marks(f.o), 0u);
    EXPECT_EQ(orvalo_get_compressed(f.o), 0u);
    // Raised from the start, so that the first utterance carries the settings prologue.
    EXPECT_EQ(f.o->settings_dirty, 1);
    EXPECT_EQ(orvalo_api_version(), 6);
}

TEST(Settings, IntegerSettersAcceptTheirRangeAndRefuseBeyond) {
    using setter = int (*)(orvalo_instance *, uint32_t);
    using getter = uint32_t (*)(const orvalo_instance *);
    // max is the largest value accepted; zero is accepted in each row as well. marks_dirty is true
    // for the settings that are sent to Textalker and false for those the engine applies itself.
    struct row {
        const char *name;
        setter set;
        getter get;
        uint32_t max;
        bool marks_dirty;
    } rows[] = {
        {"pitch", orvalo_set_pitch, orvalo_get_pitch, 63, true},
        {"fp_mode", orvalo_set_fp_mode, orvalo_get_fp_mode, 1, true},
        {"lw_mode", orvalo_set_lw_mode, orvalo_get_lw_mode, 1, true},
        {"nsa_mode", orvalo_set_nsa_mode, orvalo_get_nsa_mode, 2, true},
        {"volume", orvalo_set_volume, orvalo_get_volume, 15, true},
        {"word_delay", orvalo_set_word_delay, orvalo_get_word_delay, 15, true},
        {"repeat_filter", orvalo_set_repeat_filter, orvalo_get_repeat_filter, 99, true},
        {"chunk", orvalo_set_chunk, orvalo_get_chunk, 255, false},
        {"split_at_marks", orvalo_set_split_at_marks, orvalo_get_split_at_marks, 1, false},
        {"raw", orvalo_set_raw, orvalo_get_raw, 1, false},
        {"frame_rate", orvalo_set_frame_rate, orvalo_get_frame_rate, 3, false},
    };
    for (const row &r : rows) {
        fresh f;
        f.o->settings_dirty = 0;
        const uint32_t before = r.get(f.o);
        EXPECT_EQ(r.set(f.o, r.max + 1), -1) << r.name;
        // The range must be checked on the full 32 bits: a chunk of 256 cut down to a byte first
        // would pass as 0, and this value would pass as 255.
        EXPECT_EQ(r.set(f.o, 0xFFFFFFFFu), -1) << r.name;
        EXPECT_EQ(r.get(f.o), before) << r.name;
        // Checked before the first accepted value, which may raise the flag rightly.
        EXPECT_EQ(f.o->settings_dirty, 0) << r.name << ": a refused value must not mark the settings dirty";
        EXPECT_EQ(r.set(f.o, r.max), 0) << r.name;
        EXPECT_EQ(r.get(f.o), r.max) << r.name;
        EXPECT_EQ(r.set(f.o, 0), 0) << r.name;
        EXPECT_EQ(r.get(f.o), 0u) << r.name;
        EXPECT_EQ(f.o->settings_dirty, r.marks_dirty ? 1 : 0) << r.name;
    }
}

TEST(Settings, RateAcceptsZeroAsNativeAndItsRange) {
    fresh f;
    // The rows build on each other: 16000 comes first so that 0 visibly brings back 8000, and a
    // refused rate must leave the stored value of the row before.
    const struct {
        uint32_t value;
        int result;
        uint32_t stored;
    } rows[] = {{16000, 0, 16000}, {0, 0, 8000}, {4000, 0, 4000}, {3999, -1, 4000},
                {192000, 0, 192000}, {192001, -1, 192000}, {100, -1, 192000}};
    for (const auto &r : rows) {
        EXPECT_EQ(orvalo_set_rate(f.o, r.value), r.result) << r.value;
        EXPECT_EQ(orvalo_get_rate(f.o), r.stored) << r.value;
    }
    EXPECT_EQ(f.o->settings_dirty, 1);
}

TEST(Settings, MultipliersAcceptExactBoundsAndRefuseTheNearestOutsideAndNaN) {
    using setter = int (*)(orvalo_instance *, double);
    using getter = double (*)(const orvalo_instance *);
    const struct {
        setter set;
        getter get;
    } pairs[] = {{orvalo_set_clock, orvalo_get_clock}, {orvalo_set_speed, orvalo_get_speed}};
    for (const auto &p : pairs) {
        fresh f;
        f.o->settings_dirty = 0;
        EXPECT_EQ(p.set(f.o, 0.25), 0);
        EXPECT_EQ(p.get(f.o), 0.25);
        EXPECT_EQ(p.set(f.o, 4.0), 0);
        EXPECT_EQ(p.get(f.o), 4.0);
        // 0.25 and 4.0 are exact in binary, so nextafter gives the very next double outside the
        // range.
        EXPECT_EQ(p.set(f.o, std::nextafter(0.25, 0.0)), -1);
        EXPECT_EQ(p.set(f.o, std::nextafter(4.0, 5.0)), -1);
        // Each ordered comparison with NaN is false, so a check that merely looks for values too
        // small or too large would let it through.
        EXPECT_EQ(p.set(f.o, std::numeric_limits<double>::quiet_NaN()), -1);
        EXPECT_EQ(p.set(f.o, std::numeric_limits<double>::infinity()), -1);
        EXPECT_EQ(p.get(f.o), 4.0);
        EXPECT_EQ(f.o->settings_dirty, 0);
    }
}

TEST(Settings, SpeedAndFrameRateReachTheChip) {
    fresh f;
    ASSERT_EQ(orvalo_set_speed(f.o, 1.5), 0);
    EXPECT_EQ(f.o->chip.step_rate, 1.5);
    ASSERT_EQ(orvalo_set_frame_rate(f.o, 2), 0);
    EXPECT_EQ(f.o->chip.rate_select, 2);
    // The setter must write both fields of the chip, not just the one in use.
    EXPECT_EQ(f.o->chip.rate_select_saved, 2);
}

TEST(Settings, CompressedStoresZeroOrOneAndCountersBehave) {
    fresh f;
    f.o->settings_dirty = 0;
    // A nonzero value is not refused here but stored as 1, unlike the other switches, which accept
    // 0 and 1 alone.
    EXPECT_EQ(orvalo_set_compressed(f.o, 7), 0);
    EXPECT_EQ(orvalo_get_compressed(f.o), 1u);
    EXPECT_EQ(f.o->settings_dirty, 1);
    EXPECT_EQ(orvalo_set_compressed(f.o, 0), 0);
    EXPECT_EQ(orvalo_get_compressed(f.o), 0u);

    f.o->malformed_count = 4;
    f.o->overrun_count = 2;
    orvalo_clear_malformed_count(f.o);
    EXPECT_EQ(orvalo_malformed_count(f.o), 0u);
    EXPECT_EQ(orvalo_overrun_count(f.o), 2u);

    char c = 'x';
    orvalo_default_replacement(&c);
    EXPECT_EQ(c, ' ');
    // Null is accepted by both calls. Test helpers that destroy their instance unconditionally
    // rely on this when the boot has failed.
    orvalo_default_replacement(nullptr);
    orvalo_destroy(nullptr);
}
