// Idle fast-forward. A loop is recorded one pass at a time from its head
// (registers before each instruction, its cycles and memory accesses) while
// the feed's clock and step count run on as usual. Two kinds of pass are
// proven idle:
//
// - A pass that ends in the state it started from: the same registers and
//   port read toggle, every byte it wrote back at its old value, no write
//   to the I/O page and no read there but of the speech port. The next
//   pass then takes the same path with the same cycles, as long as the chip
//   reads give the same byte; the chip's reply changes only when a sample
//   is made, so the pass is replayed sample by sample and stops right after
//   the sample that changes the reply. Status polls and JSR/RTS delay
//   chains between them are of this kind.
// - A countdown: a pass of whitelisted instructions closed by BNE, whose
//   only change is one register or RAM byte stepped by one, where only the
//   stepping instruction touches the counter and sets N and Z last before
//   the BNE, and nothing reads N or Z but that BNE. Every pass but the one
//   that reaches zero is then the same, and all of them but that last one
//   are accounted at once.
//
// Replaying moves the clock and the step count exactly as the instructions
// would: per sample, the pass's prefix sums find the instruction that makes
// the sample due, so the accumulator gets the same additions as in the
// feed's batches. Where a replay stops inside a pass, the registers recorded
// before that instruction and the writes before it rebuild the state.
#include "engine/idle.h"

#include <algorithm>

#include "cpu6502/alu.h"
#include "cpu6502/run.h"

uint64_t idle_skipped_instructions;

