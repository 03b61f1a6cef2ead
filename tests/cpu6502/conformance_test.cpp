// Outside 6502 test material: Klaus Dormann's functional test, Bruce Clark's
// decimal-mode test and the single-step vectors in ../shared/conformance/6502.

#include <cstdio>
#include <string>
#include <vector>

#include "cpu6502/run.h"
#include "machine.h"

namespace {

std::string conformance_dir() { return shared_dir() + "/conformance/6502"; }

bool read_file(const std::string &path, std::vector<uint8_t> &out) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.insert(out.end(), block, block + n);
    std::fclose(f);
    return true;
}

struct run_result {
    uint16_t pc;           // where the run stopped
    uint64_t instructions;
    uint64_t cycles;
    bool trapped;          // stopped on an instruction that left pc unchanged
};

// Steps from the current pc until pc reaches stop_at, an instruction jumps
// to itself, or the limit runs out.
run_result run_until(uint16_t stop_at, uint64_t limit) {
    run_result r{cpu.pc, 0, 0, false};
    while (cpu.pc != stop_at && r.instructions < limit) {
        uint16_t pc = cpu.pc;
        uint32_t before = cpu_cycles;
        cpu_step(0);
        r.instructions++;
        r.cycles += cpu_cycles - before;
        if (cpu.pc == pc) {
            r.trapped = true;
            break;
        }
    }
    r.pc = cpu.pc;
    return r;
}

using Conformance = Machine;

// The image is all RAM and runs with the upper bank switched to main RAM.
// Its listing has no access to $C08A/$C08B or $C0A0-$C0AF; the checks after
// the run confirm that neither the switch nor the port was touched.
TEST_F(Conformance, FunctionalTestReachesItsSuccessTrap) {
    std::vector<uint8_t> image;
    if (!read_file(conformance_dir() + "/6502_functional_test.bin", image))
        GTEST_SKIP() << "6502_functional_test.bin not found in " << conformance_dir();
    ASSERT_EQ(image.size(), 65536u);
    std::copy(image.begin(), image.end(), ram());
    cpu.pc = 0x0400;
    tms5220_state chip_before = chip_copy();

    run_result r = run_until(0x3469, 100000000);

    EXPECT_EQ(r.pc, 0x3469) << "stopped at $" << std::hex << r.pc << (r.trapped ? " (trap)" : " (limit)")
                            << "; look the address up in 6502_functional_test.lst";
    EXPECT_EQ(r.instructions, 30646176u);
    RecordProperty("cycles", std::to_string(r.cycles));
    EXPECT_EQ(instance->memory.bank_flag, 1);
    EXPECT_EQ(instance->memory.port_read_toggle, 1);
    EXPECT_TRUE(chip_equals(chip_before));
}

// The same run by the table-driven reference core one step at a time and
// by the fast core's batch loop, which the character feed uses: the same
// instruction count as above and the same cycles as the fast core's steps.
TEST_F(Conformance, FunctionalTestCountsAgreeOnTheReferenceCoreAndTheBatchLoop) {
    std::vector<uint8_t> image;
    if (!read_file(conformance_dir() + "/6502_functional_test.bin", image))
        GTEST_SKIP() << "6502_functional_test.bin not found in " << conformance_dir();
    ASSERT_EQ(image.size(), 65536u);

    std::copy(image.begin(), image.end(), ram());
    cpu.pc = 0x0400;
    const run_result fast = run_until(0x3469, 100000000);

    std::copy(image.begin(), image.end(), ram());
    cpu_reset();
    cpu.status = cpu_flag_u;
    cpu.pc = 0x0400;
    cpu_plain_core = true;
    const run_result plain = run_until(0x3469, 100000000);
    cpu_plain_core = false;
    EXPECT_EQ(plain.pc, 0x3469);
    EXPECT_EQ(plain.instructions, 30646176u);
    EXPECT_EQ(plain.cycles, fast.cycles);

    std::copy(image.begin(), image.end(), ram());
    cpu_reset();
    cpu.status = cpu_flag_u;
    cpu.pc = 0x0400;
    const uint32_t instructions = cpu_instructions, cycles = cpu_cycles;
    // Batches of a few hundred cycles, as between two samples.
    uint64_t batches = 0;
    while (cpu.pc != 0x3469 && cpu_instructions - instructions < 100000000u) {
        const cpu_run_limits limits{300, 0xFFFFFFFFu, {0x3469, 0x3469}, nullptr};
        cpu_run_until(&limits);
        ++batches;
    }
    EXPECT_EQ(cpu.pc, 0x3469);
    EXPECT_EQ(cpu_instructions - instructions, 30646176u);
    EXPECT_EQ(static_cast<uint64_t>(cpu_cycles - cycles), fast.cycles);
    EXPECT_GT(batches, 1000u);
}

