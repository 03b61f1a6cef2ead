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
//
// With --profile (a build linked with -Wl,--wrap=_Z8cpu_stepi and a talker
// built with -g, so that LABELS names every routine) the machine runs on
// the plain interpreter, one instruction at a time, and every instruction
// is counted at its address; the table gives each routine's share of the
// work, the waits for the chip apart.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cpu6502/cpu.h"
#include "engine/feed.h"
#include "engine/instance.h"
#include "engine/orvalo.h"

#ifdef INSTRUCTIONS_PROFILE
// Instructions executed at each address, counted around the core's step.
static uint64_t executed_at[65536];
extern "C" void __real__Z8cpu_stepi(int trace);
extern "C" void __wrap__Z8cpu_stepi(int trace) {
    ++executed_at[cpu.pc];
    __real__Z8cpu_stepi(trace);
}
#endif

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

#ifdef INSTRUCTIONS_PROFILE
// A routine is a label that is not a cc65 local (Lnnnn) nor a data or size
// symbol; every address belongs to the nearest routine at or below it.
bool routine_label(const std::string &name) {
    if (name.size() > 1 && name[0] == 'L' && name.find_first_not_of("0123456789ABCDEF", 1) == std::string::npos)
        return false;
    return name.rfind("__", 0) != 0 && name[0] != '@';
}

void print_profile(const std::map<std::string, unsigned> &labels, double seconds) {
    std::map<unsigned, std::string> by_address;
    for (const auto &[name, address] : labels)
        if (address >= 0x100 && routine_label(name)) by_address.emplace(address, name);
    auto in = [&](unsigned pc, const char *from, const char *to) {
        return pc >= labels.at(from) && pc < labels.at(to);
    };
    std::map<std::string, uint64_t> per_routine;
    uint64_t waiting = 0, working = 0;
    for (unsigned pc = 0; pc < 65536; ++pc) {
        const uint64_t n = executed_at[pc];
        if (n == 0) continue;
        if (in(pc, "wait_busy", "wait_busy_end") || in(pc, "wait_low", "wait_low_end") ||
            in(pc, "delay", "delay_end") || (pc >= labels.at("delay_end") && pc < labels.at("delay_end") + 1)) {
            waiting += n;
            continue;
        }
        working += n;
        auto it = by_address.upper_bound(pc);
        per_routine[it == by_address.begin() ? std::string("(below the first label)") : std::prev(it)->second] += n;
    }
    std::vector<std::pair<uint64_t, std::string>> rows;
    for (const auto &[name, n] : per_routine) rows.emplace_back(n, name);
    std::sort(rows.rbegin(), rows.rend());
    std::printf("%-24s %12s %10s %7s\n", "routine", "instructions", "per second", "share");
    for (const auto &[n, name] : rows) {
        if (n * 1000 < working) break;  // under 0.1% of the work
        std::printf("%-24s %12llu %10.0f %6.1f%%\n", name.c_str(), static_cast<unsigned long long>(n),
                    static_cast<double>(n) / seconds, 100.0 * static_cast<double>(n) / static_cast<double>(working));
    }
    std::printf("%-24s %12llu %10.0f\n", "(working, in all)", static_cast<unsigned long long>(working),
                static_cast<double>(working) / seconds);
    std::printf("%-24s %12llu %10.0f\n", "(waiting for the chip)", static_cast<unsigned long long>(waiting),
                static_cast<double>(waiting) / seconds);
}
#endif

uint32_t counter(const orvalo_instance *o, unsigned address) {
    const uint8_t *ram = o->memory.main_ram;
    return ram[address] | (ram[address + 1] << 8) | (static_cast<uint32_t>(ram[address + 2]) << 16);
}

// Instructions of the delay chain of the given depth, its own RTS included:
// each step is a JSR to the step below, which then runs on into it.
uint64_t delay_instructions(int depth) { return depth == 0 ? 1 : 1 + 2 * delay_instructions(depth - 1); }

}  // namespace

int main(int argc, char **argv) {
    bool profile = false;
    if (argc == 6 && std::strcmp(argv[5], "--profile") == 0) {
        profile = true;
        --argc;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: instructions LOADER TALKER LABELS TEXTFILE [--profile]\n");
        return 2;
    }
#ifndef INSTRUCTIONS_PROFILE
    if (profile) {
        std::fprintf(stderr, "--profile needs a build with -DINSTRUCTIONS_PROFILE\n");
        return 2;
    }
#endif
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
    if (profile) feed_set_plain(true);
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
#ifdef INSTRUCTIONS_PROFILE
    if (profile) print_profile(labels, seconds);
#endif
    return 0;
}
