// Speed of the 6502 core on Klaus Dormann's functional test: the whole run
// from $0400 to the success trap, as emulated instructions and cycles per
// second of host time. Three drivers: cpu_step per instruction with the
// fast core and with the table-driven reference, and the fast core's own
// batch loop (cpu_run_until, as the character feed drives it). Then every
// opcode equally often, as in the single-step vectors, with the same three.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu6502/cpu.h"
#include "cpu6502/run.h"
#include "engine/instance.h"
#include "tms5220/tms5220.h"

namespace {

bool load_image(std::vector<uint8_t> &image) {
    std::string path = std::string(ORVALO_SOURCE_DIR) + "/../shared/conformance/6502/6502_functional_test.bin";
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    image.resize(65536);
    size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    return n == image.size();
}

enum class driver { step_fast, step_plain, batch };

void run_functional(benchmark::State &state, driver how) {
    std::vector<uint8_t> image;
    if (!load_image(image)) {
        state.SkipWithError("6502_functional_test.bin not found in ../shared/conformance/6502");
        return;
    }
    orvalo_instance *o = instance_new();
    if (!o) {
        state.SkipWithError("could not make an instance");
        return;
    }
    o->memory.bank_flag = 1;
    o->memory.port_read_toggle = 1;
    tms5220_reset(&o->chip, 9);
    cpu_plain_core = how == driver::step_plain;

    uint64_t instructions = 0, cycles = 0;
    bool reached = true;
    for (auto _ : state) {
        std::memcpy(o->memory.main_ram, image.data(), image.size());
        cpu_reset();
        cpu.pc = 0x0400;
        uint32_t first_instruction = cpu_instructions, first_cycle = cpu_cycles;
        if (how == driver::batch) {
            // The success trap is a JMP to itself, which the batch stops on.
            cpu_run_limits limits{0xFFFFFFFFu, 0xFFFFFFFFu, {0x3469, 0x3469}, nullptr};
            cpu_run_until(&limits);
        } else {
            uint16_t pc;
            do {
                pc = cpu.pc;
                cpu_step(0);
            } while (cpu.pc != pc && cpu.pc != 0x3469);
        }
        reached = reached && cpu.pc == 0x3469;
        instructions += cpu_instructions - first_instruction;
        cycles += cpu_cycles - first_cycle;
    }
    cpu_plain_core = false;
    instance_free(o);
    if (!reached) state.SkipWithError("the functional test did not reach its success trap");
    state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

void BM_cpu6502_functional_test(benchmark::State &state) { run_functional(state, driver::step_fast); }
void BM_cpu6502_functional_test_plain(benchmark::State &state) { run_functional(state, driver::step_plain); }
void BM_cpu6502_functional_test_batch(benchmark::State &state) { run_functional(state, driver::batch); }

// Every opcode equally often, as in the single-step vectors (one file per
// opcode): a random stream over all of RAM, I/O page and vectors included,
// restarted from the same image each round.
void run_mix(benchmark::State &state, driver how) {
    orvalo_instance *o = instance_new();
    if (!o) {
        state.SkipWithError("could not make an instance");
        return;
    }
    std::vector<uint8_t> image(65536);
    uint32_t seed = 2463534242u;
    for (uint8_t &b : image) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        b = static_cast<uint8_t>(seed >> 24);
    }
    o->memory.bank_flag = 1;
    tms5220_reset(&o->chip, 9);
    cpu_plain_core = how == driver::step_plain;
    constexpr uint32_t steps = 1000000;
    for (auto _ : state) {
        std::memcpy(o->memory.main_ram, image.data(), image.size());
        cpu_reset();
        cpu.pc = 0x1000;
        if (how == driver::batch) {
            // Batches of about one sample's cycles, as the feed runs them.
            for (uint32_t done = 0; done < steps;) {
                const cpu_run_limits limits{128, steps - done, {0x0000, 0x0000}, nullptr};
                done += cpu_run_until(&limits).steps;
            }
        } else {
            for (uint32_t i = 0; i < steps; ++i) cpu_step(0);
        }
    }
    cpu_plain_core = false;
    instance_free(o);
    state.counters["instr/s"] =
        benchmark::Counter(static_cast<double>(steps) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_cpu6502_opcode_mix(benchmark::State &state) { run_mix(state, driver::step_fast); }
void BM_cpu6502_opcode_mix_plain(benchmark::State &state) { run_mix(state, driver::step_plain); }
void BM_cpu6502_opcode_mix_batch(benchmark::State &state) { run_mix(state, driver::batch); }

}  // namespace

BENCHMARK(BM_cpu6502_functional_test)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpu6502_functional_test_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpu6502_functional_test_batch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpu6502_opcode_mix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpu6502_opcode_mix_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpu6502_opcode_mix_batch)->Unit(benchmark::kMillisecond);