namespace {

constexpr uint32_t max_trace = 640;  // instructions over at most two passes
constexpr uint32_t max_accesses_per_step = 8;

using trace_entry = cpu_trace_step;

struct loop_record {
    trace_entry entries[max_trace];
    uint32_t prefix[2 * max_trace + 1];  // cycles from the head, over two periods
    cpu_access accesses[max_trace * max_accesses_per_step];
    uint32_t count;
    uint32_t access_count;
};

// Process-wide scratch, like the core's registers.
loop_record rec;
uint16_t gate[256];
uint8_t failures[256];

bool same_registers(const cpu_registers &a, const cpu_registers &b) {
    return a.pc == b.pc && a.sp == b.sp && a.a == b.a && a.x == b.x && a.y == b.y && a.status == b.status;
}

// Runs the loop on through the traced core, in batches up to the next due
// sample like the feed, until it comes back to its head. False when it did
// something no idle pass may do or the trace is full.
bool record_pass(feed_clock *fc, uint16_t head, uint16_t stop0, uint16_t stop1) {
    if (rec.count == max_trace) return false;
    cpu_trace trace{rec.entries, max_trace, rec.count, rec.accesses, rec.access_count, head, false};
    for (;;) {
        const cpu_run_limits limits{fc->due - fc->pending, feed_step_limit - fc->steps, {stop0, stop1}, nullptr};
        const cpu_run_result r = cpu_run_traced(&limits, &trace);
        fc->pending += r.cycles;
        fc->steps += r.steps;
        if (fc->pending >= fc->due) clock_settle(fc);
        rec.count = trace.step_count;
        rec.access_count = trace.access_count;
        if (trace.foreign) return false;
        if (r.stop == cpu_stop_pc || fc->o->emulation_failed || fc->steps == feed_step_limit || cpu.pc == head)
            return true;
        if (rec.count == max_trace) return false;
    }
}

// Marks the addresses the pass has written, by pass: an address is first
// written in this pass when its mark is not the current epoch.
uint32_t written_mark[65536];
uint32_t written_epoch;

// RAM bytes the recorded pass wrote whose value now differs from before the
// pass; the first one goes to *address. Stops counting at two.
uint32_t changed_bytes(const uint8_t *ram, uint16_t *address) {
    if (++written_epoch == 0) {
        std::fill(written_mark, written_mark + 65536, 0u);
        written_epoch = 1;
    }
    uint32_t changed = 0;
    for (uint32_t i = 0; i < rec.access_count && changed < 2; ++i) {
        const cpu_access &a = rec.accesses[i];
        if (a.kind != cpu_write_ram || written_mark[a.address] == written_epoch) continue;
        written_mark[a.address] = written_epoch;
        if (ram[a.address] != a.old_value) {
            if (changed == 0) *address = a.address;
            ++changed;
        }
    }
    return changed;
}

void build_prefix() {
    const uint32_t k = rec.count;
    rec.prefix[0] = 0;
    for (uint32_t i = 0; i < 2 * k; ++i) rec.prefix[i + 1] = rec.prefix[i] + rec.entries[i % k].cycles;
}

void account(feed_clock *fc, uint64_t instructions, uint32_t cycles) {
    fc->pending += cycles;
    fc->steps += static_cast<uint32_t>(instructions);
    cpu_cycles += cycles;
    cpu_instructions += static_cast<uint32_t>(instructions);
    idle_skipped_instructions += instructions;
}

bool reply_changed(const orvalo_instance *o, uint8_t expected) {
    return o->chip.data_ready || speech_port_byte(tms5220_peek(&o->chip)) != expected;
}

// Replays up to limit instructions of the recorded period from position
// pos, making each sample where the instructions would; with check set it
// stops after the first sample that changes the chip's reply. Returns the
// position reached.
uint32_t replay(feed_clock *fc, uint32_t pos, uint64_t limit, bool check, uint8_t expected) {
    const uint32_t k = rec.count;
    const uint32_t period = rec.prefix[k];
    while (limit > 0) {
        const uint32_t need = fc->due - fc->pending;
        const uint32_t whole = (need - 1) / period;
        const uint32_t target = rec.prefix[pos] + (need - whole * period);
        const uint32_t *first = rec.prefix + pos + 1;
        const uint32_t r = static_cast<uint32_t>(std::lower_bound(first, first + k, target) - first) + 1;
        const uint64_t n = uint64_t{whole} * k + r;
        if (n > limit) {
            const uint32_t r2 = static_cast<uint32_t>(limit % k);
            const uint64_t cycles = (limit / k) * period + rec.prefix[pos + r2] - rec.prefix[pos];
            account(fc, limit, static_cast<uint32_t>(cycles));
            return (pos + r2) % k;
        }
        account(fc, n, whole * period + rec.prefix[pos + r] - rec.prefix[pos]);
        pos = (pos + r) % k;
        limit -= n;
        clock_settle(fc);
        if (fc->o->emulation_failed) break;
        if (check && reply_changed(fc->o, expected)) break;
    }
    return pos;
}

// The state between two instructions at position pos of a pass that starts
// from the current state.
void rebuild(orvalo_instance *o, uint32_t pos) {
    for (uint32_t i = 0; i < rec.entries[pos].first_access; ++i) {
        const cpu_access &a = rec.accesses[i];
        if (a.kind == cpu_write_ram) o->memory.main_ram[a.address] = a.value;
    }
    cpu = rec.entries[pos].regs;
    o->memory.port_read_toggle = rec.entries[pos].toggle;
}

// A pass back in its starting state; false when the chip reads do not all
// give the reply the chip would give now.
bool skip_fixed_point(feed_clock *fc) {
    bool reads_chip = false;
    uint8_t expected = 0;
    for (uint32_t i = 0; i < rec.count; ++i) {
        const trace_entry &e = rec.entries[i];
        uint8_t toggle = e.toggle;
        for (uint32_t j = 0; j < e.access_count; ++j) {
            const cpu_access &a = rec.accesses[e.first_access + j];
            if (a.kind != cpu_read_io) continue;
            if (toggle != 0) {
                toggle = 0;
                continue;
            }
            toggle = 1;
            if (reads_chip && a.value != expected) return false;
            reads_chip = true;
            expected = a.value;
        }
    }
    if (reads_chip && reply_changed(fc->o, expected)) return false;
    build_prefix();
    const uint32_t pos = replay(fc, 0, feed_step_limit - fc->steps, reads_chip, expected);
    rebuild(fc->o, pos);
    return true;
}

enum : uint8_t { op_other = 0, op_plain = 1, op_sets_nz = 2 };

constexpr auto countdown_ops = [] {
    struct table {
        uint8_t kind[256];
    } t{};
    for (int op : {0xEA, 0x20, 0x60, 0x4C, 0x18, 0x38, 0xD8, 0xB8, 0x58, 0x78, 0xF8, 0x48}) t.kind[op] = op_plain;
    for (int op : {0xCA, 0x88, 0xE8, 0xC8, 0xC6, 0xCE, 0xE6, 0xEE, 0xA9, 0xA2, 0xA0, 0xA5, 0xAD, 0x68, 0x24, 0x2C,
                   0xC9})
        t.kind[op] = op_plain | op_sets_nz;
    return t;
}();

// Instructions of the pass that touch the counter; the index of the one.
uint32_t counter_users(const uint8_t *ops, size_t n, uint32_t *index) {
    uint32_t users = 0;
    for (uint32_t i = 0; i < rec.count; ++i)
        if (std::find(ops, ops + n, rec.entries[i].opcode) != ops + n) {
            *index = i;
            ++users;
        }
    return users;
}

uint32_t memory_users(uint16_t address, uint32_t *index) {
    uint32_t users = 0;
    for (uint32_t i = 0; i < rec.count; ++i) {
        const trace_entry &e = rec.entries[i];
        for (uint32_t j = 0; j < e.access_count; ++j)
            if (rec.accesses[e.first_access + j].address == address) {
                *index = i;
                ++users;
                break;
            }
    }
    return users;
}

// One pass of a countdown, as described at the top; true when it was taken
// (even with nothing left to skip).
bool skip_countdown(feed_clock *fc, const cpu_registers &start) {
    orvalo_instance *o = fc->o;
    uint8_t *ram = o->memory.main_ram;
    const uint32_t k = rec.count;
    // Closed by a taken BNE (Z clear), not by one falling through onto the head.
    if (rec.entries[k - 1].opcode != 0xD0 || (cpu.status & cpu_flag_z) != 0) return false;
    for (uint32_t i = 0; i + 1 < k; ++i)
        if (countdown_ops.kind[rec.entries[i].opcode] == op_other) return false;
    for (uint32_t i = 0; i < rec.access_count; ++i)
        if (rec.accesses[i].kind == cpu_read_io) return false;
    if (((cpu.status ^ start.status) & ~(cpu_flag_n | cpu_flag_z)) != 0) return false;
    if (cpu.a != start.a || cpu.sp != start.sp) return false;

    enum { reg_x, reg_y, in_ram } where;
    uint16_t address = 0;
    const uint32_t changed = changed_bytes(ram, &address);
    uint32_t op_index = 0;
    uint8_t step = 0;  // the counter's change per pass, 1 or 255
    if (cpu.x != start.x && cpu.y == start.y && changed == 0) {
        static const uint8_t ops[] = {0xCA, 0xE8, 0xA2};
        if (counter_users(ops, sizeof ops, &op_index) != 1) return false;
        where = reg_x;
        step = static_cast<uint8_t>(cpu.x - start.x);
    } else if (cpu.y != start.y && cpu.x == start.x && changed == 0) {
        static const uint8_t ops[] = {0x88, 0xC8, 0xA0};
        if (counter_users(ops, sizeof ops, &op_index) != 1) return false;
        where = reg_y;
        step = static_cast<uint8_t>(cpu.y - start.y);
    } else if (cpu.x == start.x && cpu.y == start.y && changed == 1) {
        if (memory_users(address, &op_index) != 1) return false;
        const uint8_t op = rec.entries[op_index].opcode;
        if (op != 0xC6 && op != 0xCE && op != 0xE6 && op != 0xEE) return false;
        where = in_ram;
        const cpu_access &w = rec.accesses[rec.entries[op_index].first_access + rec.entries[op_index].access_count - 1];
        step = static_cast<uint8_t>(w.value - w.old_value);
    } else {
        return false;
    }
    if (step != 1 && step != 255) return false;
    const uint8_t op = rec.entries[op_index].opcode;
    const bool down = op == 0xCA || op == 0x88 || op == 0xC6 || op == 0xCE;
    if (down != (step == 255)) return false;
    for (uint32_t i = k - 1; i-- > 0;) {
        if (!(countdown_ops.kind[rec.entries[i].opcode] & op_sets_nz)) continue;
        if (i != op_index) return false;
        break;
    }

    const uint8_t value = where == reg_x ? cpu.x : where == reg_y ? cpu.y : ram[address];
    uint64_t passes = down ? static_cast<uint8_t>(value - 1) : static_cast<uint8_t>(0xFF - value);
    // Leave the step limit to the instructions that reach it.
    passes = std::min<uint64_t>(passes, (feed_step_limit - fc->steps - 1) / k);
    // And only as many samples as the store holds now, so that no sample in
    // the middle of a pass can fail to find room.
    build_prefix();
    const uint64_t room = o->sample_cap - o->sample_count;
    const double cycles_room = (static_cast<double>(room) - 2.0) * cycles_per_sample -
                               o->cycle_accumulator - static_cast<double>(fc->pending);
    const double by_room = cycles_room > 0 ? cycles_room / rec.prefix[k] : 0.0;
    passes = std::min<uint64_t>(passes, static_cast<uint64_t>(by_room));
    if (passes == 0) return true;
    replay(fc, 0, passes * k, false, 0);
    const uint8_t left = static_cast<uint8_t>(value + passes * step);
    if (where == reg_x) cpu.x = left;
    if (where == reg_y) cpu.y = left;
    if (where == in_ram) ram[address] = left;
    cpu.status = alu_zn(cpu.status, left);
    return true;
}

void note_failure(uint16_t head) {
    const uint32_t i = cpu_loop_gate_index(head);
    if (failures[i] < 12) ++failures[i];
    gate[i] = static_cast<uint16_t>((2u << failures[i]) - 1);
}

}  // namespace

uint16_t *idle_gate() { return gate; }

void idle_skip(feed_clock *fc, uint16_t stop0, uint16_t stop1) {
    orvalo_instance *o = fc->o;
    const uint16_t head = cpu.pc;
    const cpu_registers start = cpu;
    const int32_t start_toggle = o->memory.port_read_toggle;
    rec.count = 0;
    rec.access_count = 0;
    for (uint32_t passes = 1; passes <= 2; ++passes) {
        const bool clean = record_pass(fc, head, stop0, stop1);
        if (o->emulation_failed || cpu.pc == stop0 || cpu.pc == stop1 || fc->steps == feed_step_limit) return;
        if (!clean) break;
        uint16_t ignored = 0;
        if (same_registers(cpu, start) && o->memory.port_read_toggle == start_toggle &&
            changed_bytes(o->memory.main_ram, &ignored) == 0) {
            if (!skip_fixed_point(fc)) break;
            failures[cpu_loop_gate_index(head)] = 0;
            return;
        }
        if (passes == 1 && skip_countdown(fc, start)) {
            failures[cpu_loop_gate_index(head)] = 0;
            return;
        }
    }
    note_failure(head);
}
