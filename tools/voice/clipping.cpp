// Finds where the voice clips: speaks a text file line by line through the
// voice's C code on the host and the emulated chip, and counts the samples
// at full scale (-32768 or 32767), by the frame the chip was moving to
// when they came (its target, energy and pitch index) and by whether the
// chip was still interpolating towards that frame or holding it:
//
//     clipping [-f] [-s volume=N] TEXTFILE
//
// -f lists every (target, energy, pitch index, steady) with its count, and
// every move (the frame before, the frame) that clipped while the chip
// interpolated. Lines end at carriage returns and line feeds and are cut
// at 255 characters as the talker cuts them; the count agrees with the
// whole program's on the GPL-3 text. Built like voice_host:
//
//     for f in text speak voice_data; do gcc -O2 -c talker/voice/$f.c -o /tmp/$f.o; done
//     g++ -std=c++20 -O2 -I. tools/voice/clipping.cpp /tmp/text.o /tmp/speak.o
//         /tmp/voice_data.o build/liborvalo_lib.a -o clipping   (one line)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tms5220/internal.h"
#include "tms5220/tms5220.h"

extern "C" {
#include "talker/voice/voice.h"
#include "talker/voice/voice_data.h"
}

extern "C" {
unsigned char voice_stream[VOICE_STREAM_SIZE];
struct voice_settings voice_set;
}

namespace {

int target_of(const tms5220_state &chip) {
    const bool voiced = chip.frame_pitch != 0;
    for (int t = 0; t < TARGET_COUNT; ++t) {
        if (tg_voiced[t] != voiced) continue;
        if (std::memcmp(tg_k + t * 10, chip.frame_k, voiced ? 10 : 4) == 0) return t;
    }
    return -1;
}

}  // namespace

int main(int argc, char **argv) {
    voice_defaults();
    int i = 1;
    bool frames = false;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        int value = 0;
        if (!std::strcmp(argv[i], "-s") && i + 1 < argc && std::sscanf(argv[++i], "volume=%d", &value) == 1)
            voice_set.volume = static_cast<unsigned char>(value);
        else if (!std::strcmp(argv[i], "-f"))
            frames = true;
        else
            return 2;
    }
    if (argc - i != 1) {
        std::fprintf(stderr, "usage: clipping [-f] [-s volume=N] TEXTFILE\n");
        return 2;
    }
    FILE *f = std::fopen(argv[i], "rb");
    if (!f) return 1;
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);

    tms5220_state chip{};
    tms5220_reset(&chip, 9);
    // (target, energy, pitch index, steady) -> clipped samples
    std::map<std::tuple<int, int, int, int>, long> where;
    // (the frame before: target, energy, pitch index; the frame) -> clipped
    // samples while the chip moved from one to the other
    std::map<std::tuple<int, int, int, int, int, int>, long> moves;
    std::tuple<int, int, int> before{-1, 0, 0}, now{-1, 0, 0};
    long clipped = 0, samples = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n' && end - start < 255) ++end;
        std::string line = text.substr(start, end - start);
        start = end < text.size() && (text[end] == '\r' || text[end] == '\n') ? end + 1 : end;
        if (line.empty()) continue;
        voice_speak(reinterpret_cast<const unsigned char *>(line.data()), static_cast<unsigned char>(line.size()));
        if (voice_stream_length == 0) continue;
        tms5220_write(&chip, 0x60);
        size_t pos = 0;
        int16_t sample;
        for (;;) {
            while (pos < voice_stream_length && chip.fifo_count < 16) tms5220_write(&chip, voice_stream[pos++]);
            tms5220_generate(&chip, &sample, 1);
            ++samples;
            const std::tuple<int, int, int> frame{target_of(chip), chip.frame_energy, chip.frame_pitch};
            if (frame != now) {
                before = now;
                now = frame;
            }
            if (sample == 32767 || sample == -32768) {
                ++clipped;
                // steady when every parameter has reached the frame's value
                const tms5220_tables &t = tms5220_standard_set;
                bool steady = chip.energy == t.energy[chip.frame_energy];
                for (int j = 0; j < (chip.frame_pitch ? 10 : 4); ++j)
                    steady = steady && chip.k[j] == t.k[j][chip.frame_k[j]];
                where[{target_of(chip), chip.frame_energy, chip.frame_pitch, steady}]++;
                if (!steady)
                    moves[std::tuple_cat(before, now)]++;
            }
            if (pos >= voice_stream_length && !tms5220_talk_status(&chip)) break;
        }
    }
    std::printf("clipped %ld of %ld samples\n", clipped, samples);
    if (frames)
        for (const auto &[key, n] : where)
            std::printf("%d %d %d %d %ld\n", std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), n);
    if (frames)
        for (const auto &[key, n] : moves)
            std::printf("move %d %d %d %d %d %d %ld\n", std::get<0>(key), std::get<1>(key), std::get<2>(key),
                        std::get<3>(key), std::get<4>(key), std::get<5>(key), n);
    return 0;
}
