// Mono 16-bit PCM WAV output.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint64_t wav_header_size = 44;

// The most samples a WAV file can describe: its RIFF size (36 + data size)
// and data size are unsigned 32-bit fields.
constexpr uint64_t wav_max_samples = (0xFFFFFFFFu - 36u) / 2u;

// Whether count samples fit the 32-bit size fields of a WAV header.
bool wav_fits(uint64_t count);

// Fills the 44-byte header for count samples (count must fit) at rate Hz,
// little-endian whatever the host's byte order.
void wav_make_header(uint8_t header[wav_header_size], uint64_t count, uint32_t rate);

// Writes header and samples to an open stream. Returns 0, or the errno of
// the first failed write (EIO when the C library left errno unset).
int wav_write_stream(FILE *f, const int16_t *samples, uint64_t count, uint32_t rate);

// Creates path and writes the WAV file, closing it. On failure prints the
// standard error report for path on err, removes the partial file (when it
// is a plain file), and returns false.
bool wav_write_file(const char *path, const int16_t *samples, uint64_t count, uint32_t rate, FILE *err);
