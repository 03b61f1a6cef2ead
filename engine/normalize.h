// Text normalisation: UTF-8, Windows-1252 or Latin-1 text in, the 7-bit
// ASCII Textalker speaks out.
#pragma once

#include <cstdint>

// Converts count bytes at in and returns the number of bytes the complete
// output needs, not counting the terminating NUL. With out non-null and size
// above 0, writes at most size - 1 bytes and a NUL after them; with out null
// (or size 0) it only measures. A character with no ASCII form is replaced by
// the first byte of replacement (a space when replacement is null; dropped
// when it is empty). Pure: no state, no allocation.
//
// Line feeds: one that follows a carriage return in the output is dropped
// (after_carriage_return says whether the output that came before this text
// ended in one); otherwise a run of two or more line feeds with only spaces
// and tabs between them becomes one carriage return, ending the utterance
// like a blank line; any other line feed becomes a space.
uint64_t normalize_text(const uint8_t *in, uint64_t count, char *out, uint64_t size,
                        const char *replacement, bool after_carriage_return = false);
