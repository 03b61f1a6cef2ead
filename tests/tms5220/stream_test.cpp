// Whole utterances played through speak-external with the FIFO kept above
// buffer low, as a host program sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "chip_driver.h"
#include "lpc_writer.h"

namespace {

// Builds three utterances with lpc_writer and lets a chip_player feed them to the chip while
// recording samples and speaking flags. The checks rest on timing: an utterance of n frames must
// speak for n + 1 frame lengths in one unbroken run and then leave the chip idle. The other tests
// replay a stream on the same chip and cut one short. The frame count kept with a stream must
// match what was packed, since the expected lengths come from it.
struct stream_case {
    std::string name;
    lpc_writer stream;
    int frames;  // frames before the stop frame
};

std::vector<stream_case> streams() {
    std::vector<stream_case> cases;

    lpc_writer vowel;
    // Pitch index climbs from 18 to 37 and the filter shape changes at frame 10. At 50 bits a
    // frame plus the stop code this makes 1004 bits, 126 bytes.
    for (int i = 0; i < 20; ++i) vowel.voiced(static_cast<uint8_t>(12 + i % 3), static_cast<uint8_t>(18 + i), i < 10 ? k_open : k_close);
    vowel.stop();
    cases.push_back({"vowel", vowel, 20});

    lpc_writer word;  // fricative, voiced, repeats, pause, voiced, fade
    // Frame sizes differ widely here: 50 bits voiced, 29 unvoiced, 11 for a repeat and 4 for
    // silence. The 11 frames and the stop code fill 33 bytes.
    word.unvoiced(9, k_close);
    word.unvoiced(11, k_close);
    word.voiced(13, 30, k_open);
    word.repeat(14, 31);
    word.repeat(14, 33);
    word.voiced(12, 35, k_close);
    word.silence();
    word.silence();
    word.voiced(13, 25, k_open);
    word.repeat(8, 24);
    word.repeat(4, 24);
    word.stop();
    cases.push_back({"word", word, 11});

    lpc_writer long_run;
    // The formulas keep energy within 9 to 14 and pitch within 1 to 63. Energy 0 or 15 would make
    // a frame silent or end the speech, and pitch 0 would drop six of the coefficients.
    for (int i = 0; i < 120; ++i) {
        if (i % 7 == 6)
            long_run.repeat(static_cast<uint8_t>(10 + i % 5), static_cast<uint8_t>(1 + i % 63));
        else
            long_run.voiced(static_cast<uint8_t>(9 + i % 6), static_cast<uint8_t>(1 + i % 63), i % 2 ? k_open : k_close);
    }
    long_run.stop();
    cases.push_back({"long", long_run, 120});
    return cases;
}

int32_t loudest(const std::vector<int16_t> &samples) {
    int32_t most = 0;
    // Widened before abs, because 32768, the size of the lowest sample, does not fit in 16 bits.
    for (int16_t s : samples) most = std::max(most, std::abs(static_cast<int32_t>(s)));
    return most;
}

// Speaking flags form one run; returns its length.
uint32_t single_run(const std::vector<uint8_t> &flags) {
    // If the chip never spoke, both searches stop at the end and the length is 0, which fails the
    // caller's comparison.
    const auto first = std::find(flags.begin(), flags.end(), 1);
    const auto end = std::find(first, flags.end(), 0);
    EXPECT_EQ(std::find(end, flags.end(), 1), flags.end()) << "speech resumed after stopping";
    return static_cast<uint32_t>(end - first);
}

TEST(Tms5220Stream, SpeaksEveryFrameToTheStopWithoutRunningDry) {
    const uint32_t per_frame[4] = {200, 150, 100, 50};
    for (const stream_case &c : streams()) {
        for (uint8_t rate = 0; rate < 4; ++rate) {
            chip_player p;
            // Must come before the reset, which takes the frame rate from the saved value.
            p.chip.rate_select_saved = rate;
            tms5220_reset(&p.chip, 9);
            p.stream = c.stream.bytes;
            p.play();
            const std::string what = c.name + " at frame rate " + std::to_string(rate);
            EXPECT_FALSE(p.ran_dry) << what;
            // Equality shows that the whole stream was sent, the stop frame included.
            EXPECT_EQ(p.next, p.stream.size()) << what;
            // One lead-in period before the first frame and the stop frame's
            // seven periods make one more frame's worth.
            EXPECT_EQ(single_run(p.speaking), (c.frames + 1) * per_frame[rate]) << what;
            EXPECT_GT(loudest(p.samples), 8000) << what;
            EXPECT_EQ(tms5220_talk_status(&p.chip), 0) << what;
            EXPECT_EQ(p.chip.external_mode, 0) << what;
            for (int i = 0; i < 50; ++i) ASSERT_EQ(one_sample(&p.chip), -1) << what;
        }
    }
}

TEST(Tms5220Stream, SecondUtteranceSpeaksLikeTheFirst) {
    const stream_case c = streams()[1];
    chip_player p;
    p.stream = c.stream.bytes;
    p.play();
    const uint32_t first = p.speaking_count();
    // The chip is not reset between the runs, so whatever the first utterance leaves in it must
    // not alter the second. Only the stream position and the recordings start over.
    p.next = 0;
    p.speaking.clear();
    p.samples.clear();
    p.play();
    EXPECT_EQ(first, (c.frames + 1) * 200u);
    EXPECT_EQ(p.speaking_count(), first);
    EXPECT_FALSE(p.ran_dry);
    EXPECT_GT(loudest(p.samples), 8000);
}

TEST(Tms5220Stream, StarvedHostStopsEarly) {
    const stream_case c = streams()[0];
    chip_player p;
    // 40 bytes are 320 bits: six whole frames and 20 bits of the seventh, far from the 4200
    // samples of the full utterance.
    p.stream.assign(c.stream.bytes.begin(), c.stream.bytes.begin() + 40);  // no stop frame arrives
    p.play();
    EXPECT_TRUE(p.chip.buffer_empty);
    EXPECT_LT(p.speaking_count(), (c.frames + 1) * 200u);
    EXPECT_EQ(tms5220_talk_status(&p.chip), 0);
    EXPECT_EQ(p.chip.external_mode, 0);
}

}  // namespace
