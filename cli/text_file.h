// Reading the text to speak from a file.
#pragma once

#include <cstdio>

// Reads the whole file at path into a NUL-terminated buffer that the caller
// frees with std::free; the text ends at the file's first NUL byte. On
// failure prints the reason on err and returns null: the standard error
// report when the file cannot be opened, "<path>: read failed" when it
// cannot be read whole (also for a directory or a file too big for memory).
char *read_text_file(const char *path, FILE *err);
