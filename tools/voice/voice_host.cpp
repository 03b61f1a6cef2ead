// Runs the talker's voice code on the host and plays its frame stream
// through the emulated chip, for listening to the voice without the 6502:
//
//     voice_host [-p] [-o stream.bin] [-s setting=value ...] "text" out.wav
//     voice_host --stream stream.bin out.wav
//
// -p prints the phonemes and frame counts, -o writes the frame bit stream
// too (tools/voice/frames.py lists it). --stream plays a frame bit
// stream composed elsewhere (tools/voice/diphone_proto.py) instead. The 6502 build streams the same
// bytes; only the timing of the FIFO writes differs. Built by hand against
// a build's library, e.g.
//
//     for f in text speak voice_data; do gcc -O2 -c talker/voice/$f.c -o /tmp/$f.o; done
//     g++ -std=c++20 -O2 -I. tools/voice/voice_host.cpp /tmp/text.o /tmp/speak.o
//         /tmp/voice_data.o build/liborvalo_lib.a -o voice_host   (one line)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tms5220/tms5220.h"

extern "C" {
#include "talker/voice/voice.h"
#include "talker/voice/voice_data.h"
}

extern "C" {
unsigned char voice_stream[VOICE_STREAM_SIZE];
struct voice_settings voice_set;
}


static void write_wav(const char *path, const std::vector<int16_t> &s)
{
    FILE *f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        std::exit(1);
    }
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) std::fputc((v >> (8 * i)) & 0xFF, f); };
    auto u16 = [&](uint16_t v) { std::fputc(v & 0xFF, f); std::fputc(v >> 8, f); };
    uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
    std::fwrite("RIFF", 1, 4, f); u32(36 + bytes); std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    std::fwrite("data", 1, 4, f); u32(bytes);
    for (int16_t v : s) u16(static_cast<uint16_t>(v));
    std::fclose(f);
}

// The stream through the emulated chip, as the talker's driver feeds it.
static std::vector<int16_t> play(const std::vector<uint8_t> &stream)
{
    tms5220_state chip{};
    tms5220_reset(&chip, 9);
    tms5220_write(&chip, 0x60);
    std::vector<int16_t> out;
    size_t pos = 0;
    int16_t sample;
    for (long n = 0; n < 8000L * 120; ++n) {
        while (pos < stream.size() && chip.fifo_count < 16) tms5220_write(&chip, stream[pos++]);
        tms5220_generate(&chip, &sample, 1);
        if (chip.speaking || !out.empty()) out.push_back(sample);
        if (pos >= stream.size() && !tms5220_talk_status(&chip) && !out.empty()) break;
    }
    return out;
}

int main(int argc, char **argv)
{
    bool print = false;
    const char *dump = nullptr;
    voice_defaults();
    if (argc == 4 && !std::strcmp(argv[1], "--stream")) {
        FILE *in = std::fopen(argv[2], "rb");
        if (!in) {
            std::perror(argv[2]);
            return 1;
        }
        std::vector<uint8_t> stream;
        int ch;
        while ((ch = std::fgetc(in)) != EOF) stream.push_back(static_cast<uint8_t>(ch));
        std::fclose(in);
        write_wav(argv[3], play(stream));
        return 0;
    }
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (!std::strcmp(argv[i], "-p")) {
            print = true;
        } else if (!std::strcmp(argv[i], "-o") && i + 1 < argc) {
            dump = argv[++i];
        } else if (!std::strcmp(argv[i], "-s") && i + 1 < argc) {
            char key[32];
            int value = 0;
            if (std::sscanf(argv[++i], "%31[a-z_]=%d", key, &value) != 2) return 2;
            std::string k(key);
            if (k == "pitch") voice_set.pitch = (unsigned char)value;
            else if (k == "fixed") voice_set.fixed_pitch = (unsigned char)value;
            else if (k == "volume") voice_set.volume = (unsigned char)value;
            else if (k == "delay") voice_set.word_delay = (unsigned char)value;
            else if (k == "repeat") voice_set.repeat_filter = (unsigned char)value;
            else if (k == "compressed") voice_set.compressed = (unsigned char)value;
            else if (k == "letters") voice_set.letter_mode = (unsigned char)value;
            else if (k == "punct") voice_set.punctuation = (unsigned char)value;
            else return 2;
        }
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: voice_host [-p] [-o stream] [-s key=value] text out.wav\n");
        return 2;
    }
    const char *text = argv[i];
    voice_speak(reinterpret_cast<const unsigned char *>(text), (unsigned char)std::strlen(text));
    std::vector<uint8_t> stream(voice_stream, voice_stream + voice_stream_length);
    if (dump) {
        FILE *f = std::fopen(dump, "wb");
        if (!f || std::fwrite(stream.data(), 1, stream.size(), f) != stream.size() || std::fclose(f)) {
            std::perror(dump);
            return 1;
        }
    }
    if (print) {
        voice_text(reinterpret_cast<const unsigned char *>(text), (unsigned char)std::strlen(text));
        for (unsigned j = 0; j < voice_count; ++j) {
            unsigned c = voice_ph[j] & PHONEME_MASK;
            std::printf("%s%s ", ph_name[c], voice_ph[j] & STRESS_PRIMARY ? "1" : voice_ph[j] & STRESS_SECONDARY ? "2" : "");
        }
        std::printf("\n%zu bytes\n", stream.size());
    }
    write_wav(argv[i + 1], play(stream));
    return 0;
}
