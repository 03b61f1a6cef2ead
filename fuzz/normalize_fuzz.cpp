// normalize_text: measuring and writing agree, the output is always
// NUL-terminated inside its size, holds only bytes Textalker accepts, is a
// fixed point, and the input is never read past its end.
//
// Input: byte 0 picks the replacement string and whether a carriage return
// came before the text, byte 1 the size of a truncated output; the rest is
// the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/normalize.h"
#include "fuzz/fuzz_support.h"

namespace {

bool accepted(uint8_t c)
{
    return c == 0x05 || c == 0x0D || c == 0x16 || (c >= 0x20 && c <= 0x7E);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    static const char *const replacements[] = {nullptr, "", "#", "?x"};
    const char *replacement = replacements[data[0] % 4];
    const bool after_cr = (data[0] & 4) != 0;
    const uint64_t cut_size = data[1];
    const size_t count = size - 2;
    auto *in = static_cast<uint8_t *>(fuzz_copy(data + 2, count));
    if (in == nullptr) {
        return 0;
    }

    const uint64_t need = normalize_text(in, count, nullptr, 0, replacement, after_cr);
    auto *full = static_cast<char *>(std::malloc(need + 1));
    if (full == nullptr) {
        std::free(in);
        return 0;
    }
    fuzz_check(normalize_text(in, count, full, need + 1, replacement, after_cr) == need);
    fuzz_check(full[need] == 0);
    for (uint64_t k = 0; k < need; ++k) {
        fuzz_check(accepted(static_cast<uint8_t>(full[k])));
    }

    // A short output keeps a prefix and its NUL, and still reports the
    // whole length.
    auto *cut = static_cast<char *>(std::malloc(cut_size == 0 ? 1 : cut_size));
    if (cut != nullptr) {
        cut[0] = 'X';
        fuzz_check(normalize_text(in, count, cut, cut_size, replacement, after_cr) == need);
        if (cut_size == 0) {
            fuzz_check(cut[0] == 'X');
        } else {
            const uint64_t kept = cut_size - 1 < need ? cut_size - 1 : need;
            fuzz_check(cut[kept] == 0 && std::memcmp(cut, full, kept) == 0);
        }
        std::free(cut);
    }

    // Normalised text passes through unchanged.
    auto *again = static_cast<char *>(std::malloc(need + 1));
    if (again != nullptr) {
        const uint64_t n2 = normalize_text(reinterpret_cast<const uint8_t *>(full), need, again,
                                           need + 1, replacement);
        fuzz_check(n2 == need && std::memcmp(again, full, need + 1) == 0);
        std::free(again);
    }

    std::free(full);
    std::free(in);
    return 0;
}
