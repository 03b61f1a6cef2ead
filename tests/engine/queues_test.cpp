#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/feed.h"
#include "engine/instance.h"
#include "engine/queues.h"

namespace {

struct fresh {
    orvalo_instance *o = instance_new();
    ~fresh() { instance_free(o); }
};

// Puts n samples (0, 1, 2, ...) into the store as if an utterance had made them.
void store_samples(orvalo_instance *o, uint64_t n) {
    ASSERT_TRUE(sample_store_reserve(o, o->sample_count + n));
    for (uint64_t i = 0; i < n; ++i) {
        o->samples[o->sample_count] = static_cast<int16_t>(i);
        o->talk_flags[o->sample_count] = 1;
        ++o->sample_count;
    }
}

std::vector<int32_t> reached_marks(orvalo_instance *o) {
    std::vector<int32_t> got;
    int32_t m = 0;
    while (orvalo_next_mark(o, &m)) got.push_back(m);
    return got;
}

}  // namespace

TEST(Queues, NullInstanceIsEmpty) {
    int16_t out[4];
    int32_t mark = 0;
    EXPECT_EQ(orvalo_speak(nullptr, "x"), -1);
    EXPECT_EQ(orvalo_pending_text(nullptr), 0u);
    EXPECT_EQ(orvalo_available(nullptr, 10), 0u);
    EXPECT_EQ(orvalo_read(nullptr, out, 4), 0u);
    EXPECT_EQ(orvalo_next_mark(nullptr, &mark), 0);
    orvalo_reset(nullptr);
}

TEST(Queues, SpeakQueuesTextWithoutRendering) {
    fresh f;
    EXPECT_EQ(orvalo_speak(f.o, nullptr), -1);
    EXPECT_EQ(orvalo_speak(f.o, ""), 0);
    EXPECT_EQ(orvalo_pending_text(f.o), 0u);
    EXPECT_EQ(orvalo_speak(f.o, "Hello"), 0);
    EXPECT_EQ(orvalo_speak(f.o, " world"), 0);
    EXPECT_EQ(orvalo_pending_text(f.o), 11u);
    EXPECT_EQ(orvalo_buffered(f.o), 0u);
    EXPECT_EQ(f.o->text_cap, 12u) << "the text queue grows to exactly what it needs";
    EXPECT_STREQ(reinterpret_cast<const char *>(f.o->text), "Hello world");

    f.o->emulation_failed = 1;
    EXPECT_EQ(orvalo_speak(f.o, "!"), -1);
    EXPECT_EQ(orvalo_pending_text(f.o), 12u) << "the text is queued even when it will not be spoken";
}

TEST(Queues, ReadCopiesUpToTheMaximumAndEmptyQueuesReturnZero) {
    fresh f;
    int16_t out[8];
    EXPECT_EQ(orvalo_read(f.o, out, 8), 0u);
    store_samples(f.o, 5);
    EXPECT_EQ(orvalo_available(f.o, 0), 5u);
    EXPECT_EQ(orvalo_read(f.o, out, 0), 0u);
    EXPECT_EQ(orvalo_read(f.o, nullptr, 3), 0u);
    EXPECT_EQ(orvalo_read(f.o, out, 3), 3u);
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(orvalo_read(f.o, out, 8), 2u);
    EXPECT_EQ(out[0], 3);
    const uint64_t cap = f.o->sample_cap;
    EXPECT_EQ(orvalo_read(f.o, out, 8), 0u);
    EXPECT_EQ(f.o->sample_count, 0u) << "consumed queues are emptied for reuse";
    EXPECT_EQ(f.o->sample_cap, cap) << "and keep their capacity";
}

TEST(Queues, PlaceMarksInProportionWithinTheSegment) {
    fresh f;
    f.o->utterance_len = 0;
    ASSERT_TRUE(add_pending_mark(f.o, 1));
    f.o->utterance_len = 5;
    ASSERT_TRUE(add_pending_mark(f.o, 2));
    f.o->utterance_len = 10;
    ASSERT_TRUE(add_pending_mark(f.o, 3));

    place_marks(f.o, 0, 10, 1000, 1800);
    ASSERT_EQ(f.o->mark_count, 2u);
    EXPECT_EQ(f.o->marks[0].sample, 1000u);
    EXPECT_EQ(f.o->marks[1].sample, 1400u);
    EXPECT_EQ(f.o->pending_next, 2u) << "the mark at the segment's end waits";

    f.o->sample_count = 2500;
    flush_pending_marks(f.o);
    ASSERT_EQ(f.o->mark_count, 3u);
    EXPECT_EQ(f.o->marks[2].sample, 2500u);
    EXPECT_EQ(f.o->pending_count, 0u);
}

TEST(Queues, PlaceMarksNeverDividesByZeroOrGoesBackwards) {
    fresh f;
    f.o->utterance_len = 3;
    ASSERT_TRUE(add_pending_mark(f.o, 9));
    place_marks(f.o, 2, 6, 700, 700);  // a piece that made no samples
    ASSERT_EQ(f.o->mark_count, 1u);
    EXPECT_EQ(f.o->marks[0].sample, 700u);
}

