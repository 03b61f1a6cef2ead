// Reading the text file: whole-file reads, the NUL cut-off and refusals.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/text_file.h"
#include "cli_support.h"

namespace {

// Each test hands the reader a file or stream together with a captured error stream, then checks
// both the returned text and the report. A successful read returns a NUL-terminated heap buffer
// that the caller owns; text_ptr releases it with std::free, where the default deleter would
// wrongly use delete. A refusal returns null and writes one line made of the name, a colon and the
// reason.
struct freed {
    void operator()(char *p) const { std::free(p); }
};
using text_ptr = std::unique_ptr<char, freed>;

TEST(ReadTextFile, TextEndsAtTheFirstNul) {
    scratch_dir dir;
    // Both sides are std::string so that a NUL can sit inside the bytes. The explicit length
    // matters: std::string("one\0two", 7) keeps seven bytes, while the plain literal would stop at
    // three.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"Hello world.\r\n", "Hello world.\r\n"},  // no newline translation
        {std::string("one\0two", 7), "one"},
        {std::string("\0rest", 5), ""},
        {"caf\xc3\xa9\xff", "caf\xc3\xa9\xff"},
    };
    for (const auto &c : cases) {
        const std::string path = dir.write("text.txt", c.bytes);
        captured_stream err;
        const text_ptr text(read_text_file(path.c_str(), err.file));
        // This must stop the test, because building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text.get()), c.text);
        EXPECT_EQ(err.text(), "");
    }
}

TEST(ReadTextFile, LargeFileIsReadWhole) {
    scratch_dir dir;
    std::string bytes(300000, 'a');
    // The odd last byte makes a lost or repeated tail show up in the comparison.
    bytes.back() = 'z';
    const std::string path = dir.write("big.txt", bytes);
    captured_stream err;
    const text_ptr text(read_text_file(path.c_str(), err.file));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get()), bytes);
}

TEST(ReadTextFile, MissingFileGivesTheStandardErrorReport) {
    scratch_dir dir;
    const std::string path = dir.file("absent.txt");
    captured_stream err;
    EXPECT_EQ(read_text_file(path.c_str(), err.file), nullptr);
    EXPECT_EQ(err.text(), path + ": " + std::strerror(ENOENT) + "\n");
}

TEST(ReadTextFile, DirectoryIsRefusedWithoutReadingIt) {
    scratch_dir dir;
    captured_stream err;
    const std::string path = dir.path.string();
    EXPECT_EQ(read_text_file(path.c_str(), err.file), nullptr);
    const std::string report = err.text();
#ifdef __linux__
    // Linux opens a directory for reading; the read is what fails.
    EXPECT_EQ(report, path + ": read failed\n");
#else
    // rfind with position 0 can match only at the start, so this is a prefix test; the reason
    // after the colon depends on the platform.
    EXPECT_EQ(report.rfind(path + ": ", 0), 0u) << report;
#endif
}

TEST(ReadTextFile, SizeCapIsExact) {
    // Sparse files: reading them costs no disk.
    scratch_dir dir;
    const std::string at_cap = dir.file("at-cap.txt"), past_cap = dir.file("past-cap.txt");
    dir.write("at-cap.txt", "Hi");
    // Growing the file fills it with zero bytes, so the text still ends after "Hi" while the size
    // sits exactly on the cap.
    std::filesystem::resize_file(at_cap, text_file_max_bytes);
    dir.write("past-cap.txt", "Hi");
    std::filesystem::resize_file(past_cap, text_file_max_bytes + 1);
    {
        // The inner scope frees the large buffer before the second read.
        captured_stream err;
        const text_ptr text(read_text_file(at_cap.c_str(), err.file));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text.get()), "Hi");
        EXPECT_EQ(err.text(), "");
    }
    captured_stream err;
    EXPECT_EQ(read_text_file(past_cap.c_str(), err.file), nullptr);
    EXPECT_EQ(err.text(), past_cap + ": text too large (more than 256 MiB)\n");
}

#ifdef __GLIBC__
// A stream that yields some text and then fails, as a disk with a bad sector
// or a vanished network file does.
ssize_t read_then_fail(void *cookie, char *buffer, size_t size) {
    int &calls = *static_cast<int *>(cookie);
    // The first call sees 0 and delivers text; each later call fails.
    if (calls++ > 0) {
        errno = EIO;
        return -1;
    }
    // A read hook must not store more than the size it was given.
    const size_t n = size < 5 ? size : 5;
    std::memcpy(buffer, "Hello", n);
    return static_cast<ssize_t>(n);
}

TEST(ReadTextFile, ReadErrorPartWayIsAReadFailure) {
    int calls = 0;
    cookie_io_functions_t io{};
    io.read = read_then_fail;
    // The stream keeps a pointer to calls, which therefore has to outlive it.
    FILE *f = fopencookie(&calls, "r", io);
    ASSERT_NE(f, nullptr);
    captured_stream err;
    EXPECT_EQ(read_text_stream(f, "flaky.txt", err.file), nullptr);
    std::fclose(f);
    // A second call proves the failure came after some text had been delivered.
    EXPECT_GE(calls, 2);
    EXPECT_EQ(err.text(), "flaky.txt: read failed\n");
}
#endif

}  // namespace
