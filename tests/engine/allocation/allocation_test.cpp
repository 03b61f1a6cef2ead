// Allocation failures at each site of the engine, made one at a time by the
// test build's refusal hook, with the bundled speech program. Whatever fails,
// the caller is told through orvalo_failed, and what comes out is speech the
// working engine makes too: never samples at the wrong rate, never part of
// an utterance.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/alloc.h"
#include "engine/orvalo.h"

namespace {

using utterance = std::vector<int16_t>;

// Refuses the allocation number `occurrence` (from 0) at `site`.
struct refusal {
    allocation_site site;
    int occurrence;
    int seen;
    bool fired;
};
refusal current_refusal{};

bool refuse(allocation_site site) {
    if (site != current_refusal.site) return false;
    if (current_refusal.seen++ != current_refusal.occurrence) return false;
    current_refusal.fired = true;
    return true;
}

// An instance at the given output rate that has spoken a warm-up line, so
// that the settings prologue and the store's first growth lie behind it.
struct talker {
    orvalo_instance *o = nullptr;
    explicit talker(uint32_t rate) {
        const std::string dir = std::string(ORVALO_SOURCE_DIR) + "/talker/bin/";
        char buf[256] = "";
        o = orvalo_create((dir + "loader.bin").c_str(), (dir + "talker.bin").c_str(), buf, sizeof buf);
        EXPECT_NE(o, nullptr) << buf;
        if (o) {
            EXPECT_EQ(orvalo_set_rate(o, rate), 0);
            EXPECT_EQ(orvalo_speak(o, "Warm up."), 0);
            utterances();
        }
    }
    ~talker() {
        allocation_refused = nullptr;
        orvalo_destroy(o);
    }
    // One orvalo_read per utterance until one returns 0.
    std::vector<utterance> utterances() {
        std::vector<utterance> out;
        std::vector<int16_t> block(1 << 22);
        for (uint64_t n; (n = orvalo_read(o, block.data(), block.size())) > 0;) {
            out.emplace_back(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return out;
    }
};

const char *const text =
    "Hello world.\rOne more line to speak.\rA third line, somewhat longer than the others.\r"
    "And a fourth line, so that the store must grow to hold them all.";

std::vector<utterance> good_run(uint32_t rate) {
    talker t(rate);
    if (!t.o) return {};
    EXPECT_EQ(orvalo_speak(t.o, text), 0);
    return t.utterances();
}

utterance joined(std::vector<utterance>::const_iterator begin, std::vector<utterance>::const_iterator end) {
    utterance all;
    for (auto u = begin; u != end; ++u) all.insert(all.end(), u->begin(), u->end());
    return all;
}

// Address space in use, from /proc; 0 when it cannot be read.
uint64_t address_space_in_use() {
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    const int got = std::fscanf(f, "%llu", &pages);
    std::fclose(f);
    return got == 1 ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// The sanitizers reserve terabytes of address space and valgrind runs the
// program on its own allocator, so a limit on it means nothing there.
bool address_space_limit_applies() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#endif
#endif
    const char *preload = std::getenv("LD_PRELOAD");
    return !(preload && std::string(preload).find("valgrind") != std::string::npos) &&
           std::getenv("VALGRIND_LAUNCHER") == nullptr;
}

// What a failure at a site leaves behind.
enum class outcome {
    not_queued,    // orvalo_speak returns -1 and nothing is spoken
    retried,       // nothing comes out at first; the next reads speak it all
    engine_stops,  // the utterances before the failure, then nothing
    one_dropped,   // every utterance but the failing one
};

}  // namespace

TEST(AllocationFailure, EverySiteIsReportedAndNothingWrongComesOut) {
    // The store-growth row renders the whole text before reading any of it,
    // so that the store must grow while the chip speaks; at 48 kHz each
    // converted utterance needs a larger store instead.
    struct row {
        allocation_site site;
        const char *name;
        uint32_t rate;
        bool render_all_first;
        outcome expected;
    } rows[] = {
        {allocation_site::text_queue, "text queue", 16000, false, outcome::not_queued},
        {allocation_site::scratch, "scratch", 16000, false, outcome::retried},
        {allocation_site::utterance, "utterance buffer", 16000, false, outcome::retried},
        {allocation_site::sample_store, "store growth", 8000, true, outcome::engine_stops},
        {allocation_site::sample_store, "store for conversion", 48000, false, outcome::one_dropped},
        {allocation_site::resampler, "resampler", 16000, false, outcome::one_dropped},
    };
    for (const row &r : rows) {
        const std::vector<utterance> good = good_run(r.rate);
        ASSERT_EQ(good.size(), 4u);
        int walked = 0;
        for (int occurrence = 0;; ++occurrence) {
            SCOPED_TRACE(std::string(r.name) + ", allocation " + std::to_string(occurrence));
            talker t(r.rate);
            ASSERT_NE(t.o, nullptr);
            current_refusal = refusal{r.site, occurrence, 0, false};
            allocation_refused = refuse;
            const int spoken = orvalo_speak(t.o, text);
            if (r.render_all_first) orvalo_available(t.o, UINT64_MAX);
            std::vector<utterance> out = t.utterances();
            if (!current_refusal.fired) {
                // Past the last allocation at this site: a clean run.
                EXPECT_EQ(spoken, 0);
                EXPECT_EQ(orvalo_failed(t.o), 0);
                EXPECT_EQ(joined(out.begin(), out.end()), joined(good.begin(), good.end()));
                break;
            }
            ++walked;
            const int failed = orvalo_failed(t.o);
            EXPECT_NE(failed & ORVALO_FAILED_MEMORY, 0);
            switch (r.expected) {
            case outcome::not_queued:
                EXPECT_EQ(spoken, -1);
                EXPECT_TRUE(out.empty());
                EXPECT_EQ(orvalo_pending_text(t.o), 0u);
                break;
            case outcome::retried:
                EXPECT_EQ(spoken, 0);
                EXPECT_TRUE(out.empty());
                EXPECT_EQ(orvalo_pending_text(t.o), std::string(text).size()) << "the text stays queued";
                EXPECT_EQ(t.utterances(), good) << "a later read speaks it in full";
                break;
            case outcome::engine_stops: {
                EXPECT_NE(failed & ORVALO_FAILED_EMULATION, 0);
                const utterance all = joined(out.begin(), out.end());
                bool whole_utterances = false;
                for (auto end = good.begin(); end != good.end(); ++end) {
                    whole_utterances = whole_utterances || all == joined(good.begin(), end);
                }
                EXPECT_TRUE(whole_utterances) << "the output ends where an utterance of the clean run ends";
                break;
            }
            case outcome::one_dropped: {
                EXPECT_EQ(failed & ORVALO_FAILED_EMULATION, 0);
                ASSERT_EQ(out.size(), good.size() - 1);
                size_t dropped = 0;
                while (dropped < out.size() && out[dropped] == good[dropped]) ++dropped;
                for (size_t i = dropped; i < out.size(); ++i) {
                    // Converted from where the dropped one began, so it may
                    // gain or lose the one sample the phase decides.
                    const long gained = static_cast<long>(out[i].size()) - static_cast<long>(good[i + 1].size());
                    EXPECT_LE(std::labs(gained), 1L) << "utterance " << i + 1 << " after dropping " << dropped;
                }
                break;
            }
            }
            allocation_refused = nullptr;
            orvalo_reset(t.o);
            EXPECT_EQ(orvalo_failed(t.o) & ORVALO_FAILED_MEMORY, 0) << "a reset clears the memory failure";
            EXPECT_EQ(orvalo_failed(t.o) & ORVALO_FAILED_EMULATION, failed & ORVALO_FAILED_EMULATION)
                << "but not a stopped machine";
            ASSERT_LT(occurrence, 40) << "the site keeps allocating";
        }
        EXPECT_GT(walked, 0) << r.name << " was never reached";
    }
}

// A 64 MB text under an address-space limit that holds its queued copy but
// not the room to prepare it: no sample comes out, and the failure says so
// instead of the text passing for spoken silence. Runs in a child process so
// that the limit binds nothing else.
TEST(AllocationFailure, BigTextUnderAnAddressSpaceLimit) {
    if (!address_space_limit_applies()) GTEST_SKIP() << "address-space limits mean nothing under the sanitizers";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        talker t(8000);
        if (!t.o) _exit(10);
        const std::string big(64u << 20, 'a');
        const uint64_t in_use = address_space_in_use();
        if (in_use == 0) _exit(11);
        const rlimit limit{in_use + (100u << 20), in_use + (100u << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(12);
        if (orvalo_speak(t.o, big.c_str()) != 0) _exit(13);
        int16_t block[1024];
        if (orvalo_read(t.o, block, 1024) != 0) _exit(14);
        _exit((orvalo_failed(t.o) & ORVALO_FAILED_MEMORY) != 0 ? 0 : 15);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 13: the text could not even be queued; 14: samples came out; 15: the
    // failure went unreported.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The store's first growth happens while the loader runs; when it fails,
// creation says so instead of blaming the loader.
TEST(AllocationFailure, StoreRefusedDuringTheBoot) {
    current_refusal = refusal{allocation_site::sample_store, 0, 0, false};
    allocation_refused = refuse;
    const std::string dir = std::string(ORVALO_SOURCE_DIR) + "/talker/bin/";
    char message[256] = "";
    orvalo_instance *o = orvalo_create((dir + "loader.bin").c_str(), (dir + "talker.bin").c_str(), message, sizeof message);
    allocation_refused = nullptr;
    EXPECT_TRUE(current_refusal.fired);
    EXPECT_EQ(o, nullptr);
    EXPECT_STREQ(message, "out of memory");
    orvalo_destroy(o);
}
