// read_text_stream: a stream delivered in uneven pieces, possibly failing part
// way, gives either exactly its bytes up to the first NUL or a read failure
// (never a partial text), and never reads outside its buffers.
//
// Input: byte 0 is the largest piece a read delivers (0 means 1), byte 1 the
// piece after which reads fail (0: never); the rest is the file's bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/types.h>

#include "cli/text_file.h"
#include "fuzz/fuzz_support.h"

namespace {

struct piecewise {
    const uint8_t *data;
    size_t size;
    size_t at;
    size_t piece;
    unsigned fail_after;
    unsigned reads;
    bool failed;
};

ssize_t read_piece(void *cookie, char *buffer, size_t size)
{
    auto &s = *static_cast<piecewise *>(cookie);
    if (s.fail_after != 0 && s.reads >= s.fail_after) {
        s.failed = true;
        errno = EIO;
        return -1;
    }
    ++s.reads;
    size_t n = s.size - s.at;
    if (n > s.piece) {
        n = s.piece;
    }
    if (n > size) {
        n = size;
    }
    std::memcpy(buffer, s.data + s.at, n);
    s.at += n;
    return static_cast<ssize_t>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    auto *bytes = static_cast<uint8_t *>(fuzz_copy(data + 2, size - 2));
    if (bytes == nullptr) {
        return 0;
    }
    piecewise s{bytes, size - 2, 0, data[0] == 0 ? 1u : data[0], data[1], 0, false};
    cookie_io_functions_t io{};
    io.read = read_piece;
    FILE *f = fopencookie(&s, "r", io);
    // The stream's own buffer would hide the piece sizes.
    if (f != nullptr && setvbuf(f, nullptr, _IONBF, 0) == 0) {
        FILE *err = std::tmpfile();
        char *text = read_text_stream(f, "input", err != nullptr ? err : stderr);
        // A failed read anywhere is a failure, and only that is.
        fuzz_check((text == nullptr) == s.failed);
        if (text != nullptr) {
            size_t expected = 0;
            while (expected < s.size && bytes[expected] != 0) {
                ++expected;
            }
            fuzz_check(std::strlen(text) == expected && std::memcmp(text, bytes, expected) == 0);
            fuzz_check(s.at == s.size);
        }
        std::free(text);
        if (err != nullptr) {
            std::fclose(err);
        }
    }
    if (f != nullptr) {
        std::fclose(f);
    }
    std::free(bytes);
    return 0;
}
