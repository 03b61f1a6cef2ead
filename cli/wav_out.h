// Streaming WAV output: the header goes out first, samples are appended as
// they are made, and the sizes are patched in at the end. The file is
// complete or absent (cli/atomic_file.h); standard output is streamed with
// open-ended sizes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cli/atomic_file.h"
#include "cli/wav.h"

struct wav_output {
    atomic_file file;
    uint32_t rate = 0;
    uint64_t header_count = wav_unknown_count;  // the count the header was written with
    uint64_t count = 0;                         // samples appended so far
    int error = 0;                              // the first failure's errno, kept
    uint64_t buffered = 0;                      // bytes waiting in buffer
    uint8_t buffer[16384];
};

// Opens path and writes the header. expected_count is the number of samples
// that will follow when the caller already knows it (the header is then
// final even for a target that cannot be rewound), else wav_unknown_count.
// Returns 0 or the errno of the failure.
int wav_output_open(wav_output *w, const char *path, uint32_t rate, uint64_t expected_count);

// Streams to an open descriptor (standard output, a player's pipe), never
// closed; the sizes stay 0xFFFFFFFF.
int wav_output_adopt(wav_output *w, int fd, uint32_t rate);

// Appends n samples. Returns 0 or the errno of the failure (EFBIG when a
// file would hold more than a WAV header can describe); after a failure
// every later call returns the same error.
int wav_output_append(wav_output *w, const int16_t *samples, uint64_t n);

// Writes what is buffered now. Returns 0 or the errno of the failure.
int wav_output_flush(wav_output *w);

// Writes what is buffered, patches the header sizes where the target can be
// rewound, closes the file and puts it in place. Returns 0 or the errno; on
// failure nothing is left at the target.
int wav_output_finish(wav_output *w);

// Gives up: removes the temporary file, leaves the target as it was.
void wav_output_abort(wav_output *w);

// Prints the standard error report "path: reason" for an errno on err.
void wav_output_report(FILE *err, const char *path, int error);
