// WAV output: the header layout, the 32-bit size limit and failed writes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/wav.h"
#include "cli_support.h"

#ifdef __linux__
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// These tests check WAV output byte by byte: header fields are decoded with the little-endian
// readers, and written files are read back and compared. The failure tests make opening or writing
// fail, then check the false result, the report on the captured stream and what is left on disk.
// Some of them change process-wide state, namely the write hook, the file-size limit or a signal
// handler, and restore it before their assertions on the outcome.
uint32_t u32_at(const std::string &b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// The cast to uint8_t comes before widening because plain char may be signed, and a byte such as
// 0xFF would otherwise smear ones over the upper bits. The caller makes sure that at + 1 is inside
// the string.
uint32_t u16_at(const std::string &b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

TEST(WavHeader, FieldsForZeroAndSomeSamples) {
    const struct {
        uint64_t count;
        uint32_t rate;
    } cases[] = {{0, 8000}, {3, 8000}, {70000, 22050}, {wav_max_samples, 192000}};
    for (const auto &c : cases) {
        uint8_t raw[wav_header_size];
        wav_make_header(raw, c.count, c.rate);
        const std::string h(reinterpret_cast<const char *>(raw), sizeof raw);
        SCOPED_TRACE(c.count);
        EXPECT_EQ(h.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own 8 bytes of tag and length, so a 44-byte header
        // contributes 36. Three samples give 36 + 6 = 42.
        EXPECT_EQ(u32_at(h, 4), 36 + 2 * c.count);
        EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32_at(h, 16), 16u);
        EXPECT_EQ(u16_at(h, 20), 1u);
        EXPECT_EQ(u16_at(h, 22), 1u);
        EXPECT_EQ(u32_at(h, 24), c.rate);
        // Bytes per second is the rate times one channel times two bytes, so 8000 gives 16000.
        EXPECT_EQ(u32_at(h, 28), 2 * c.rate);
        EXPECT_EQ(u16_at(h, 32), 2u);
        EXPECT_EQ(u16_at(h, 34), 16u);
        EXPECT_EQ(h.substr(36, 4), "data");
        EXPECT_EQ(u32_at(h, 40), 2 * c.count);
    }
}

TEST(WavHeader, SizeLimitIsWhereTheRiffSizeStillFits) {
    EXPECT_TRUE(wav_fits(0));
    // 36 + 2 x 2147483629 is 4294967294, one below the 32-bit maximum; one more sample adds 2 and
    // passes it.
    EXPECT_TRUE(wav_fits(2147483629u));
    EXPECT_FALSE(wav_fits(2147483630u));  // 36 + 2 x count would pass 0xFFFFFFFF
    EXPECT_FALSE(wav_fits(uint64_t{1} << 31));
    // Here 36 + 2 x count wraps even in 64 bits, to 34, so a check that simply computed the sum
    // would accept it.
    EXPECT_FALSE(wav_fits(UINT64_MAX));
    EXPECT_LE(36 + 2 * wav_max_samples, uint64_t{0xFFFFFFFF});
}

TEST(WavFile, SamplesAreLittleEndianAfterTheHeader) {
    scratch_dir dir;
    const int16_t samples[] = {0, 1, -1, 32767, -32768, 0x1234};
    const std::string path = dir.file("out.wav");
    captured_stream err;
    ASSERT_TRUE(wav_write_file(path.c_str(), samples, 6, 8000, err.file));
    EXPECT_EQ(err.text(), "");
    const std::string b = read_bytes(path);
    ASSERT_EQ(b.size(), wav_header_size + 12);
    // The length 12 is needed because the expected bytes begin with NUL. The values cover both
    // signs and both extremes, and 0x1234 stored as 34 12 shows the byte order.
    EXPECT_EQ(b.substr(44), std::string("\x00\x00\x01\x00\xff\xff\xff\x7f\x00\x80\x34\x12", 12));
}

// Whether sox's reader accepts the file and agrees on its shape.
TEST(WavFile, SoxReadsTheFile) {
    if (std::system("command -v soxi >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soxi (from sox) is not installed";
    scratch_dir dir;
    // More than one write block, at a rate other than the native one.
    std::vector<int16_t> samples(10000);
    // The product passes 32767 and wraps into negative samples too; the last one, 9999 x 7 =
    // 69993, becomes 4457.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 7);
    const struct {
        uint64_t count;
        uint32_t rate;
    } cases[] = {{0, 8000}, {10000, 22050}};
    for (const auto &c : cases) {
        const std::string path = dir.file("sox" + std::to_string(c.count) + ".wav");
        captured_stream err;
        ASSERT_TRUE(wav_write_file(path.c_str(), samples.data(), c.count, c.rate, err.file));
        const std::string report = dir.file("soxi.txt");
        // The first command creates the report and the others append, so the lines come out as
        // rate, channels, bits, sample count and encoding. The && chain makes any failing query
        // fail the whole command.
        const std::string command = "soxi -r '" + path + "' > '" + report + "' && soxi -c '" + path + "' >> '" +
                                    report + "' && soxi -b '" + path + "' >> '" + report + "' && soxi -s '" +
                                    path + "' >> '" + report + "' && soxi -e '" + path + "' >> '" + report + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(read_bytes(report), std::to_string(c.rate) + "\n1\n16\n" + std::to_string(c.count) +
                                          "\nSigned Integer PCM\n");
    }
}

TEST(WavFile, UnopenablePathGivesTheStandardErrorReport) {
    scratch_dir dir;
    const std::string path = dir.file("no/such/dir/out.wav");
    captured_stream err;
    const int16_t sample = 0;
    EXPECT_FALSE(wav_write_file(path.c_str(), &sample, 1, 8000, err.file));
    EXPECT_EQ(err.text(), path + ": " + std::strerror(ENOENT) + "\n");
}

TEST(WavFile, FailedWriteIsReportedAndLeavesNothing) {
    scratch_dir dir;
    const std::string path = dir.file("out.wav");
    // Every write fails as on a full disk.
    const auto saved = atomic_file_write_call;
    // A lambda without captures converts to the plain function pointer that the hook holds.
    atomic_file_write_call = [](int, const void *, size_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    captured_stream err;
    const int16_t sample = 0;
    const bool written = wav_write_file(path.c_str(), &sample, 1, 8000, err.file);
    // The hook is global, so it goes back before any assertion; left in place, it would break
    // later tests that write files.
    atomic_file_write_call = saved;
    EXPECT_FALSE(written);
    EXPECT_EQ(err.text(), path + ": " + std::strerror(ENOSPC) + "\n");
    // Checking the whole directory catches a leftover temporary file as well as the target.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

#ifdef __linux__
// A file-size limit makes the writes fail part way, as a full disk would.
TEST(WavFile, PartialFileIsRemovedWhenWritingFails) {
    scratch_dir dir;
    const std::string path = dir.file("partial.wav");
    // 200000 samples take 400000 bytes plus the header, well past the 65536-byte limit set below.
    std::vector<int16_t> samples(200000);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
    // can raise the soft one again.
    rlimit small = old_limit;
    small.rlim_cur = 65536;
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    captured_stream err;
    const bool written = wav_write_file(path.c_str(), samples.data(), samples.size(), 8000, err.file);
    // The limit covers every file the process writes, so it is lifted before the assertions, whose
    // output may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(err.text(), path + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WavFile, FullDeviceIsReportedAndNotRemoved) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    captured_stream err;
    std::vector<int16_t> samples(100000);
    EXPECT_FALSE(wav_write_file("/dev/full", samples.data(), samples.size(), 8000, err.file));
    EXPECT_EQ(err.text(), std::string("/dev/full: ") + std::strerror(ENOSPC) + "\n");
    // Cleaning up after a failed write must not delete a device node that existed beforehand.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}
#endif

}  // namespace