// Invalid BCD operands are included, so the test passes only when the
// decimal accumulator and carry follow the NMOS chip.
TEST_F(Conformance, DecimalTestEndsWithErrorByteZero) {
    std::vector<uint8_t> image;
    if (!read_file(conformance_dir() + "/6502_decimal_test.bin", image))
        GTEST_SKIP() << "6502_decimal_test.bin not found in " << conformance_dir();
    ASSERT_EQ(image.size(), 234u);
    std::copy(image.begin(), image.end(), ram() + 0x0200);
    cpu.pc = 0x0200;

    // $024B holds a 65C02 stop byte, which is not executed.
    run_result r = run_until(0x024B, 50000000);

    ASSERT_EQ(r.pc, 0x024B) << "stopped at $" << std::hex << r.pc;
    EXPECT_EQ(ram()[0x000B], 0) << std::hex << "failing case: N1 $" << int{ram()[0]} << " N2 $" << int{ram()[1]}
                                << " carry in " << int{cpu.y} << " result $" << int{ram()[4]} << " expected $"
                                << int{ram()[6]};
    EXPECT_EQ(r.instructions, 14464187u);
}

// ---- Single-step vectors ---------------------------------------------------

struct ram_entry {
    uint16_t address;
    uint8_t value;
};

struct cpu_state {
    uint16_t pc;
    uint8_t s, a, x, y, p;
    std::vector<ram_entry> ram;
};

struct vector_record {
    std::string name;
    cpu_state initial, final;
    std::vector<ram_entry> bus;  // every address the instruction touches, in order
};

class record_reader {
public:
    explicit record_reader(const std::vector<uint8_t> &data) : data_(data) {}

    bool next(vector_record &r) {
        if (pos_ >= data_.size()) return false;
        if (!have(10)) return fail();
        r.name.assign(reinterpret_cast<const char *>(&data_[pos_]), 10);
        r.name.resize(r.name.find('\0') == std::string::npos ? 10 : r.name.find('\0'));
        pos_ += 10;
        if (!state(r.initial) || !state(r.final)) return fail();
        if (!have(1)) return fail();
        size_t n = data_[pos_++];
        r.bus.clear();
        for (size_t i = 0; i < n; i++) {
            if (!have(4)) return fail();
            r.bus.push_back({u16(pos_), data_[pos_ + 2]});
            pos_ += 4;
        }
        return true;
    }
    bool malformed() const { return malformed_; }

private:
    bool have(size_t n) const { return data_.size() - pos_ >= n; }
    uint16_t u16(size_t at) const { return static_cast<uint16_t>((data_[at] << 8) | data_[at + 1]); }
    bool fail() {
        malformed_ = true;
        return false;
    }
    bool state(cpu_state &s) {
        if (!have(8)) return false;
        s.pc = u16(pos_);
        s.s = data_[pos_ + 2];
        s.a = data_[pos_ + 3];
        s.x = data_[pos_ + 4];
        s.y = data_[pos_ + 5];
        s.p = data_[pos_ + 6];
        size_t m = data_[pos_ + 7];
        pos_ += 8;
        s.ram.clear();
        for (size_t i = 0; i < m; i++) {
            if (!have(3)) return false;
            s.ram.push_back({u16(pos_), data_[pos_ + 2]});
            pos_ += 3;
        }
        return true;
    }

    const std::vector<uint8_t> &data_;
    size_t pos_ = 0;
    bool malformed_ = false;
};

bool is_io_address(uint16_t address) {
    return address == 0xC08A || address == 0xC08B || (address & 0xFFF0) == 0xC0A0;
}

enum class when { always, decimal, self_overwrite, touches_io };

struct difference {
    std::vector<uint8_t> opcodes;  // empty: every opcode
    when condition;
    uint8_t status_mask;  // status bits left out of the comparison
    int extra_cycles;     // our count minus the vector's
    bool skip_cycles;
    bool skip_case;
    const char *reason;
};

const std::vector<uint8_t> adc_rra = {0x61, 0x65, 0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D,
                                      0x63, 0x67, 0x6F, 0x73, 0x77, 0x7B, 0x7F};
const std::vector<uint8_t> adc_sbc_rra_isb = {0x61, 0x65, 0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D, 0x63, 0x67, 0x6F,
                                              0x73, 0x77, 0x7B, 0x7F, 0xE1, 0xE5, 0xE9, 0xED, 0xF1, 0xF5, 0xF9,
                                              0xFD, 0xEB, 0xE3, 0xE7, 0xEF, 0xF3, 0xF7, 0xFB, 0xFF};

// Every place where this machine is defined to differ from the NMOS chip
// the vectors were recorded from, or where the vectors are known wrong.
// Decimal a and C are compared in full, invalid BCD included.
const difference differences[] = {
    {{0x28, 0x40}, when::always, cpu_flag_b | cpu_flag_u, 0, false, false,
     "PLP and RTI keep a pulled B bit (RTI also a pulled bit 5 until the next instruction); the vectors show B=0, "
     "bit 5=1"},
    {adc_rra, when::decimal, cpu_flag_n | cpu_flag_v, 0, false, false,
     "decimal ADC takes N and V from the binary sum; the chip takes them from its intermediate decimal result"},
    {adc_sbc_rra_isb, when::decimal, 0, 1, false, false, "decimal ADC and SBC cost one cycle more here"},
    {{0x0C, 0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC}, when::always, 0, 0, true, false,
     "these vector files list wrong NOP cycle counts (upstream ProcessorTests issue #46)"},
    {{0x20}, when::self_overwrite, 0, 0, false, true,
     "JSR fetches both operand bytes before pushing; the chip fetches the high byte after, so a push onto it differs"},
    {{}, when::touches_io, 0, 0, false, true,
     "$C08A/$C08B and $C0A0-$C0AF are the bank switch and the speech port here, not RAM"},
};

