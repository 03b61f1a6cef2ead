// Pieces of orvalo_create that read the loader image, kept apart so that
// they can be checked on their own.
#pragma once

#include <cstdint>

// The page named by the first entry trampoline (PHA; LDA $C08B; JMP lo hi)
// with a nonzero page that lies wholly within the image, times 256; 0 when
// there is none.
uint16_t find_entry_page(const uint8_t *image, uint32_t length);

// The version text after VERSION, or stored reversed before NOISREV, with
// bit 7 of every byte cleared; "unknown" when neither word is found.
void read_version_text(const uint8_t *image, uint32_t length, char out[16]);
