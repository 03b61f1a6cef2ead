// Speed of the 6502 core on Klaus Dormann's functional test: the whole run
// from $0400 to the success trap, as emulated instructions and cycles per
// second of host time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu6502/cpu.h"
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

void BM_cpu6502_functional_test(benchmark::State &state) {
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

    uint64_t instructions = 0, cycles = 0;
    bool reached = true;
    for (auto _ : state) {
        std::memcpy(o->memory.main_ram, image.data(), image.size());
        cpu_reset();
        cpu.pc = 0x0400;
        uint32_t first_instruction = cpu_instructions, first_cycle = cpu_cycles;
        uint16_t pc;
        do {
            pc = cpu.pc;
            cpu_step(0);
        } while (cpu.pc != pc && cpu.pc != 0x3469);
        reached = reached && cpu.pc == 0x3469;
        instructions += cpu_instructions - first_instruction;
        cycles += cpu_cycles - first_cycle;
    }
    instance_free(o);
    if (!reached) state.SkipWithError("the functional test did not reach its success trap");
    state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_cpu6502_functional_test)->Unit(benchmark::kMillisecond);
