// Decodes the chip's frame bit stream the way the chip reads it: each byte
// from bit 0 up, each field most significant bit first. Shared by the
// talker tests (the stream the 6502 composed) and the voice tests (the
// stream the host build composed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace frame_stream {

struct frame {
    uint8_t energy = 0;
    uint8_t repeat = 0;
    uint8_t pitch = 0;
    uint8_t k[10] = {};  // as sent; a repeat frame sends none, an unvoiced one K1-K4
};

// The frames in bytes[0, size), up to and including the first stop frame;
// bits past the end read as 0.
inline std::vector<frame> decode(const uint8_t *bytes, size_t size) {
    static const int k_bits[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
    const size_t end = 8 * size;
    size_t bit = 0;
    auto take = [&](int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = (v << 1) | (bit < end ? (bytes[bit / 8] >> (bit % 8)) & 1u : 0u);
        return static_cast<uint8_t>(v);
    };
    std::vector<frame> frames;
    while (bit + 4 <= end) {
        frame f;
        f.energy = take(4);
        if (f.energy != 0 && f.energy != 15) {
            f.repeat = take(1);
            f.pitch = take(6);
            if (!f.repeat)
                for (int i = 0; i < (f.pitch ? 10 : 4); ++i) f.k[i] = take(k_bits[i]);
        }
        frames.push_back(f);
        if (f.energy == 15) break;
    }
    return frames;
}

}  // namespace frame_stream
