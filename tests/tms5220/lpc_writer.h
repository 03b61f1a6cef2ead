// Packs LPC frames into the bit stream the chip reads from its FIFO: every
// field most significant bit first, bytes filled from bit 0 upwards, frames
// not aligned to bytes.
#pragma once

#include <cstdint>
#include <vector>

struct lpc_frame {
    uint8_t energy;   // 0 silence, 15 stop
    uint8_t repeat;   // 1: only energy and pitch follow
    uint8_t pitch;    // 0 unvoiced
    uint8_t k[10];
};

struct lpc_writer {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int pitch_bits = 6;
    bool rate_field = false;  // variants 7 and 10 with rate bit 2 set
    uint8_t rate = 0;         // value of the 2-bit rate field of every frame

    void put(uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            bytes.back() = static_cast<uint8_t>(bytes.back() | (((value >> i) & 1u) << (bits % 8)));
            ++bits;
        }
    }

    void frame(const lpc_frame &f) {
        static constexpr int k_widths[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
        if (rate_field) put(rate, 2);
        put(f.energy, 4);
        if (f.energy == 0 || f.energy == 15) return;
        put(f.repeat, 1);
        put(f.pitch, pitch_bits);
        if (f.repeat) return;
        const int k_count = f.pitch == 0 ? 4 : 10;
        for (int i = 0; i < k_count; ++i) put(f.k[i], k_widths[i]);
    }

    void voiced(uint8_t energy, uint8_t pitch, const uint8_t (&k)[10]) {
        lpc_frame f{energy, 0, pitch, {}};
        for (int i = 0; i < 10; ++i) f.k[i] = k[i];
        frame(f);
    }
    void unvoiced(uint8_t energy, const uint8_t (&k)[10]) { voiced(energy, 0, k); }
    void repeat(uint8_t energy, uint8_t pitch) { frame(lpc_frame{energy, 1, pitch, {}}); }
    void silence() { frame(lpc_frame{0, 0, 0, {}}); }
    void stop() { frame(lpc_frame{15, 0, 0, {}}); }
};
