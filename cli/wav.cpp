// WAV writing. Every multi-byte field and sample is stored byte by byte,
// so the file is the same on little- and big-endian hosts.

#include "cli/wav.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

void put_u16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t *p, uint32_t v) {
    put_u16(p, v & 0xFFFFu);
    put_u16(p + 2, v >> 16);
}

int write_error() { return errno != 0 ? errno : EIO; }

bool write_all(FILE *f, const uint8_t *bytes, size_t n) {
    errno = 0;
    return std::fwrite(bytes, 1, n, f) == n;
}

void report(FILE *err, const char *path, int error) {
    std::fprintf(err, "%s: %s\n", path, std::strerror(error));
}

// Removes what a failed write left, unless path names something other than
// a plain file (a device such as /dev/full must never be deleted).
void remove_partial(const char *path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (std::filesystem::symlink_status(p, ec).type() == std::filesystem::file_type::regular)
        std::filesystem::remove(p, ec);
}

}  // namespace

bool wav_fits(uint64_t count) { return count <= wav_max_samples; }

void wav_make_header(uint8_t header[wav_header_size], uint64_t count, uint32_t rate) {
    const uint32_t data_size = static_cast<uint32_t>(2 * count);
    std::memcpy(header + 0, "RIFF", 4);
    put_u32(header + 4, 36 + data_size);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);  // PCM
    put_u16(header + 22, 1);  // mono
    put_u32(header + 24, rate);
    put_u32(header + 28, 2 * rate);
    put_u16(header + 32, 2);  // block align
    put_u16(header + 34, 16);  // bits per sample
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_size);
}

int wav_write_stream(FILE *f, const int16_t *samples, uint64_t count, uint32_t rate) {
    uint8_t header[wav_header_size];
    wav_make_header(header, count, rate);
    if (!write_all(f, header, sizeof header)) return write_error();

    constexpr uint64_t block = 4096;
    uint8_t bytes[2 * block];
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = count - done < block ? count - done : block;
        for (uint64_t i = 0; i < n; ++i) put_u16(bytes + 2 * i, static_cast<uint16_t>(samples[done + i]));
        if (!write_all(f, bytes, static_cast<size_t>(2 * n))) return write_error();
        done += n;
    }
    errno = 0;
    if (std::fflush(f) != 0) return write_error();
    return 0;
}

bool wav_write_file(const char *path, const int16_t *samples, uint64_t count, uint32_t rate, FILE *err) {
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr) {
        report(err, path, errno);
        return false;
    }
    int error = wav_write_stream(f, samples, count, rate);
    errno = 0;
    if (std::fclose(f) != 0 && error == 0) error = write_error();
    if (error == 0) return true;
    report(err, path, error);
    remove_partial(path);
    return false;
}
