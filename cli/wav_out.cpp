// Streaming WAV output through the complete-or-absent file writer.

#include "cli/wav_out.h"

#include <cerrno>
#include <cstring>

namespace {

// The first error sticks: later calls return it instead of a follow-up error.
int fail(wav_output *w, int error) {
    if (w->error == 0) w->error = error;
    return w->error;
}

int flush_buffer(wav_output *w) {
    if (w->buffered == 0) return 0;
    const int error = atomic_file_write(&w->file, w->buffer, static_cast<size_t>(w->buffered));
    // Cleared even when the write failed; the bytes are not tried again, as the recorded error
    // stops further appends.
    w->buffered = 0;
    return error != 0 ? fail(w, error) : 0;
}

int write_header(wav_output *w) {
    uint8_t header[wav_header_size];
    wav_make_header(header, w->header_count, w->rate);
    // The header takes the start of the buffer, so this must run while the buffer is empty and
    // before any samples. It reaches the file with the first flush.
    std::memcpy(w->buffer, header, sizeof header);
    w->buffered = sizeof header;
    return 0;
}

}  // namespace

int wav_output_open(wav_output *w, const char *path, uint32_t rate, uint64_t expected_count) {
    w->rate = rate;
    w->header_count = expected_count;
    w->count = 0;
    w->error = 0;
    w->buffered = 0;
    const int error = atomic_file_open(&w->file, path);
    if (error != 0) return fail(w, error);
    return write_header(w);
}

int wav_output_adopt(wav_output *w, int fd, uint32_t rate) {
    w->rate = rate;
    w->header_count = wav_unknown_count;
    w->count = 0;
    w->error = 0;
    w->buffered = 0;
    atomic_file_adopt(&w->file, fd);
    write_header(w);
    // Standard output is streamed as it is made.
    return flush_buffer(w);
}

int wav_output_append(wav_output *w, const int16_t *samples, uint64_t n) {
    if (w->error != 0) return w->error;
    // Only an open-ended stream may run past what the size fields describe.
    const bool limited = w->header_count != wav_unknown_count || !w->file.direct || w->file.owns_fd;
    // Checked before anything is encoded, so a refused append adds none of its samples.
    if (limited && !wav_fits(w->count + n)) return fail(w, EFBIG);
    while (n > 0) {
        // The fill level is 44 plus 2 per sample and so stays even. The buffer size must be even
        // as well, or a last spare byte would leave take at 0 and the loop would not end.
        if (w->buffered == sizeof w->buffer && flush_buffer(w) != 0) return w->error;
        const uint64_t free_samples = (sizeof w->buffer - w->buffered) / 2;
        const uint64_t take = n < free_samples ? n : free_samples;
        wav_encode_samples(w->buffer + w->buffered, samples, take);
        w->buffered += 2 * take;
        w->count += take;
        samples += take;
        n -= take;
    }
    // A stream's reader waits for the samples; a file is written in blocks.
    if (!w->file.owns_fd) return flush_buffer(w);
    return 0;
}

// Pushes out samples still held in the buffer, without ending the output.
int wav_output_flush(wav_output *w) {
    if (w->error != 0) return w->error;
    return flush_buffer(w);
}

int wav_output_finish(wav_output *w) {
    if (w->error != 0) return w->error;
    if (flush_buffer(w) != 0) return w->error;
    // The header already promised this count: 100 announced and 90 appended ends in EIO rather
    // than a file with wrong sizes.
    if (w->header_count != wav_unknown_count && w->header_count != w->count) return fail(w, EIO);
    // The full length in bytes, 2044 for 1000 samples, handed to the check on whether the start
    // can be rewritten.
    const uint64_t written = wav_header_size + 2 * w->count;
    // A stream handed in (standard output, a player) keeps its open-ended
    // sizes, as streaming writers leave them.
    if (w->header_count == wav_unknown_count && w->file.owns_fd && wav_fits(w->count) &&
        atomic_file_can_rewrite(&w->file, written)) {
        uint8_t header[wav_header_size];
        wav_make_header(header, w->count, w->rate);
        // The real sizes replace the 0xFFFFFFFF marks before the commit, so the committed file has
        // a finished header.
        const int error = atomic_file_rewrite_start(&w->file, header, sizeof header);
        if (error != 0) return fail(w, error);
    }
    // Reached only when all earlier steps succeeded. On an error return the file is still
    // uncommitted, and the caller ends it with wav_output_abort, as wav_write_file does.
    const int error = atomic_file_commit(&w->file);
    return error != 0 ? fail(w, error) : 0;
}

void wav_output_abort(wav_output *w) {
    atomic_file_abort(&w->file);
    // Drops unwritten bytes so a later flush has nothing to write; the recorded error stays.
    w->buffered = 0;
}

void wav_output_report(FILE *err, const char *path, int error) {
    // error is an errno value, such as the EFBIG and EIO set above.
    std::fprintf(err, "%s: %s\n", path, std::strerror(error));
}
