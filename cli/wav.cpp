// WAV writing. Every multi-byte field and sample is stored byte by byte,
// so the file is the same on little- and big-endian hosts.

#include "cli/wav.h"

#include <cstring>

#include "cli/wav_out.h"

namespace {

// Low byte first: 0x1234 is stored as 34 12. Higher bits of v are dropped.
void put_u16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t *p, uint32_t v) {
    put_u16(p, v & 0xFFFFu);
    put_u16(p + 2, v >> 16);
}

}  // namespace

bool wav_fits(uint64_t count) { return count <= wav_max_samples; }

void wav_make_header(uint8_t header[wav_header_size], uint64_t count, uint32_t rate) {
    const bool open_ended = count == wav_unknown_count;
    // The cast loses nothing only when wav_fits(count) holds, which the caller must ensure. For
    // 100 samples the data size is 200 and the RIFF size below 236.
    const uint32_t data_size = open_ended ? 0xFFFFFFFFu : static_cast<uint32_t>(2 * count);
    std::memcpy(header + 0, "RIFF", 4);
    put_u32(header + 4, open_ended ? 0xFFFFFFFFu : 36 + data_size);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);  // PCM
    put_u16(header + 22, 1);  // mono
    put_u32(header + 24, rate);
    // Bytes per second: 8000 Hz gives 16000.
    put_u32(header + 28, 2 * rate);
    put_u16(header + 32, 2);  // block align
    put_u16(header + 34, 16);  // bits per sample
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_size);
}

void wav_encode_samples(uint8_t *bytes, const int16_t *samples, uint64_t n) {
    // The cast keeps the two's complement bits, so -2 becomes 0xFFFE and is stored as FE FF.
    for (uint64_t i = 0; i < n; ++i) put_u16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
}

bool wav_write_file(const char *path, const int16_t *samples, uint64_t count, uint32_t rate, FILE *err) {
    wav_output w;
    // The count is given at opening, so the first header already holds the final sizes. After an
    // error the remaining steps are skipped, and the abort also runs when the opening itself
    // failed.
    int error = wav_output_open(&w, path, rate, count);
    if (error == 0) error = wav_output_append(&w, samples, count);
    if (error == 0) error = wav_output_finish(&w);
    if (error == 0) return true;
    wav_output_abort(&w);
    wav_output_report(err, path, error);
    return false;
}
