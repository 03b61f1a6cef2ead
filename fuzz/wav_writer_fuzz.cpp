// The WAV writer under failing writes: whatever write fails (by a byte budget
// that runs out), and whether the run finishes, aborts or announced a wrong
// sample count, the target ends up either holding exactly the header and the
// samples or as it was before, and no temporary file is left beside it.
//
// Input: byte 0 is the write budget in 64-byte steps (255: unlimited), byte 1
// the samples per append (0 means 1), byte 2 flags (bit 0: a previous target
// exists, bit 1: the count is announced up front, bit 2: announced one too
// many, bit 3: abort instead of finishing); the rest is the samples.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "cli/atomic_file.h"
#include "cli/wav.h"
#include "cli/wav_out.h"
#include "fuzz/fuzz_support.h"

namespace {

long budget = 0;

long write_within_budget(int fd, const void *bytes, size_t n)
{
    if (budget >= 0) {
        if (static_cast<long>(n) > budget) {
            errno = ENOSPC;
            return -1;
        }
        budget -= static_cast<long>(n);
    }
    return static_cast<long>(::write(fd, bytes, n));
}

std::filesystem::path scratch;

void remove_scratch()
{
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

std::string file_bytes(const std::filesystem::path &p)
{
    std::string out;
    FILE *f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) {
        return "(absent)";
    }
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
        out.append(block, n);
    }
    std::fclose(f);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    atomic_file_write_call = write_within_budget;
    // A folder per input, in TMPDIR, which scripts/test-fuzz.sh clears after
    // a crash; libFuzzer's exits skip atexit handlers.
    std::string name = (std::filesystem::temp_directory_path() / "orvalo-fuzz-wav-XXXXXX").string();
    fuzz_check(mkdtemp(name.data()) != nullptr);
    scratch = name;
    const std::filesystem::path target = scratch / "out.wav";
    std::error_code ec;
    std::filesystem::remove(target, ec);
    const uint8_t flags = data[2];
    const std::string before = (flags & 1) != 0 ? "previous contents" : "(absent)";
    if ((flags & 1) != 0) {
        FILE *f = std::fopen(target.c_str(), "wb");
        fuzz_check(f != nullptr && std::fputs(before.c_str(), f) >= 0 && std::fclose(f) == 0);
    }

    const uint64_t count = (size - 3) / 2;
    auto *samples = static_cast<int16_t *>(std::malloc(count * sizeof(int16_t) + 1));
    if (samples == nullptr) {
        remove_scratch();
        return 0;
    }
    std::memcpy(samples, data + 3, count * sizeof(int16_t));
    const uint64_t announced = (flags & 2) == 0 ? wav_unknown_count : count + ((flags & 4) != 0 ? 1 : 0);
    const uint64_t step = data[1] == 0 ? 1 : data[1];

    budget = data[0] == 255 ? -1 : static_cast<long>(data[0]) * 64;
    wav_output w;
    int error = wav_output_open(&w, target.c_str(), 8000, announced);
    for (uint64_t at = 0; error == 0 && at < count; at += step) {
        error = wav_output_append(&w, samples + at, count - at < step ? count - at : step);
    }
    const bool aborted = (flags & 8) != 0;
    if (error == 0 && !aborted) {
        error = wav_output_finish(&w);
    }
    if (error != 0 || aborted) {
        wav_output_abort(&w);
    }

    std::string expected = before;
    if (error == 0 && !aborted) {
        uint8_t header[wav_header_size];
        wav_make_header(header, count, 8000);
        expected.assign(reinterpret_cast<const char *>(header), sizeof header);
        for (uint64_t i = 0; i < count; ++i) {
            const auto v = static_cast<uint16_t>(samples[i]);
            expected.push_back(static_cast<char>(v & 0xFF));
            expected.push_back(static_cast<char>(v >> 8));
        }
    }
    fuzz_check(file_bytes(target) == expected);
    // A wrong announced count can never succeed.
    fuzz_check(announced == wav_unknown_count || announced == count || error != 0 || aborted);
    size_t entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(scratch)) {
        (void)e;
        ++entries;
    }
    fuzz_check(entries == (expected == "(absent)" ? 0u : 1u));
    std::free(samples);
    remove_scratch();
    return 0;
}
