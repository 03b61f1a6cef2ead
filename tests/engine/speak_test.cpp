// Whole texts spoken by the bundled 6502 speech program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/feed.h"
#include "engine/instance.h"

namespace {

// Boots the bundled images and keeps the text that orvalo_create left in the buffer, so that a
// failed boot can be explained. buf starts out empty and thus is a valid string even if nothing is
// written to it.
struct talker {
    orvalo_instance *o = nullptr;
    std::string message;
    talker() {
        const std::string dir = std::string(ORVALO_SOURCE_DIR) + "/talker/bin/";
        char buf[256] = "";
        o = orvalo_create((dir + "loader.bin").c_str(), (dir + "talker.bin").c_str(), buf, sizeof buf);
        message = buf;
    }
    ~talker() { orvalo_destroy(o); }

    // The sample counts of the utterances, one orvalo_read per utterance.
    std::vector<uint64_t> utterances(const std::string &text) {
        EXPECT_EQ(orvalo_speak(o, text.c_str()), 0);
        std::vector<uint64_t> counts;
        // One orvalo_read does not go past the end of an utterance, so a block that holds any
        // utterance here gives one count for each. 1 << 22 samples are over 500 seconds at 8000
        // per second; at 8 MiB the block belongs on the heap.
        std::vector<int16_t> block(1 << 22);
        for (uint64_t n; (n = orvalo_read(o, block.data(), block.size())) > 0;) counts.push_back(n);
        return counts;
    }

    std::vector<int16_t> all_samples(const std::string &text) {
        EXPECT_EQ(orvalo_speak(o, text.c_str()), 0);
        std::vector<int16_t> out;
        // A small block will do, since the pieces are joined and the borders between utterances do
        // not matter.
        int16_t block[1024];
        for (uint64_t n; (n = orvalo_read(o, block, 1024)) > 0;) out.insert(out.end(), block, block + n);
        return out;
    }