bool applies(const difference &d, uint8_t opcode, const vector_record &r) {
    if (!d.opcodes.empty() && std::find(d.opcodes.begin(), d.opcodes.end(), opcode) == d.opcodes.end()) return false;
    switch (d.condition) {
        case when::always: return true;
        case when::decimal: return (r.initial.p & cpu_flag_d) != 0;
        case when::self_overwrite: {
            uint16_t last = static_cast<uint16_t>(r.initial.pc + 2);
            return last == 0x0100 + r.initial.s || last == 0x0100 + ((r.initial.s - 1) & 0xFF);
        }
        case when::touches_io:
            for (const ram_entry &e : r.bus)
                if (is_io_address(e.address)) return true;
            return false;
    }
    return false;
}

// Files left out of the vector set: the JAM opcodes and the undocumented
// opcodes that this machine runs differently from the chip.
bool left_out_of_vectors(unsigned opcode) {
    static const uint8_t absent[] = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2, 0x0B,
                                     0x2B, 0x4B, 0x6B, 0x8B, 0xAB, 0xCB, 0x93, 0x9F, 0x9B, 0x9C, 0x9E, 0xBB};
    return std::find(std::begin(absent), std::end(absent), opcode) != std::end(absent);
}

TEST_F(Conformance, SingleStepVectors) {
    std::string dir = conformance_dir() + "/singlestep";
    std::vector<uint8_t> probe;
    if (!read_file(dir + "/a9.bin", probe)) GTEST_SKIP() << "single-step vectors not found in " << dir;

    uint64_t compared = 0, skipped = 0;
    for (unsigned opcode = 0; opcode < 256; opcode++) {
        char file_name[16];
        std::snprintf(file_name, sizeof file_name, "/%02x.bin", opcode);
        std::vector<uint8_t> data;
        if (!read_file(dir + file_name, data)) {
            EXPECT_TRUE(left_out_of_vectors(opcode)) << "missing " << file_name;
            continue;
        }
        SCOPED_TRACE(file_name);
        record_reader reader(data);
        vector_record r;
        int failures = 0, records = 0;
        while (reader.next(r)) {
            records++;
            uint8_t status_mask = 0xFF;
            int extra_cycles = 0;
            bool check_cycles = true, skip = false;
            for (const difference &d : differences) {
                if (!applies(d, static_cast<uint8_t>(opcode), r)) continue;
                status_mask = static_cast<uint8_t>(status_mask & ~d.status_mask);
                extra_cycles += d.extra_cycles;
                check_cycles = check_cycles && !d.skip_cycles;
                skip = skip || d.skip_case;
            }
            if (skip) {
                skipped++;
                continue;
            }

            for (const ram_entry &e : r.initial.ram) ram()[e.address] = e.value;
            cpu = {r.initial.pc, r.initial.s, r.initial.a, r.initial.x, r.initial.y, r.initial.p};
            uint32_t cycles = step();

            bool ok = cpu.pc == r.final.pc && cpu.sp == r.final.s && cpu.a == r.final.a && cpu.x == r.final.x &&
                      cpu.y == r.final.y && ((cpu.status ^ r.final.p) & status_mask) == 0;
            if (check_cycles) ok = ok && cycles == r.bus.size() + extra_cycles;
            for (const ram_entry &e : r.final.ram) ok = ok && ram()[e.address] == e.value;
            if (!ok && failures++ < 3) {
                ADD_FAILURE() << "vector \"" << r.name << "\": pc " << std::hex << cpu.pc << "/" << r.final.pc
                              << " s " << int{cpu.sp} << "/" << int{r.final.s} << " a " << int{cpu.a} << "/"
                              << int{r.final.a} << " x " << int{cpu.x} << "/" << int{r.final.x} << " y "
                              << int{cpu.y} << "/" << int{r.final.y} << " p " << int{cpu.status} << "/"
                              << int{r.final.p} << std::dec << " cycles " << cycles << "/" << r.bus.size();
            }
            compared++;

            // Back to all-zero RAM: the bus log names every address touched.
            for (const ram_entry &e : r.initial.ram) ram()[e.address] = 0;
            for (const ram_entry &e : r.bus) ram()[e.address] = 0;
        }
        EXPECT_FALSE(reader.malformed());
        EXPECT_EQ(records, 1000);
        EXPECT_EQ(failures, 0);
    }
    RecordProperty("compared", std::to_string(compared));
    RecordProperty("skipped", std::to_string(skipped));
    EXPECT_GT(compared, 200000u);
}

}  // namespace