TEST(Queues, MarksAreReportedOnceReadPastInOrder) {
    fresh f;
    store_samples(f.o, 100);
    ASSERT_TRUE(push_mark(f.o, 0, 0));
    ASSERT_TRUE(push_mark(f.o, 7, 50));
    ASSERT_TRUE(push_mark(f.o, 8, 40));
    EXPECT_EQ(reached_marks(f.o), std::vector<int32_t>{0}) << "position 0 is reached before any read";
    int16_t out[100];
    ASSERT_EQ(orvalo_read(f.o, out, 45), 45u);
    EXPECT_TRUE(reached_marks(f.o).empty()) << "only the entry at the read index is looked at";
    ASSERT_EQ(orvalo_read(f.o, out, 10), 10u);
    EXPECT_EQ(reached_marks(f.o), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(orvalo_next_mark(f.o, nullptr), 0);
}

TEST(Queues, The257thMarkIsRefused) {
    fresh f;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(push_mark(f.o, i, 0));
    EXPECT_FALSE(push_mark(f.o, 256, 0));
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(add_pending_mark(f.o, i));
    EXPECT_FALSE(add_pending_mark(f.o, 256));
    EXPECT_EQ(reached_marks(f.o).size(), 256u);
}

TEST(Queues, UnreadMarksSurviveCompactionAtPositionZero) {
    fresh f;
    store_samples(f.o, 10);
    ASSERT_TRUE(push_mark(f.o, 1, 0));
    ASSERT_TRUE(push_mark(f.o, 2, 10));
    ASSERT_TRUE(push_mark(f.o, 3, 10));
    int32_t m = 0;
    ASSERT_EQ(orvalo_next_mark(f.o, &m), 1);
    int16_t out[10];
    ASSERT_EQ(orvalo_read(f.o, out, 10), 10u);
    EXPECT_EQ(orvalo_read(f.o, out, 10), 0u);  // goes idle: compaction
    ASSERT_EQ(f.o->mark_count, 2u);
    EXPECT_EQ(f.o->mark_next, 0u);
    EXPECT_EQ(f.o->marks[0].sample, 0u);
    EXPECT_EQ(reached_marks(f.o), (std::vector<int32_t>{2, 3}));
}

TEST(Queues, CompactionWaitsUntilEverythingIsConsumed) {
    fresh f;
    store_samples(f.o, 4);
    f.o->resample_phase = 0.5;
    compact_queues(f.o);
    EXPECT_EQ(f.o->sample_count, 4u);
    EXPECT_EQ(f.o->resample_phase, 0.5);
    f.o->sample_pos = 4;
    compact_queues(f.o);
    EXPECT_EQ(f.o->sample_count, 0u);
    EXPECT_EQ(f.o->resample_phase, 0.0);
}

TEST(Queues, ResetEmptiesEverythingButSettingsAndCounters) {
    fresh f;
    ASSERT_EQ(orvalo_speak(f.o, "pending text"), 0);
    store_samples(f.o, 20);
    ASSERT_TRUE(push_mark(f.o, 5, 0));
    f.o->utterance_len = 4;
    ASSERT_TRUE(add_pending_mark(f.o, 6));
    f.o->overrun_count = 3;
    f.o->cycle_accumulator = 12.5;
    const uint64_t cap = f.o->sample_cap;
    orvalo_reset(f.o);
    EXPECT_EQ(orvalo_pending_text(f.o), 0u);
    EXPECT_EQ(orvalo_buffered(f.o), 0u);
    EXPECT_EQ(orvalo_next_mark(f.o, nullptr), 0);
    EXPECT_EQ(f.o->pending_count, 0u);
    EXPECT_EQ(f.o->overrun_count, 3u);
    EXPECT_EQ(f.o->cycle_accumulator, 12.5);
    EXPECT_EQ(f.o->sample_cap, cap);
}

TEST(Queues, DroppingReadSamplesKeepsMarksInPlace) {
    fresh f;
    store_samples(f.o, 10);
    ASSERT_TRUE(push_mark(f.o, 1, 4));
    ASSERT_TRUE(push_mark(f.o, 2, 10));
    int16_t out[10];
    ASSERT_EQ(orvalo_read(f.o, out, 6), 6u);
    drop_read_samples(f.o);
    EXPECT_EQ(f.o->sample_count, 10u) << "unread samples are kept";
    ASSERT_EQ(orvalo_read(f.o, out, 4), 4u);
    drop_read_samples(f.o);
    EXPECT_EQ(f.o->sample_count, 0u);
    EXPECT_EQ(f.o->sample_pos, 0u);
    EXPECT_EQ(f.o->marks[0].sample, 0u);
    EXPECT_EQ(f.o->marks[1].sample, 0u);
    EXPECT_EQ(reached_marks(f.o), (std::vector<int32_t>{1, 2}));
}
