// Sample generator: output stage, lattice arithmetic, excitation, pitch
// counter and the speed control's step pattern.
#include <gtest/gtest.h>

#include "chip_driver.h"
#include "lpc_writer.h"

namespace {

// Checks how samples are made, from single arithmetic steps up to steady speech. Output stage,
// lattice and noise shift are called directly with chosen operands and compared with values worked
// out by hand or by a slower method. Excitation, pitch and speed are observed through the record
// while a player speaks identical voiced frames, after waiting until speech or the second frame
// has begun. The voice built by steady_voice is shared by most of these tests.
const tms5220_tables &standard = tms5220_standard_set;

int32_t chirp_value(const tms5220_tables &t, int pos) {
    const int32_t v = t.chirp[static_cast<std::size_t>(pos)] & 0xFF;
    // Reads the table byte as two's complement: 127 stays 127, 128 becomes -128 and 255 becomes
    // -1.
    return v >= 128 ? v - 256 : v;
}

// A player whose chip speaks a long run of steady voiced frames.
chip_player steady_voice(uint8_t pitch_index, int frames = 12) {
    lpc_writer w;
    // Energy alternates between 10 and 11 while pitch and coefficients stay fixed. Tests wait for
    // frame_energy 11 to know that the second frame has been read.
    for (int i = 0; i < frames; ++i) w.voiced(static_cast<uint8_t>(10 + i % 2), pitch_index, k_open);
    w.stop();
    chip_player p;
    p.stream = w.bytes;
    return p;
}

TEST(Tms5220Synth, OutputStageWidensTheEightBitValue) {
    struct dac_case {
        int32_t lattice;
        int16_t sample;
    };
    // The low four bits are dropped: 16 gives 1, which widens to 256 + 2 = 258, and 100 gives 6,
    // hence 1548. Values beyond the 12-bit range clip, but the input first wraps at 15 bits, so
    // 16384 counts as -16384 and clips low, while 32768 counts as 0.
    const dac_case cases[] = {
        {0, 0},           {15, 0},          {16, 258},        {100, 1548},      {2047, 32767},
        {2048, 32767},    {16383, 32767},   {16384, -32768},  {-1, -1},         {-16, -1},
        {-17, -259},      {-2048, -32768},  {-16384, -32768}, {-16385, 32767},  {32768, 0},
        {32768 + 16, 258}, {-32768 - 16, -1},
    };
    for (const dac_case &c : cases) EXPECT_EQ(dac_output(c.lattice), c.sample) << c.lattice;
}

TEST(Tms5220Synth, LatticeReducesOperandsAndShiftsArithmetically) {
    struct lattice_case {
        uint16_t lattice_energy;
        int16_t excitation;
        int16_t k1;
        int32_t backward0;
        int32_t forward0;   // expected output
        int32_t backward1;  // expected new backward[1]
    };
    // With coefficient 256 a stage halves its operand: 1000 gives forward -500, and half of that
    // added to 1000 gives 750. In the 40000 row only the multiplier sees the reduced 7232; the sum
    // for backward[1] keeps the full 40000.
    const lattice_case cases[] = {
        {114, 127, 0, 0, 1809, 0},                    // 114 × 8128 / 512 = 1809.75
        {114, -127, 0, 0, -1810, 0},                  // rounds towards minus infinity
        {1024 + 114, 127, 0, 0, 1809, 0},             // energy seen modulo 1024
        {0, 0, 256, 1000, -500, 1000 - 250},
        {0, 0, 256, 40000, -3616, 40000 - 1808},      // 40000 seen as 7232
        {0, 0, 256 + 1024, 1000, -500, 1000 - 250},   // coefficient seen modulo 1024
        {0, 0, 600, 1000, 829, 1000 - 687},           // 600 seen as -424; -828.1 rounds down
    };
    for (const lattice_case &c : cases) {
        tms5220_state chip = fresh_chip();
        chip.lattice_energy = c.lattice_energy;
        chip.excitation = c.excitation;
        chip.k[0] = c.k1;
        chip.backward[0] = c.backward0;
        // Differs from the lattice_energy of the rows, so a run that used the new energy too early
        // would give another output.
        chip.energy = 77;
        EXPECT_EQ(run_lattice(&chip), c.forward0);
        EXPECT_EQ(chip.forward[0], c.forward0);
        EXPECT_EQ(chip.backward[0], c.forward0);
        EXPECT_EQ(chip.backward[1], c.backward1);
        EXPECT_EQ(chip.lattice_energy, 77);  // the energy reaches the filter one sample late
    }
}

TEST(Tms5220Synth, SilentChipOutputsMinusOneAlsoWhileSpeechIsStarting) {
    tms5220_state chip = fresh_chip();
    // 300 samples are one and a half frames, so the data arrives in mid-frame and the chip has to
    // wait for its starting point.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(one_sample(&chip), -1);
    tms5220_write(&chip, 0x60);
    for (int i = 0; i < 9; ++i) tms5220_write(&chip, 0x33);
    ASSERT_EQ(tms5220_talk_status(&chip), 1);
    int starting = 0;
    while (!chip.speaking) {
        ASSERT_EQ(one_sample(&chip), -1);
        ++starting;
    }
    EXPECT_LE(starting, 200);
    EXPECT_EQ(clock_position(chip), 0);  // speech begins on the period grid
}

TEST(Tms5220Synth, CountZeroChangesNothing) {
    tms5220_state chip = fresh_chip();
    tms5220_write(&chip, 0x10);
    // The read-byte command has started its delay, so the comparison also shows that an empty call
    // does not count it down. A null buffer is allowed when the count is 0.
    const tms5220_state before = snapshot(chip);
    int16_t sample = 1234;
    tms5220_generate(&chip, &sample, 0);
    tms5220_generate(&chip, nullptr, 0);
    EXPECT_EQ(sample, 1234);
    EXPECT_TRUE(same_record(before, chip));
}

TEST(Tms5220Synth, NeverResetRecordSpeaksWithoutFault) {
    // Without a reset the speed is 0 and the table pointer is null. The chip must still start,
    // speak its stop frame and finish.
    tms5220_state chip{};
    tms5220_write(&chip, 0x50);  // speak: a single stop frame
    bool spoke = false;
    for (int i = 0; i < 1000; ++i) {
        one_sample(&chip);
        spoke = spoke || chip.speaking;
    }
    EXPECT_TRUE(spoke);
    EXPECT_EQ(tms5220_talk_status(&chip), 0);
}

TEST(Tms5220Synth, BlockOfSamplesEqualsSingleSamples) {
    chip_player a = steady_voice(20, 4);
    chip_player b = steady_voice(20, 4);
    tms5220_write(&a.chip, 0x60);
    tms5220_write(&b.chip, 0x60);
    // Both chips get the same 16 bytes and nothing later, so the size of the generate calls is the
    // only difference between them.
    for (int i = 0; i < 16; ++i) {
        tms5220_write(&a.chip, a.stream[static_cast<std::size_t>(i)]);
        tms5220_write(&b.chip, b.stream[static_cast<std::size_t>(i)]);
    }
    std::vector<int16_t> block(600);
    tms5220_generate(&a.chip, block.data(), 600);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(one_sample(&b.chip), block[static_cast<std::size_t>(i)]) << i;
}

TEST(Tms5220Synth, SpeedSetsTheNumberOfParameterStepsPerSample) {
    struct speed_case {
        double rate;
        std::vector<int32_t> steps;  // repeating pattern from the first speaking sample
    };
    // Fractions carry over from sample to sample: at 1.5 the total after each sample is 1.5, 3,
    // 4.5, 6, giving whole steps of 1, 2, 1, 2.
    const speed_case cases[] = {
        {1.0, {1}}, {0.5, {0, 1}}, {1.5, {1, 2}}, {2.0, {2}}, {0.25, {0, 0, 0, 1}}, {3.0, {3}},
    };
    for (const speed_case &c : cases) {
        chip_player p = steady_voice(20, 30);
        tms5220_set_speed(&p.chip, c.rate);
        p.start();
        while (!p.chip.speaking) p.step();
        for (std::size_t i = 0; i < 400; ++i) {
            const int32_t before = clock_position(p.chip);
            p.step();
            // The position runs from 0 to 199, so adding 200 keeps the difference right across a
            // frame end: from 199 to 1 is 1 - 199 + 200 = 2 steps.
            const int32_t moved = (clock_position(p.chip) - before + 200) % 200;
            ASSERT_EQ(moved, c.steps[i % c.steps.size()]) << "rate " << c.rate << " sample " << i;
        }
    }
}

TEST(Tms5220Synth, SpeedChangesFrameLengthButNotPitchPeriod) {
    for (double rate : {0.5, 1.0, 2.0}) {
        chip_player p = steady_voice(20, 8);
        tms5220_set_speed(&p.chip, rate);
        p.play();
        // Eight frames and the extra one are 1800 steps: 3600 samples at half speed and 900 at
        // double. The margin allows for whole-sample rounding.
        EXPECT_NEAR(p.speaking_count(), 9 * 200 / rate, 2) << rate;
        // steady pitch: the counter wraps every 34 samples whatever the speed
        std::vector<std::size_t> wraps;
        chip_player q = steady_voice(20, 8);
        tms5220_set_speed(&q.chip, rate);
        q.start();
        while (q.chip.frame_energy != 11) q.step();
        // 300 samples hold at least eight periods of 34 and, even at double speed, cover only
        // three of the eight frames.
        for (int i = 0; i < 300; ++i) {
            q.step();
            if (q.chip.pitch_counter == 0) wraps.push_back(q.samples.size());
        }
        ASSERT_GE(wraps.size(), 3u);
        for (std::size_t i = 1; i < wraps.size(); ++i) EXPECT_EQ(wraps[i] - wraps[i - 1], 34u) << rate;
    }
}

TEST(Tms5220Synth, NoiseLookupEqualsTwentySingleShifts) {
    // Covers the whole 16-bit register. The counter is wider, since a 16-bit one would wrap to 0
    // and never leave the loop.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const uint16_t noise = static_cast<uint16_t>(v);
        uint16_t one_by_one = noise;
        for (int i = 0; i < 20; ++i) one_by_one = shift_noise_serial(one_by_one, 1);
        ASSERT_EQ(shift_noise(noise), one_by_one) << std::hex << v;
    }
}

