// Helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Stops the run so that libFuzzer records the input as a finding.
inline void fuzz_check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// A heap copy of exactly n bytes (1 allocated when n is 0), so that any read
// past the input is caught by AddressSanitizer. Null when allocation fails.
inline void *fuzz_copy(const uint8_t *data, size_t n)
{
    void *block = std::malloc(n == 0 ? 1 : n);
    if (block != nullptr && n > 0) {
        std::memcpy(block, data, n);
    }
    return block;
}
