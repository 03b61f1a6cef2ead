// Parameter clock, frame reading and interpolation, played through the FIFO
// the way a host sends speech.
#include <gtest/gtest.h>

#include <algorithm>

#include "chip_driver.h"
#include "lpc_writer.h"

namespace {

const tms5220_tables &standard = tms5220_standard_set;

// Samples at which a new frame was read, seen as a change of the energy
// index; consecutive frames in these streams differ in energy.
std::vector<uint32_t> frame_reads(chip_player &p, uint32_t limit = 20000) {
    std::vector<uint32_t> reads;
    p.start();
    // Taken before the first step so that the first frame also counts as a change. The stop frame,
    // energy index 15, is recorded too before the loop ends.
    uint8_t energy = p.chip.frame_energy;
    for (uint32_t i = 0; i < limit; ++i) {
        p.step();
        if (p.chip.frame_energy != energy) reads.push_back(i);
        energy = p.chip.frame_energy;
        if (p.chip.frame_energy == 15 && !tms5220_talk_status(&p.chip)) break;
    }
    return reads;
}

std::vector<uint32_t> gaps(const std::vector<uint32_t> &reads) {
    std::vector<uint32_t> g;
    for (std::size_t i = 1; i < reads.size(); ++i) g.push_back(reads[i] - reads[i - 1]);
    return g;
}

lpc_writer voiced_run(int frames) {
    lpc_writer w;
    // The energy index runs from 2 to 13 and then starts over, so neighbouring frames differ and
    // none looks like silence (0) or the stop code (15).
    for (int i = 0; i < frames; ++i) w.voiced(static_cast<uint8_t>(2 + i % 12), 20, i % 2 ? k_open : k_close);
    w.stop();
    return w;
}

TEST(Tms5220Frame, FirstStepAfterResetLastsThreeSamplesThenPeriodsOfTwentyFive) {
    tms5220_state chip = fresh_chip();
    std::vector<int> index_changes;
    std::vector<int> period_changes;
    for (int i = 1; i <= 120; ++i) {
        const uint8_t index = chip.param_index;
        const uint8_t period = chip.period;
        one_sample(&chip);
        if (chip.param_index != index) index_changes.push_back(i);
        if (chip.period != period) period_changes.push_back(i);
    }
    ASSERT_GE(index_changes.size(), 3u);
    // After a reset the clock stands one sub-step before the usual start of a step. The first step
    // therefore takes three samples instead of two, and the first period ends at sample 26; later
    // ones follow 25 samples apart.
    EXPECT_EQ(index_changes[0], 3);  // sub-steps 0, 1, 2
    EXPECT_EQ(index_changes[1], 5);
    EXPECT_EQ(index_changes[2], 7);
    EXPECT_EQ(period_changes, (std::vector<int>{26, 51, 76, 101}));
}

TEST(Tms5220Frame, FrameLengthFollowsTheFrameRateSelector) {
    // These are 8, 6, 4 and 2 periods of 25 samples.
    const uint32_t per_frame[4] = {200, 150, 100, 50};
    for (uint8_t rate = 0; rate < 4; ++rate) {
        chip_player p;
        // Set before the reset, because the test relies on the reset taking the rate from this
        // saved value.
        p.chip.rate_select_saved = rate;
        tms5220_reset(&p.chip, 9);
        p.stream = voiced_run(6).bytes;
        const std::vector<uint32_t> g = gaps(frame_reads(p));
        // Six voiced frames and the stop frame are seven reads, hence six gaps.
        ASSERT_EQ(g.size(), 6u) << "rate " << int(rate);
        for (uint32_t gap : g) EXPECT_EQ(gap, per_frame[rate]) << "rate " << int(rate);
        EXPECT_FALSE(p.ran_dry);
    }
}

TEST(Tms5220Frame, FastFrameRateRunsOnlyTheLastPeriods) {
    chip_player p;
    p.chip.rate_select_saved = 2;
    tms5220_reset(&p.chip, 9);
    p.stream = voiced_run(3).bytes;
    p.start();
    while (p.chip.frame_energy == 0) p.step();  // the first frame has been read
    std::vector<uint8_t> periods{p.chip.period};
    const uint8_t energy = p.chip.frame_energy;
    while (p.chip.frame_energy == energy) {
        p.step();
        // The energy is compared again after the step, so the period in which the next frame is
        // read is not added to this frame's list.
        if (p.chip.frame_energy == energy && p.chip.period != periods.back()) periods.push_back(p.chip.period);
    }
    EXPECT_EQ(periods, (std::vector<uint8_t>{5, 6, 7, 0}));
}

TEST(Tms5220Frame, ChangedFrameRateActsFromTheNextFrame) {
    chip_player p;
    p.stream = voiced_run(4).bytes;
    p.start();
    std::vector<uint32_t> reads;
    uint8_t energy = p.chip.frame_energy;
    bool change_due = false;
    for (uint32_t i = 0; i < 5000; ++i) {
        p.step();
        if (p.chip.frame_energy != energy) {
            reads.push_back(i);
            // Becomes true at the second read and is cleared once the rate has been changed in
            // period 3. The second frame must still last its 200 samples, and only the third and
            // fourth shrink to 50.
            change_due = reads.size() == 2;
        }
        energy = p.chip.frame_energy;
        if (change_due && p.chip.period == 3) {  // in the middle of the second frame
            p.chip.rate_select = 3;
            p.chip.rate_select_saved = 3;
            change_due = false;
        }
        if (energy == 15 && !tms5220_talk_status(&p.chip)) break;
    }
    EXPECT_EQ(gaps(reads), (std::vector<uint32_t>{200, 200, 50, 50}));
}

TEST(Tms5220Frame, RateFieldOfVariantsSevenAndTenPicksEachFramesLength) {
    for (uint32_t variant : {7u, 10u}) {
        chip_player p;
        p.chip = fresh_chip(variant);
        // Sent before speech starts, since later bytes are speech data for the FIFO. The writer's
        // rate_field must match this setting, or the chip would take the rate bits for other
        // parameters.
        tms5220_write(&p.chip, 0x24);  // set rate: frames carry a rate field
        lpc_writer w;
        w.rate_field = true;
        const uint8_t rates[] = {0, 1, 2, 3, 3, 1};
        for (int i = 0; i < 6; ++i) {
            w.rate = rates[i];
            w.voiced(static_cast<uint8_t>(3 + i), 20, k_open);
        }
        w.rate = 0;
        w.stop();
        p.stream = w.bytes;
        EXPECT_EQ(gaps(frame_reads(p)), (std::vector<uint32_t>{200, 150, 100, 50, 50, 150}))
            << "variant " << variant;
    }
}

TEST(Tms5220Frame, FirstFrameIsInhibitedThenLandsInPeriodZero) {
    lpc_writer w;
    w.voiced(10, 20, k_open);
    w.voiced(11, 20, k_open);
    w.stop();
    chip_player p;
    p.stream = w.bytes;
    p.start();
    while (p.chip.frame_energy != 10) p.step();
    // An inhibited frame leaves the current values alone through periods 1 to 7, here at 0, and
    // takes over its targets in period 0. By step 12 of that period the energy, the pitch and all
    // ten coefficients have been loaded.
    EXPECT_EQ(p.chip.interp_inhibit, 1);
    while (p.chip.period != 0) {
        p.step();
        EXPECT_EQ(p.chip.energy, 0);
        EXPECT_EQ(p.chip.pitch, 0);
        for (int j = 0; j < 10; ++j) EXPECT_EQ(p.chip.k[j], 0);
    }
    while (p.chip.param_index != 12) p.step();
    EXPECT_EQ(p.chip.energy, standard.energy[10]);
    EXPECT_EQ(p.chip.pitch, standard.pitch[20]);
    for (int j = 0; j < 10; ++j) EXPECT_EQ(p.chip.k[j], standard.k[j][k_open[j]]) << "K" << j + 1;
}

TEST(Tms5220Frame, InterpolationMovesByTheShiftOfEachPeriod) {
    lpc_writer w;
    w.voiced(4, 20, k_open);
    w.voiced(14, 20, k_open);  // voiced to voiced: not inhibited
    w.stop();
    chip_player p;
    p.stream = w.bytes;
    p.start();
    while (p.chip.frame_energy != 14) p.step();
    EXPECT_EQ(p.chip.interp_inhibit, 0);
    int32_t energy = p.chip.energy;
    const int32_t target = standard.energy[14];
    for (uint8_t period = 1; period <= 8; ++period) {
        // Gives periods 1 to 7 and then 0, the order in which a frame runs through them.
        const uint8_t pd = period & 7;
        while (p.chip.period != pd || p.chip.param_index < 1) p.step();
        // Each period moves the energy by the remaining difference shifted right, not by a fixed
        // share of the whole distance. A difference of 40 with a shift of 3 would move it by 5,
        // and the next period would start from 35. Period 0 has to close whatever is left.
        energy += (target - energy) >> standard.interp_shift[pd];
        EXPECT_EQ(p.chip.energy, energy) << "period " << int(pd);
    }
    EXPECT_EQ(p.chip.energy, target);
}

TEST(Tms5220Frame, SilenceAfterUnvoicedHoldsEnergyUntilPeriodZero) {
    lpc_writer w;
    w.unvoiced(10, k_open);
    w.unvoiced(12, k_close);
    w.silence();
    w.voiced(5, 20, k_open);
    w.stop();
    chip_player p;
    p.stream = w.bytes;
    // The energy index is already 0 before the first frame, so waiting for 0 alone would end at
    // once; waiting for 12 first makes sure that the silence frame is the one found.
    p.start();
    while (p.chip.frame_energy != 12) p.step();
    while (p.chip.frame_energy != 0) p.step();
    EXPECT_EQ(p.chip.interp_inhibit, 1);
    EXPECT_EQ(p.chip.frame_pitch, 0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(p.chip.frame_k[j], k_close[j]);  // indices kept
    while (p.chip.period != 0) {
        p.step();
        ASSERT_EQ(p.chip.energy, standard.energy[12]);
    }
    while (p.chip.param_index != 12) p.step();
    EXPECT_EQ(p.chip.energy, 0);
}

TEST(Tms5220Frame, RepeatFrameKeepsCoefficientsOrZeroesTheUpperOnesWhenUnvoiced) {
    struct repeat_case {
        uint8_t pitch;
        bool upper_zero;
    };
    for (const repeat_case c : {repeat_case{20, false}, repeat_case{0, true}}) {
        lpc_writer w;
        w.voiced(10, 20, k_open);
        w.voiced(11, 20, k_open);
        w.repeat(12, c.pitch);
        w.stop();
        chip_player p;
        p.stream = w.bytes;
        p.start();
        while (p.chip.frame_energy != 12) p.step();
        // A repeat frame brings new energy and pitch but keeps the coefficient indices. With pitch
        // 0 those indices stay too, yet K5 to K10 must read as zero. The check in period 2 shows
        // that this takes effect early in the frame, without waiting for period 0 as the held
        // pitch does.
        EXPECT_EQ(p.chip.zero_upper_k, c.upper_zero ? 1 : 0);
        for (int j = 0; j < 10; ++j) EXPECT_EQ(p.chip.frame_k[j], k_open[j]);
        while (p.chip.period != 2) p.step();
        for (int j = 0; j < 4; ++j) EXPECT_EQ(p.chip.k[j], standard.k[j][k_open[j]]);
        for (int j = 4; j < 10; ++j)
            EXPECT_EQ(p.chip.k[j], c.upper_zero ? 0 : standard.k[j][k_open[j]]) << "K" << j + 1;
        EXPECT_EQ(p.chip.pitch, standard.pitch[20]);  // same target, or held
    }
}

TEST(Tms5220Frame, StopFrameSpeaksOnUntilTheEighthPeriodEnds) {
    lpc_writer w;
    w.voiced(14, 20, k_open);
    w.voiced(13, 20, k_open);
    w.stop();
    chip_player p;
    p.stream = w.bytes;
    p.start();
    while (p.chip.frame_energy != 15) p.step();
    // Reading the stop code clears these two flags at once, while the speaking flag stays set
    // until the frame's remaining seven periods of 25 samples have passed.
    EXPECT_EQ(p.chip.speak_enable, 0);
    EXPECT_EQ(p.chip.talk, 0);
    uint32_t still_speaking = 0;
    int32_t energy = p.chip.energy;
    while (p.chip.speaking) {
        p.step();
        ++still_speaking;
        EXPECT_LE(p.chip.energy, energy);  // falls towards the stop code's 0
        energy = p.chip.energy;
    }
    EXPECT_EQ(still_speaking, 175u);  // periods 1-7
    EXPECT_LT(energy, standard.energy[13]);
    EXPECT_EQ(p.chip.external_mode, 0);
}

TEST(Tms5220Frame, NineZeroBytesAreEighteenSilenceFrames) {
    chip_player p;
    p.stream.assign(9, 0);
    p.play();
    // A silence frame is only its four energy bits, so 72 zero bits make 18 frames. There is no
    // stop frame: speech ends because the FIFO runs empty.
    EXPECT_EQ(p.speaking_count(), 18u * 200u);
    // The speaking flag is recorded after each sample, so the flag of the sample before decides
    // the value: 0 while speaking, -1 when idle. The first sample has no predecessor and must be
    // idle.
    for (std::size_t i = 0; i < p.samples.size(); ++i)
        EXPECT_EQ(p.samples[i], i > 0 && p.speaking[i - 1] ? 0 : -1) << i;
    EXPECT_EQ(p.chip.external_mode, 0);
    EXPECT_EQ(p.chip.fifo_count, 0);
}

TEST(Tms5220Frame, PitchHoldSpansTheStartOfAnInhibitedFramesLastPeriod) {
    lpc_writer w;
    w.voiced(10, 20, k_open);
    w.silence();
    w.voiced(12, 20, k_open);  // silence to sound: inhibited, pitch index kept at 20
    w.voiced(13, 20, k_open);
    w.stop();
    chip_player p;
    p.stream = w.bytes;
    p.start();
    while (p.chip.frame_energy != 12) p.step();
    uint16_t highest = 0;
    while (p.chip.period != 0) {
        p.step();
        highest = std::max(highest, p.chip.pitch_counter);
    }
    // The counter wraps at the pitch period, so its highest value is one less than the table
    // entry. Seeing it here proves that the hold does not cover the whole frame.
    EXPECT_EQ(highest, standard.pitch[20] - 1);  // the counter ran through the frame
    // Entering period 0 sets the hold and clears the counter. It stays at 0 through the first
    // sub-step, and when step 0 runs, the hold ends and counting resumes at 1.
    EXPECT_EQ(p.chip.pitch_hold, 1);
    EXPECT_EQ(p.chip.pitch_counter, 0);
    p.step();  // step 0, first sub-step
    EXPECT_EQ(p.chip.pitch_counter, 0);
    p.step();  // step 0 runs and releases the counter
    EXPECT_EQ(p.chip.pitch_hold, 0);
    EXPECT_EQ(p.chip.pitch_counter, 1);
}

}  // namespace
