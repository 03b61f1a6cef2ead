// Host interface: status byte, FIFO filling, command decoding, held and
// delayed commands, reset and the speed control.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chip_driver.h"
#include "lpc_writer.h"

namespace {

// Drives the chip through its host interface and checks what the host reads back together with the
// record's own fields. Tests start from a chip that is fresh or zero-filled, write a command or
// data byte, advance time with one_sample or run_samples, then compare status, talk status and
// fields. The same write call serves commands and speech data: after speak-external (0x60) bytes
// go to the FIFO until that mode ends. Time passes only while samples are generated, so delays are
// counted in samples.
void write_bytes(tms5220_state *chip, int n, uint8_t value = 0) {
    for (int i = 0; i < n; ++i) tms5220_write(chip, value);
}

// Runs until the chip is synthesising; fails the test if it never starts.
void run_until_speaking(tms5220_state *chip) {
    for (int i = 0; i < 1000 && !chip->speaking; ++i) one_sample(chip);
    // ASSERT_TRUE returns only from the function it stands in, which must return void. The loop
    // bound keeps a chip that never starts from hanging the run.
    ASSERT_TRUE(chip->speaking);
}

TEST(Tms5220Host, ResetLeavesAnIdleChipWithAnEmptyFifo) {
    tms5220_state chip{};  // zero-filled, as inside a new engine instance
    tms5220_reset(&chip, 9);
    // 0x60 is buffer low (0x40) plus buffer empty (0x20), with the talk bit 0x80 clear.
    EXPECT_EQ(tms5220_read(&chip), 0x60);
    EXPECT_EQ(tms5220_talk_status(&chip), 0);
    EXPECT_EQ(chip.tables, &tms5220_standard_set);
    EXPECT_EQ(chip.step_rate, 1.0);
    EXPECT_EQ(chip.pending_command, 0xFF);
    EXPECT_EQ(chip.noise, 0x1FFF);
    EXPECT_EQ(chip.interp_inhibit, 1);
}

TEST(Tms5220Host, NinthByteAfterSpeakExternalStartsSpeech) {
    tms5220_state chip = fresh_chip();
    tms5220_write(&chip, 0x60);
    EXPECT_EQ(tms5220_read(&chip), 0x60);
    for (int i = 1; i <= 8; ++i) {
        tms5220_write(&chip, static_cast<uint8_t>(i));
        // One to eight bytes leave the 16-byte FIFO at most half full, so it is low but no longer
        // empty. The ninth byte clears buffer low, and that change starts speech.
        EXPECT_EQ(tms5220_read(&chip), 0x40) << "after byte " << i;
    }
    tms5220_write(&chip, 9);
    EXPECT_EQ(tms5220_read(&chip), 0x80);
    // Talk status rises with the write itself, while speaking stays 0 until samples are generated
    // and the frame clock reaches its starting point.
    EXPECT_EQ(chip.speaking, 0);
    EXPECT_EQ(chip.speak_enable, 1);
    EXPECT_EQ(chip.talk, 1);
    EXPECT_EQ(chip.fifo_count, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(chip.fifo[i], i + 1);
}

TEST(Tms5220Host, OnlyVariantsSevenToTenStartSpeechFromTheFifo) {
    for (uint32_t variant = 0; variant <= 12; ++variant) {
        tms5220_state chip = fresh_chip(variant);
        tms5220_write(&chip, 0x60);
        write_bytes(&chip, 12);
        const bool starts = variant >= 7 && variant <= 10;
        EXPECT_EQ(chip.speak_enable, starts ? 1 : 0) << "variant " << variant;
        // Without flag refresh the status keeps describing the empty FIFO of the reset.
        EXPECT_EQ(tms5220_read(&chip), starts ? 0x80 : 0x60) << "variant " << variant;
        EXPECT_EQ(chip.fifo_count, 12);
    }
}

TEST(Tms5220Host, ByteWrittenToAFullFifoIsDropped) {
    tms5220_state chip = fresh_chip();
    tms5220_write(&chip, 0x60);
    for (int i = 0; i < 16; ++i) tms5220_write(&chip, static_cast<uint8_t>(0xA0 + i));
    ASSERT_EQ(chip.fifo_count, 16);
    // The whole record is compared, so a dropped byte may not touch counters, positions or flags
    // either. After 16 writes the write position has wrapped to 0, where 0x55 would overwrite
    // 0xA0.
    const tms5220_state before = snapshot(chip);
    tms5220_write(&chip, 0x55);
    EXPECT_TRUE(same_record(before, chip));
    EXPECT_EQ(chip.fifo[0], 0xA0);
    EXPECT_EQ(chip.fifo_write_pos, 0);
}

TEST(Tms5220Host, CommandIsBitsFourToSix) {
    struct command_case {
        uint8_t byte;
        uint8_t external_mode;
        uint8_t speak_enable;
    };
    // Bit 7 and the low four bits must not matter here: 0xE0 and 0xEF both give (byte >> 4) & 7 =
    // 6, like 0x60, and 0xD3 gives 5, like 0x50.
    const command_case cases[] = {
        {0x60, 1, 0}, {0xE0, 1, 0}, {0x65, 1, 0}, {0xEF, 1, 0},
        {0x50, 0, 1}, {0xD3, 0, 1}, {0x40, 0, 0}, {0xC0, 0, 0},
    };
    for (const command_case &c : cases) {
        tms5220_state chip = fresh_chip();
        chip.fifo[3] = 0x77;  // leftovers that speak-external must clear
        chip.fifo_bit_pos = 5;
        chip.data_ready = 1;
        tms5220_write(&chip, c.byte);
        EXPECT_EQ(chip.external_mode, c.external_mode) << std::hex << int(c.byte);
        EXPECT_EQ(chip.speak_enable, c.speak_enable) << std::hex << int(c.byte);
        // 0xFF in pending_command means that no command is held; an idle chip carries these
        // commands out at once.
        EXPECT_EQ(chip.pending_command, 0xFF) << std::hex << int(c.byte);
        if (c.external_mode) {
            EXPECT_EQ(chip.fifo[3], 0);
            EXPECT_EQ(chip.fifo_bit_pos, 0);
            EXPECT_EQ(chip.data_ready, 0);
            EXPECT_EQ(chip.zero_all, 1);
            EXPECT_EQ(chip.frame_k[4], 15);
            EXPECT_EQ(chip.frame_k[9], 7);
        }
    }
}

TEST(Tms5220Host, ReadByteResultAppearsOnTheSixHundredthSample) {
    // 0x9F has the same bits 4 to 6 as 0x10, so both are read-byte commands.
    for (uint8_t command : {uint8_t{0x10}, uint8_t{0x9F}}) {
        tms5220_state chip = fresh_chip();
        tms5220_write(&chip, command);
        for (int i = 1; i < 600; ++i) {
            one_sample(&chip);
            ASSERT_EQ(tms5220_read(&chip), 0x60) << "sample " << i;
        }
        one_sample(&chip);
        // The result replaces the status for one read only; the next read gives the status again.
        // Its value is 0xFF because bits taken without speech memory are all ones.
        EXPECT_EQ(tms5220_read(&chip), 0xFF);
        EXPECT_EQ(tms5220_read(&chip), 0x60);
    }
}

TEST(Tms5220Host, ReadByteWhileTalkingWaitsForTheEndOfSpeech) {
    tms5220_state chip = fresh_chip();
    tms5220_write(&chip, 0x50);  // speak: no speech memory, so one stop frame
    run_until_speaking(&chip);
    tms5220_write(&chip, 0x10);
    // A command that must wait for speech is first held in pending_command. It moves to
    // delayed_command when talking ends, and only then does its delay start.
    EXPECT_EQ(chip.pending_command, 0x10);
    EXPECT_EQ(chip.delayed_command, 0u);
    int samples = 0;
    while (tms5220_talk_status(&chip) && samples < 1000) {
        one_sample(&chip);
        ++samples;
    }
    ASSERT_EQ(tms5220_talk_status(&chip), 0);
    EXPECT_EQ(chip.pending_command, 0xFF);
    EXPECT_EQ(chip.delayed_command, 0x10u);
    // The full 600 samples count from the end of speech, not from the write: 599 still show the
    // status and the next one delivers the byte.
    run_samples(&chip, 599);
    EXPECT_EQ(tms5220_read(&chip), 0x60);
    one_sample(&chip);
    EXPECT_EQ(tms5220_read(&chip), 0xFF);
}

TEST(Tms5220Host, LaterCommandReplacesAHeldOne) {
    struct replace_case {
        uint8_t second;
        bool read_result_expected;
    };
    // Another held command takes the place; speak-external runs at once and
    // clears the held one.
    const replace_case cases[] = {{0x40, false}, {0x30, false}, {0x10, true}, {0x60, false}};
    for (const replace_case &c : cases) {
        tms5220_state chip = fresh_chip();
        tms5220_write(&chip, 0x50);
        run_until_speaking(&chip);
        tms5220_write(&chip, 0x10);
        tms5220_write(&chip, c.second);
        bool got_byte = false;
        // 2000 samples leave room for the rest of the stop frame and the 600-sample delay. Reading
        // after every sample catches the result, which a single read consumes.
        for (int i = 0; i < 2000; ++i) {
            one_sample(&chip);
            got_byte = got_byte || tms5220_read(&chip) == 0xFF;
        }
        EXPECT_EQ(got_byte, c.read_result_expected) << std::hex << int(c.second);
        EXPECT_EQ(tms5220_talk_status(&chip), 0);
    }
}

TEST(Tms5220Host, SetRateActsOnlyOnVariantsSevenAndTen) {
    for (uint32_t variant : {1u, 7u, 8u, 9u, 10u}) {
        tms5220_state chip = fresh_chip(variant);
        const tms5220_state before = snapshot(chip);
        tms5220_write(&chip, 0x25);
        if (variant == 7 || variant == 10) {
            EXPECT_EQ(chip.rate_select, 5);
            // 0x8E has command bits 0 where 0x25 has 2, yet both load their low four bits: 5, then
            // 14.
            tms5220_write(&chip, 0x8E);
            EXPECT_EQ(chip.rate_select, 14);
        } else {
            EXPECT_TRUE(same_record(before, chip)) << "variant " << variant;
        }
    }
}

TEST(Tms5220Host, ResetCommandKeepsSpeedAndSavedFrameRate) {
    tms5220_state chip = fresh_chip();
    tms5220_set_speed(&chip, 1.5);
    chip.rate_select_saved = 2;
    chip.rate_select = 3;
    // Moves the frame clock off its starting point, so that the zero sub_step and the period
    // checked below must come from the reset.
    run_samples(&chip, 37);
    tms5220_write(&chip, 0x50);
    run_samples(&chip, 10);
    tms5220_write(&chip, 0xF0);  // reset
    EXPECT_EQ(chip.step_rate, 1.5);
    EXPECT_EQ(chip.rate_select_saved, 2);
    // Reset copies the saved rate over the current 3. Rate 2 has frames of 100 samples, four
    // periods of 25, so the frame clock starts at period 4 of eight.
    EXPECT_EQ(chip.rate_select, 2);
    EXPECT_EQ(chip.period, 4);
    EXPECT_EQ(chip.sub_step, 0);
    EXPECT_EQ(chip.variant, 9u);
    EXPECT_EQ(tms5220_read(&chip), 0x60);
    EXPECT_EQ(tms5220_talk_status(&chip), 0);
}

TEST(Tms5220Host, ResetRepairsAnUnusableSpeed) {
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        tms5220_state chip{};
        // Set directly, because tms5220_set_speed refuses such values. NaN needs care, as any
        // ordered comparison with it is false.
        chip.step_rate = bad;
        tms5220_reset(&chip, 9);
        EXPECT_EQ(chip.step_rate, 1.0);
    }
}

TEST(Tms5220Host, SetSpeedAcceptsOnlyTenthToEightfold) {
    struct speed_case {
        double factor;
        double expected;
    };
    // A refused factor leaves the speed at the 1.0 of the fresh chip. Both limits, 0.1 and 8.0,
    // are themselves accepted.
    const speed_case cases[] = {
        {0.05, 1.0}, {8.5, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}, {-1.0, 1.0},
        {std::numeric_limits<double>::infinity(), 1.0}, {0.1, 0.1}, {8.0, 8.0}, {2.5, 2.5},
    };
    for (const speed_case &c : cases) {
        tms5220_state chip = fresh_chip();
        tms5220_set_speed(&chip, c.factor);
        EXPECT_EQ(chip.step_rate, c.expected) << c.factor;
    }
}

TEST(Tms5220Host, TakeBitsUsesEachByteFromBitZeroAndFieldsMsbFirst) {
    tms5220_state chip = fresh_chip();
    tms5220_write(&chip, 0x60);
    // Three bytes are too few to start speech, so nothing but the test takes bits from the FIFO.
    for (uint8_t b : {uint8_t{0xA5}, uint8_t{0x3C}, uint8_t{0x81}}) tms5220_write(&chip, b);
    EXPECT_EQ(take_bits(&chip, 4), 0b1010u);  // bits 0-3 of 0xA5: 1, 0, 1, 0
    EXPECT_EQ(take_bits(&chip, 4), 0b0101u);  // bits 4-7 of 0xA5
    // A byte leaves the FIFO when its eighth bit is taken: the count falls from 3 to 2, its slot
    // is zeroed and the read position moves on.
    EXPECT_EQ(chip.fifo_count, 2);
    EXPECT_EQ(chip.fifo[0], 0);
    EXPECT_EQ(chip.fifo_read_pos, 1);
    EXPECT_EQ(take_bits(&chip, 3), 0b001u);  // bits 0-2 of 0x3C
    // bits 3-7 of 0x3C (1, 1, 1, 0, 0), then bits 0-2 of 0x81 (1, 0, 0)
    EXPECT_EQ(take_bits(&chip, 8), 0b11100100u);
    // 19 bits are gone by now, two whole bytes and three bits of the third.
    EXPECT_EQ(chip.fifo_count, 1);
    EXPECT_EQ(chip.fifo_bit_pos, 3);
}

TEST(Tms5220Host, TakeBitsOutsideSpeakExternalReadsAllOnes) {
    tms5220_state chip = fresh_chip();
    const tms5220_state before = snapshot(chip);
    EXPECT_EQ(take_bits(&chip, 1), 1u);
    // Four one bits read as energy 15, the stop frame. This is why a plain speak command without
    // speech memory ends after a single frame.
    EXPECT_EQ(take_bits(&chip, 6), 63u);
    EXPECT_EQ(take_bits(&chip, 8), 255u);
    EXPECT_TRUE(same_record(before, chip));
}

TEST(Tms5220Host, StopFrameEndsSpeakExternalWithBytesLeft) {
    lpc_writer w;
    w.stop();
    // The stop code takes four bits, so these nine bytes straddle byte borders and the stream has
    // 76 bits in 10 bytes. The ninth byte written starts speech.
    for (int i = 0; i < 9; ++i) w.put(0x5A, 8);
    tms5220_state chip = fresh_chip();
    tms5220_write(&chip, 0x60);
    for (uint8_t b : w.bytes) tms5220_write(&chip, b);
    run_until_speaking(&chip);
    // Energy 15 shows that the stop frame has been read. Only its four bits are used, so the first
    // byte still counts and one more write makes 11.
    for (int i = 0; i < 100 && chip.frame_energy != 15; ++i) one_sample(&chip);
    ASSERT_EQ(chip.speak_enable, 0);
    // Still speaking out the stop frame: more data is queued but, the FIFO
    // being above half full already, does not start speech again.
    tms5220_write(&chip, 0x5A);
    EXPECT_EQ(chip.speak_enable, 0);
    EXPECT_EQ(chip.fifo_count, 11);
    for (int i = 0; i < 1000 && tms5220_talk_status(&chip); ++i) one_sample(&chip);
    EXPECT_EQ(tms5220_talk_status(&chip), 0);
    EXPECT_EQ(chip.external_mode, 0);
    EXPECT_GT(chip.fifo_count, 0);
    // With external_mode back at 0 the byte is decoded as a command, and speak-external empties
    // the FIFO of what the last utterance left.
    tms5220_write(&chip, 0x60);  // a command again, not FIFO data
    EXPECT_EQ(chip.external_mode, 1);
    EXPECT_EQ(chip.fifo_count, 0);
}

TEST(Tms5220Host, EmptyFifoStopsSpeechAndEndsSpeakExternal) {
    lpc_writer w;
    for (int i = 0; i < 3; ++i) w.voiced(10, 20, k_open);  // 150 bits, no stop frame
    tms5220_state chip = fresh_chip();
    tms5220_write(&chip, 0x60);
    // The 16 stored bytes hold 128 bits: two whole frames of 50 and 28 bits of the third, so the
    // data ends inside a frame.
    for (uint8_t b : w.bytes) tms5220_write(&chip, b);  // 16 of the 19 bytes fit
    run_until_speaking(&chip);
    int samples = 0;
    while (chip.speak_enable && samples < 5000) {
        one_sample(&chip);
        ++samples;
    }
    EXPECT_EQ(chip.buffer_empty, 1);
    EXPECT_EQ(chip.talk, 0);
    EXPECT_EQ(chip.speaking, 1);  // finishes its frame period first
    for (int i = 0; i < 400 && chip.speaking; ++i) one_sample(&chip);
    EXPECT_EQ(chip.speaking, 0);
    EXPECT_EQ(chip.external_mode, 0);
    EXPECT_EQ(tms5220_read(&chip), 0x60);
}

}  // namespace