    // The samples of each utterance, one orvalo_read per utterance.
    std::vector<std::vector<int16_t>> utterance_samples(const std::string &text) {
        EXPECT_EQ(orvalo_speak(o, text.c_str()), 0);
        std::vector<std::vector<int16_t>> out;
        std::vector<int16_t> block(1 << 22);
        for (uint64_t n; (n = orvalo_read(o, block.data(), block.size())) > 0;) {
            out.emplace_back(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return out;
    }

    uint64_t total(const std::string &text) {
        uint64_t sum = 0;
        for (uint64_t n : utterances(text)) sum += n;
        return sum;
    }
};

// A macro and not a function, because ASSERT_NE must return from the test itself to keep it from
// using a null instance.
#define NEED_TALKER(t) \
    ASSERT_NE((t).o, nullptr) << "the bundled images must boot: " << (t).message

}  // namespace

TEST(Speak, MakesLoudSpeechWithExactlyFortySamplesBeforeIt) {
    talker t;
    NEED_TALKER(t);
    // The second utterance: the first also carries the samples made while
    // the settings prologue was fed.
    const auto pieces = t.utterance_samples("Warm up.\rHello world.");
    ASSERT_EQ(pieces.size(), 2u);
    const std::vector<int16_t> &s = pieces[1];
    ASSERT_GT(s.size(), 4000u);
    size_t first_loud = 0;
    while (first_loud < s.size() && std::abs(s[first_loud]) <= 150) ++first_loud;
    // The loop stops at the first sample whose size exceeds 150, so its index is the number of
    // quiet samples before the speech: 40, or 5 ms at 8000 per second.
    EXPECT_EQ(first_loud, 40u);
    EXPECT_EQ(orvalo_overrun_count(t.o), 0u);
    EXPECT_EQ(orvalo_malformed_count(t.o), 0u);
}

TEST(Speak, IsDeterministic) {
    std::vector<int16_t> first, second;
    {
        talker t;
        NEED_TALKER(t);
        first = t.all_samples("The same text twice.");
    }
    {
        // The first talker is destroyed before this one boots. Nothing that outlives an instance
        // may leak into the samples of the next.
        talker t;
        NEED_TALKER(t);
        second = t.all_samples("The same text twice.");
    }
    EXPECT_EQ(first, second);
}

TEST(Speak, FrameRateCommandSpeaksTheRestFaster) {
    std::vector<uint64_t> slow, fast;
    {
        talker t;
        NEED_TALKER(t);
        // 0F stands where the fast text has 2F, so both texts are split at the same place and
        // their utterances can be compared one by one.
        slow = t.utterances("Hello\x04" "0Fwonderful world");
    }
    {
        talker t;
        NEED_TALKER(t);
        fast = t.utterances("Hello\x04" "2Fwonderful world");
    }
    ASSERT_EQ(slow.size(), 2u);
    ASSERT_EQ(fast.size(), 2u);
    EXPECT_EQ(slow[0], fast[0]) << "the text before the command speaks at the old frame rate";
    EXPECT_LT(static_cast<double>(fast[1]), 0.7 * static_cast<double>(slow[1]));
}

TEST(Speak, RateClockAndSpeedChangeTheLength) {
    const std::string text = "Counting one two three four five.";
    uint64_t base = 0;
    {
        talker t;
        NEED_TALKER(t);
        base = t.total(text);
    }
    // low and high bound the length relative to base. Twice the sample rate gives twice the
    // samples, clock 0.75 gives 1 / 0.75 = 1.33 times as many, and speed 2 about half, with a
    // wider margin.
    struct row {
        const char *name;
        uint32_t rate;
        double clock, speed;
        double low, high;
    } rows[] = {
        {"rate 16000", 16000, 1.0, 1.0, 1.97, 2.03},
        {"clock 0.75", 8000, 0.75, 1.0, 1.30, 1.37},
        {"speed 2", 8000, 1.0, 2.0, 0.40, 0.60},
    };
    for (const row &r : rows) {
        talker t;
        NEED_TALKER(t);
        ASSERT_EQ(orvalo_set_rate(t.o, r.rate), 0);
        ASSERT_EQ(orvalo_set_clock(t.o, r.clock), 0);
        ASSERT_EQ(orvalo_set_speed(t.o, r.speed), 0);
        const double ratio = static_cast<double>(t.total(text)) / static_cast<double>(base);
        EXPECT_GT(ratio, r.low) << r.name;
        EXPECT_LT(ratio, r.high) << r.name;
    }
}

TEST(Speak, InlineMarkIsPlacedInProportion) {
    talker t;
    NEED_TALKER(t);
    ASSERT_EQ(orvalo_speak(t.o, "Hi \x04" "3Ithere"), 0);
    // Renders the utterance without reading it, so its length is known before the mark's place is
    // worked out.
    const uint64_t n = orvalo_available(t.o, 1);
    ASSERT_GT(n, 0u);
    // The mark stands after 3 of the 8 characters of Hi there, so it falls at three eighths of the
    // samples: with n = 8000, at sample 3000. The read up to at - 1 must not yield it, and one
    // sample more must.
    const uint64_t at = 3 * n / 8;
    std::vector<int16_t> block(n);
    int32_t mark = -1;
    ASSERT_EQ(orvalo_read(t.o, block.data(), at - 1), at - 1);
    EXPECT_EQ(orvalo_next_mark(t.o, &mark), 0);
    ASSERT_EQ(orvalo_read(t.o, block.data(), 1), 1u);
    EXPECT_EQ(orvalo_next_mark(t.o, &mark), 1);
    EXPECT_EQ(mark, 3);
}

// Marks report their exact sample position, counted over everything read
// since create or reset: across utterances whose read samples the store
// dropped, across the queues emptying between two texts, and from 0 again
// after a reset. Read one sample at a time, a mark comes out once that many
// samples have been read, or with the first sample of the utterance it
// starts (which is rendered only then).
TEST(Speak, MarkPositionsCountEverySampleRead) {
    const std::string first = "Warm up.\rHi \x04" "3Ithere\r\x04" "7Ifinal words.";
    const std::string second = "More.\x04" "9I";
    std::vector<uint64_t> lengths;
    {
        // A first run over the same texts measures the utterances. Speech is deterministic, so the
        // lengths hold for the second talker too.
        talker t;
        NEED_TALKER(t);
        lengths = t.utterances(first);
        for (uint64_t n : t.utterances(second)) lengths.push_back(n);
    }
    ASSERT_EQ(lengths.size(), 4u);
    // With lengths of 1000, 800, 1200 and 500, mark 3 would be expected at 1000 + 300 = 1300, mark
    // 7 at 1800 and mark 9 at 3500.
    const uint64_t at3 = lengths[0] + 3 * lengths[1] / 8;
    const uint64_t at7 = lengths[0] + lengths[1];
    const uint64_t at9 = at7 + lengths[2] + lengths[3];

    talker t;
    NEED_TALKER(t);
    struct reached {
        int32_t mark;
        uint64_t position, read;
    };
    // Returns nothing and reports through pointers, as ASSERT_EQ requires of the function it is
    // used in. Marks are fetched before the check for n == 0, so those that come out with the
    // final empty read are recorded as well.
    const auto speak_sample_by_sample = [&t](const std::string &text, uint64_t *read, std::vector<reached> *out) {
        ASSERT_EQ(orvalo_speak(t.o, text.c_str()), 0);
        int16_t sample;
        for (;;) {
            const uint64_t n = orvalo_read(t.o, &sample, 1);
            *read += n;
            reached r{-1, 0, *read};
            while (orvalo_next_mark_at(t.o, &r.mark, &r.position)) out->push_back(r);
            if (n == 0) return;
        }
    };
    uint64_t read = 0;
    std::vector<reached> got;
    speak_sample_by_sample(first, &read, &got);
    speak_sample_by_sample(second, &read, &got);
    // Mark 7 needs one sample more than its position, as it opens an utterance that is not
    // rendered until the next read.
    const reached want[] = {{3, at3, at3}, {7, at7, at7 + 1}, {9, at9, at9}};
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].mark, want[i].mark);
        EXPECT_EQ(got[i].position, want[i].position) << "mark " << want[i].mark;
        EXPECT_EQ(got[i].read, want[i].read) << "mark " << want[i].mark;
    }
    EXPECT_EQ(read, at9);

    ASSERT_EQ(orvalo_speak(t.o, "Hi \x04" "3Ithere"), 0);
    int16_t block[256];
    ASSERT_GT(orvalo_read(t.o, block, 256), 0u);
    orvalo_reset(t.o);
    read = 0;
    got.clear();
    speak_sample_by_sample(second, &read, &got);
    ASSERT_EQ(got.size(), 1u);
    // Mark 9 ends the text, so its position must equal the samples read since the reset. The total
    // stays below at9, which rules out a count carried over from before.
    EXPECT_EQ(got[0].position, read) << "a reset starts the count again";
    EXPECT_LT(read, at9);
}