TEST(Tms5220Synth, FirstUnvoicedExcitationAfterResetIsMinusSixtyFour) {
    chip_player p = steady_voice(20);
    p.start();
    while (!p.chip.speaking) p.step();
    ASSERT_EQ(p.chip.prev_unvoiced, 1);  // before the first frame: the start pattern
    ASSERT_EQ(p.chip.noise, 0x1FFF);      // idle samples leave the noise alone
    // Reference register: taps 12, 3, 2 and 0, twenty shifts per sample.
    uint32_t reference = 0x1FFF;
    for (int i = 0; i < 20; ++i) {
        // Taken before the step: a sample uses bit 0 of the noise as it stands, and the register
        // shifts afterwards. 0x1FFF has bit 0 set, hence -64 first.
        const int16_t expected = (reference & 1) ? -64 : 64;
        p.step();
        EXPECT_EQ(p.chip.excitation, expected) << "sample " << i;
        for (int shift = 0; shift < 20; ++shift) {
            uint32_t fb = 0;
            for (int tap : {12, 3, 2, 0}) fb ^= (reference >> tap) & 1;
            // The parity of the four taps enters at bit 0. In 0x1FFF all four are set, so the
            // first shift brings in 0 and gives 0x3FFE.
            reference = ((reference << 1) | fb) & 0xFFFF;
        }
        EXPECT_EQ(p.chip.noise, reference);
    }
}

