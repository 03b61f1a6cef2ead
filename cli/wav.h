// Mono 16-bit PCM WAV output.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint64_t wav_header_size = 44;

// The most samples a WAV file can describe: its RIFF size (36 + data size)
// and data size are unsigned 32-bit fields.
constexpr uint64_t wav_max_samples = (0xFFFFFFFFu - 36u) / 2u;

// A sample count not known when the header is written: both size fields
// then hold 0xFFFFFFFF, as streaming writers mark an open-ended file.
constexpr uint64_t wav_unknown_count = UINT64_MAX;

// Whether count samples fit the 32-bit size fields of a WAV header.
bool wav_fits(uint64_t count);

// Fills the 44-byte header for count samples (count must fit, or be
// wav_unknown_count) at rate Hz, little-endian whatever the host's byte order.
void wav_make_header(uint8_t header[wav_header_size], uint64_t count, uint32_t rate);

// Stores n samples as little-endian 16-bit values into bytes (2 n bytes).
void wav_encode_samples(uint8_t *bytes, const int16_t *samples, uint64_t n);

// Writes the whole WAV file to path through the complete-or-absent writer
// (cli/wav_out.h). On failure prints the standard error report for path on
// err and returns false; no partial file is left and an existing file at
// path is untouched.
bool wav_write_file(const char *path, const int16_t *samples, uint64_t count, uint32_t rate, FILE *err);
