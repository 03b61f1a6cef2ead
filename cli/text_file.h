// Reading the text to speak from a file.
#pragma once

#include <cstddef>
#include <cstdio>

// The largest text a file may hold: 256 MiB. A longer file (or an endless
// one such as /dev/zero) is refused rather than read into memory whole.
constexpr size_t text_file_max_bytes = size_t{256} << 20;

// Reads the whole file at path, until its end whatever size it reports (so
// pipes, FIFOs, /dev/stdin and /proc files are read like any file), into a
// NUL-terminated buffer that the caller frees with std::free; the text ends
// at the file's first NUL byte. On failure prints the reason on err and
// returns null: the standard error report when the file cannot be opened,
// "<path>: text too large (more than 256 MiB)" past the cap, and
// "<path>: read failed" when it cannot be read whole (a read error part way,
// a directory, or no memory for the text).
char *read_text_file(const char *path, FILE *err);

// The same reading from a stream the caller opened (standard input); name
// stands for it in the messages. The stream is not closed.
char *read_text_stream(FILE *f, const char *name, FILE *err);