TEST(Tms5220Synth, VoicedExcitationRepeatsEveryPitchPeriod) {
    struct pitch_case {
        uint8_t index;
        uint16_t period;
    };
    for (const pitch_case c : {pitch_case{1, 15}, pitch_case{63, 159}}) {
        chip_player p = steady_voice(c.index);
        p.start();
        while (p.chip.frame_energy != 11) p.step();  // the second frame: pitch has landed
        ASSERT_EQ(p.chip.pitch, c.period);
        while (p.chip.pitch_counter != 0) p.step();
        // Two full periods show the wrap as well: after position 14 or 158 the counter must be
        // back at 0.
        for (int i = 0; i < 2 * c.period; ++i) {
            const int pos = i % c.period;
            ASSERT_EQ(p.chip.pitch_counter, pos);
            p.step();
            // The excitation belongs to the counter value before the step. Beyond position 50 the
            // chirp stays on entry 51, which only the long period of 159 reaches.
            EXPECT_EQ(p.chip.excitation, chirp_value(standard, pos <= 50 ? pos : 51)) << pos;
        }
    }
}

TEST(Tms5220Synth, PitchZeroKeepsTheCounterAtZero) {
    tms5220_state chip = fresh_chip();
    // Speech is switched on by hand, skipping the start sequence, to pair a pitch period of 0 with
    // a state not marked unvoiced. The counter must then stay at 0 instead of running up.
    chip.speaking = 1;
    chip.talk = 1;
    chip.pitch = 0;
    chip.prev_unvoiced = 0;
    for (int i = 0; i < 50; ++i) {
        one_sample(&chip);
        ASSERT_EQ(chip.pitch_counter, 0);
    }
}

}  // namespace
