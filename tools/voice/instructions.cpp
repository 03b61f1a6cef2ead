// Counts the emulated 6502's instructions per second of speech, apart from
// those it spends waiting for the chip:
//
//     instructions LOADER TALKER LABELS TEXTFILE
//
// TALKER must be the measuring build of the talker (talker/build.sh OUT
// -D COUNT_WAITS), whose poll loops count the polls that found the chip
// busy; LABELS is that build's talker.labels. Every such poll runs a fixed
// number of instructions (the poll, the counter, the delay chain), so the
// waiting instructions follow from the counts and the rest is the work:
// reading characters, composing frames, sending bytes. Run by
// tools/voice/instructions.sh, which builds everything.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cpu6502/cpu.h"
#include "engine/instance.h"
#include "engine/orvalo.h"

namespace {

std::map<std::string, unsigned> read_labels(const char *path) {
    std::map<std::string, unsigned> out;
    FILE *f = std::fopen(path, "r");
    if (!f) return out;
    char name[128];
    unsigned address = 0;
    while (std::fscanf(f, "al %x .%127s\n", &address, name) == 2) out[name] = address;
    std::fclose(f);
    return out;
}

std::string read_file(const char *path) {
    std::string out;
    FILE *f = std::fopen(path, "rb");
    if (!f) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return out;
}

uint32_t counter(const orvalo_instance *o, unsigned address) {
    const uint8_t *ram = o->memory.main_ram;
    return ram[address] | (ram[address + 1] << 8) | (static_cast<uint32_t>(ram[address + 2]) << 16);
}

// Instructions of the delay chain of the given depth, its own RTS included:
// each step is a JSR to the step below, which then runs on into it.
uint64_t delay_instructions(int depth) { return depth == 0 ? 1 : 1 + 2 * delay_instructions(depth - 1); }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: instructions LOADER TALKER LABELS TEXTFILE\n");
        return 2;
    }
    const std::map<std::string, unsigned> labels = read_labels(argv[3]);
    if (!labels.count("busy_polls") || !labels.count("low_polls") || !labels.count("delay") ||
        !labels.count("delay_end")) {
        std::fprintf(stderr, "%s: not the labels of a measuring build (-D COUNT_WAITS)\n", argv[3]);
        return 1;
    }
    const std::string text = read_file(argv[4]);
    char message[256];
    orvalo_instance *o = orvalo_create(argv[1], argv[2], message, sizeof message);
    if (!o) {
        std::fprintf(stderr, "orvalo_create: %s\n", message);
        return 1;
    }
    // the delay chain is DELAY_DEPTH JSRs and an RTS, three bytes a JSR
    const int depth = static_cast<int>((labels.at("delay_end") - labels.at("delay") - 1) / 3);
    const uint32_t start = cpu_instructions;
    orvalo_speak(o, text.c_str());
    int16_t block[4096];
    uint64_t samples = 0;
    for (uint64_t n; (n = orvalo_read(o, block, 4096)) > 0;) samples += n;
    const uint64_t total = cpu_instructions - start;
    const uint64_t busy = counter(o, labels.at("busy_polls"));
    const uint64_t low = counter(o, labels.at("low_polls"));
    // a busy poll: LDA, AND, BPL, INC, BNE, JSR, the chain, JMP; a low
    // poll has one AND more (the rare carries of the counters are left out)
    const uint64_t chain = delay_instructions(depth);
    const uint64_t waiting = busy * (7 + chain) + low * (8 + chain);
    const uint32_t rate = orvalo_get_rate(o) ? orvalo_get_rate(o) : 8000;
    const double seconds = static_cast<double>(samples) / rate;
    orvalo_destroy(o);
    if (seconds <= 0.0 || waiting > total) {
        std::fprintf(stderr, "nothing measured\n");
        return 1;
    }
    std::printf("speech %.1f s, instructions %llu, waiting %llu, working %llu\n", seconds,
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(waiting),
                static_cast<unsigned long long>(total - waiting));
    std::printf("instructions per second of speech: %.0f in all, %.0f outside waits for the chip\n",
                static_cast<double>(total) / seconds, static_cast<double>(total - waiting) / seconds);
    return 0;
}
