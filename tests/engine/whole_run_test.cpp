// Whole runs of the frozen talker images in tests/data: each setting's
// samples hashed and compared with the reference made by the plain path
// (table-driven core, time base after every instruction, no idle
// fast-forward), once with every fast path on and once on the plain path.
// The images and the text (carriage returns only) are kept apart from the
// bundled voice so that voice changes do not move these hashes.
//
// After an intended change of output, ORVALO_PRINT_HASHES=1 prints the plain
// path's hashes to paste below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu6502/cpu.h"
#include "engine/feed.h"
#include "engine/idle.h"
#include "engine/orvalo.h"

namespace {

struct setting {
    const char *name;
    uint32_t rate;
    double clock;
    double speed;
    uint32_t frame_rate;
    uint64_t samples;
    uint64_t hash;
};

const setting settings[] = {
    {"8k", 8000, 1.0, 1.0, 0, 172247, 0xce6d0697cfcf3600u},
    {"44k1", 44100, 1.0, 1.0, 0, 949399, 0x510bf84886808216u},
    {"8k_speed_1_4", 8000, 1.0, 1.4, 0, 122678, 0x89067c56d15d532du},
    {"8k_clock_1_25", 8000, 1.25, 1.0, 0, 137803, 0xa964013f58c9421cu},
    {"44k1_clock_0_8_speed_0_7", 44100, 0.8, 0.7, 0, 1688697, 0xdb959062aeee885au},
    {"8k_frame_rate_2", 8000, 1.0, 1.0, 2, 85941, 0xf9a18a9fe8aa016eu},
};

std::string read_text() {
    const std::string path = std::string(ORVALO_SOURCE_DIR) + "/tests/data/whole_run.txt";
    std::string text;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

struct run {
    uint64_t samples = 0;
    uint64_t hash = 14695981039346656037u;  // FNV-1a over the little-endian samples
    std::string error;
};

run speak(const setting &s, const std::string &text) {
    run r;
    // The processor's registers outlive instances; start from a clean one.
    cpu_reset();
    cpu.status = cpu_flag_u;
    const std::string dir = std::string(ORVALO_SOURCE_DIR) + "/tests/data/";
    char message[256] = "";
    orvalo_instance *o = orvalo_create((dir + "loader.bin").c_str(), (dir + "talker.bin").c_str(), message,
                                       sizeof message);
    if (!o) {
        r.error = message;
        return r;
    }
    if (orvalo_set_rate(o, s.rate) != 0 || orvalo_set_clock(o, s.clock) != 0 || orvalo_set_speed(o, s.speed) != 0 ||
        orvalo_set_frame_rate(o, s.frame_rate) != 0 || orvalo_speak(o, text.c_str()) != 0) {
        r.error = "a setting or orvalo_speak failed";
    }
    int16_t block[4096];
    for (uint64_t n; (n = orvalo_read(o, block, 4096)) > 0;) {
        for (uint64_t i = 0; i < n; ++i) {
            const uint16_t v = static_cast<uint16_t>(block[i]);
            for (uint8_t byte : {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}) {
                r.hash ^= byte;
                r.hash *= 1099511628211u;
            }
        }
        r.samples += n;
    }
    if (orvalo_overrun_count(o) != 0) r.error = "emulation overruns";
    orvalo_destroy(o);
    return r;
}

class WholeRun : public ::testing::TestWithParam<setting> {
protected:
    void TearDown() override { feed_set_plain(false); }
};

TEST_P(WholeRun, FastAndPlainPathsGiveTheReferenceSamples) {
    const setting &s = GetParam();
    const std::string text = read_text();
    ASSERT_FALSE(text.empty()) << "tests/data/whole_run.txt is missing";
    ASSERT_EQ(text.find('\n'), std::string::npos) << "the text must keep carriage returns only";

    feed_set_plain(true);
    const run plain = speak(s, text);
    feed_set_plain(false);
    const uint64_t skipped_before = idle_skipped_instructions;
    const run fast = speak(s, text);
    if (std::getenv("ORVALO_PRINT_HASHES"))
        std::printf("    {\"%s\", %u, %g, %g, %u, %llu, 0x%016llxu},\n", s.name, s.rate, s.clock, s.speed, s.frame_rate,
                    static_cast<unsigned long long>(plain.samples), static_cast<unsigned long long>(plain.hash));

    ASSERT_EQ(plain.error, "");
    ASSERT_EQ(fast.error, "");
    EXPECT_EQ(plain.samples, s.samples);
    EXPECT_EQ(plain.hash, s.hash);
    EXPECT_EQ(fast.samples, plain.samples);
    EXPECT_EQ(fast.hash, plain.hash);
    // The fast run did skip its waits.
    EXPECT_GT(idle_skipped_instructions - skipped_before, fast.samples / 8);
}

INSTANTIATE_TEST_SUITE_P(Settings, WholeRun, ::testing::ValuesIn(settings),
                         [](const ::testing::TestParamInfo<setting> &info) { return std::string(info.param.name); });

}  // namespace