TEST(Speak, SplitAtMarksEndsTheUtteranceAtTheMark) {
    talker t;
    NEED_TALKER(t);
    ASSERT_EQ(orvalo_set_split_at_marks(t.o, 1), 0);
    ASSERT_EQ(orvalo_speak(t.o, "Hi \x04" "3Ithere\x04" "9I"), 0);
    std::vector<int16_t> block(1 << 22);
    const uint64_t first = orvalo_read(t.o, block.data(), block.size());
    ASSERT_GT(first, 0u);
    int32_t mark = -1;
    // Mark 3 is left unfetched between the two reads so that its place in the store can be looked
    // at below.
    const uint64_t second = orvalo_read(t.o, block.data(), block.size());
    EXPECT_GT(second, 0u);
    // 'Hi ' was read in full, so its samples are gone and the mark stands at
    // the start of what is left: between 'Hi ' and 'there'.
    ASSERT_GE(t.o->mark_count, 1u);
    EXPECT_EQ(t.o->marks[0].sample, 0u);
    EXPECT_EQ(t.o->sample_count, second);
    EXPECT_EQ(orvalo_next_mark(t.o, &mark), 1);
    EXPECT_EQ(mark, 3);
    EXPECT_EQ(orvalo_read(t.o, block.data(), block.size()), 0u);
    EXPECT_EQ(orvalo_next_mark(t.o, &mark), 1) << "a mark at the very end comes after the last samples";
    EXPECT_EQ(mark, 9);
}

TEST(Speak, ResetDropsAPartlyRenderedText) {
    talker t;
    NEED_TALKER(t);
    ASSERT_EQ(orvalo_speak(t.o, "One.\rTwo \x04" "5I words.\rThree."), 0);
    // Renders the beginning of the text and leaves the rest waiting, so the reset has samples,
    // text and a mark to drop.
    ASSERT_GT(orvalo_available(t.o, 1), 0u);
    orvalo_reset(t.o);
    EXPECT_EQ(orvalo_pending_text(t.o), 0u);
    EXPECT_EQ(orvalo_buffered(t.o), 0u);
    EXPECT_EQ(orvalo_next_mark(t.o, nullptr), 0);
    int16_t block[64];
    EXPECT_EQ(orvalo_read(t.o, block, 64), 0u);
    EXPECT_GT(t.total("Again."), 0u) << "the instance speaks on after a reset";
}

TEST(Speak, TheStoreHoldsOneUtteranceWhenTheCallerKeepsUp) {
    talker t;
    NEED_TALKER(t);
    std::string text;
    for (int i = 0; i < 12; ++i) text += "This is one of several lines.\r";
    ASSERT_EQ(orvalo_speak(t.o, text.c_str()), 0);
    std::vector<int16_t> block(1 << 22);
    int pieces = 0;
    for (uint64_t n; (n = orvalo_read(t.o, block.data(), block.size())) > 0; ++pieces) {
        EXPECT_EQ(t.o->sample_count, n) << "samples read before this utterance were dropped";
    }
    EXPECT_EQ(pieces, 12);
    // Twelve lines may cost no more than one doubling of the first capacity, which holds if the
    // room is used again for each utterance.
    EXPECT_LE(t.o->sample_cap, 2 * first_sample_capacity);
}

TEST(Speak, AnUtteranceBeyondTheSampleLimitFailsInsteadOfExhaustingMemory) {
    talker t;
    NEED_TALKER(t);
    t.o->sample_limit = 100000;  // 12.5 s of speech
    // With the default of 80 the line would be cut into short utterances that each stay under the
    // limit.
    ASSERT_EQ(orvalo_set_chunk(t.o, 0), 0);
    std::string line;
    while (line.size() < 2000) line += "a line that goes on and on ";
    const uint64_t samples = t.total(line);
    EXPECT_LE(samples, 100000u);
    EXPECT_EQ(t.o->emulation_failed, 1);
    // The failure lasts beyond the text that caused it: even an empty text is refused now.
    EXPECT_EQ(orvalo_speak(t.o, ""), -1) << "the caller learns that the text was not spoken";
}
