// The fast core. Registers, pc and the RAM pointer live in locals for a
// whole batch; each opcode is one case of a switch whose addressing-mode and
// operation macros expand to straight-line code. Plain RAM below $C000 is
// read directly; the $C000-$FFFF decode (switches, speech port, second bank)
// and writes to $C000-$C0FF go to the routines of memory.cpp, so both cores
// see the same memory map with the same side effects, in the same order:
// operand bytes, pointers, the operand, then the result.
#include "cpu6502/run.h"

#include "cpu6502/alu.h"
#include "cpu6502/core.h"

// When true, cpu_step and cpu_run use the routines of instructions.cpp. The batch entry points
// below do not consult it.
bool cpu_plain_core;
// Target of the latest backward transfer, kept between batches so that a loop is still recognised
// when a batch ends inside it. Runs without a gate leave it unchanged.
uint16_t cpu_loop_target;

namespace {

// Log policy for untraced runs. Because on is false, the if constexpr branches that would call
// these methods are discarded, and logging costs nothing.
struct no_log {
    static constexpr bool on = false;
    void add(uint16_t, uint8_t, uint8_t, cpu_access_kind) {}
    void begin(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
    bool end(uint8_t, uint32_t, uint16_t) { return false; }
};

// Reads leave the fast path from $C000 up, but only this page counts as I/O in the log: a read of
// $D000 goes through mem_read_upper and is still recorded as RAM.
inline bool io_page(uint16_t address) { return (address & 0xFF00) == 0xC000; }

// Log policy that records each instruction as a step and its accesses in one flat array. The step
// at index step_count is open from begin to end, and end closes it by raising the count. Recording
// appends after the counts found in the trace, so step_count must be below step_capacity on entry,
// and the accesses array needs room for eight entries per step.
struct access_log {
    static constexpr bool on = true;
    cpu_trace *trace;
    void add(uint16_t address, uint8_t value, uint8_t old_value, cpu_access_kind kind) {
        cpu_trace_step &step = trace->steps[trace->step_count];
        // Only eight accesses are stored, though access_count goes on counting so that end can
        // notice a longer step. The longest instructions, such as SLO with a (zp,X) operand, make
        // seven: opcode, operand, two pointer bytes, read, write and the second read.
        if (step.access_count < 8) trace->accesses[trace->access_count++] = {address, value, old_value, kind};
        ++step.access_count;
        // Speech port reads may stay in a trace. A write to the I/O page, or a read there outside
        // $C0A0-$C0AF, marks the trace foreign, which ends the run after this instruction.
        if (kind == cpu_write_io || (kind == cpu_read_io && (address & 0xFFF0) != 0xC0A0)) trace->foreign = true;
    }
    // Runs before the opcode is fetched, so the step holds the registers as the instruction found
    // them, and the fetch becomes its first access.
    void begin(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t sp, uint8_t p) {
        cpu_trace_step &step = trace->steps[trace->step_count];
        step.regs = {pc, sp, a, x, y, p};
        // What a port read returns depends on this toggle as well as on the registers, so it
        // belongs to the state at entry.
        step.toggle = static_cast<uint8_t>(current_instance->memory.port_read_toggle);
        step.first_access = trace->access_count;
        step.access_count = 0;
    }
    // True when the run must stop after this instruction.
    bool end(uint8_t opcode, uint32_t cycles, uint16_t pc) {
        cpu_trace_step &step = trace->steps[trace->step_count];
        step.opcode = opcode;
        step.cycles = cycles;
        // Here the stored list is incomplete, so the step cannot stand for the instruction.
        if (step.access_count > 8) trace->foreign = true;
        ++trace->step_count;
        // Recording ends when control comes back to head, when the trace turned foreign, or when
        // the step array is full.
        return pc == trace->head || trace->foreign || trace->step_count == trace->step_capacity;
    }
};


// ram must be main_ram of current_instance, since the slow path looks the instance up for itself.
// The address is read exactly once: a second read could flip the port toggle or fetch another byte
// from the chip.
template <class Log>
[[gnu::always_inline]] inline uint8_t read_byte(uint8_t *ram, Log &log, uint16_t address) {
    uint8_t v;
    if (address < 0xC000) [[likely]]
        v = ram[address];
    else
        v = mem_read_upper(address);
    // A read replaces nothing, so the same byte serves as value and old value.
    if constexpr (Log::on) log.add(address, v, v, io_page(address) ? cpu_read_io : cpu_read_ram);
    return v;
}

// The counterpart for stores. Apart from the I/O page every address is stored directly,
// $D000-$FFFF included, so the bank flag plays no part here.
template <class Log>
[[gnu::always_inline]] inline void write_byte(uint8_t *ram, Log &log, uint16_t address, uint8_t value) {
    if (!io_page(address)) [[likely]] {
        // The old byte must be logged before the store below overwrites it.
        if constexpr (Log::on) log.add(address, value, ram[address], cpu_write_ram);
        ram[address] = value;
        return;
    }
    // The old value is given as 0, because fetching it through the port or a switch would itself
    // have side effects.
    if constexpr (Log::on) log.add(address, value, 0, cpu_write_io);
    mem_write_io_page(address, value);
}

// These macros work on locals of the function that expands them: ram, log, the registers, c, ea,
// offset, cross, at and the loop variables. Both run and cpu_step_fast must therefore declare them
// under the same names. The cast wraps an address sum to 16 bits.
#define RD(ad) read_byte(ram, log, static_cast<uint16_t>(ad))
#define WR(ad, v) write_byte(ram, log, static_cast<uint16_t>(ad), static_cast<uint8_t>(v))
#define ZN(v) (p = alu_zn(p, static_cast<uint8_t>(v)))
#define FLAG(mask, on) (p = alu_flag(p, (mask), (on)))
// sp points at the next free byte: with sp = $FD the value goes to $01FD and sp becomes $FC. The
// cast wraps $00 to $FF, which keeps the stack in its page.
#define PUSH(v)                                \
    do {                                       \
        WR(0x0100 | sp, (v));                  \
        sp = static_cast<uint8_t>(sp - 1);     \
    } while (0)
// The comma operator guarantees that sp rises before the read, and the whole expression yields the
// byte, so it can stand in an initialiser.
#define PULL() (sp = static_cast<uint8_t>(sp + 1), RD(0x0100 | sp))

// ---- Addressing modes: ea is the operand's address, cross a page crossing
#define MODE_IMP
#define MODE_ACC
// The operand's address is that of the operand byte itself. The operation does the reading, so a
// no-operation in this mode skips the byte without an access.
#define MODE_IMM ea = pc++
#define MODE_ZP ea = RD(pc++)
// The 8-bit cast keeps the sum in page zero: $F0 indexed by $20 gives $10, not $0110. No page
// crossing is possible, so cross stays false.
#define MODE_ZPX ea = static_cast<uint8_t>(RD(pc++) + x)
#define MODE_ZPY ea = static_cast<uint8_t>(RD(pc++) + y)
// The displacement is sign-extended to 16 bits: $FE becomes $FFFE, and adding that to pc modulo
// 2^16 moves back by two.
#define MODE_REL offset = static_cast<uint16_t>(static_cast<int8_t>(RD(pc++)))
// Two separate statements fix the order, low byte first. Within a single expression the language
// would leave the order of the two reads, and of the two increments of pc, open.
#define FETCH16(dst)                                         \
    do {                                                     \
        uint16_t lo_ = RD(pc++);                             \
        uint16_t hi_ = RD(pc++);                             \
        dst = static_cast<uint16_t>(lo_ | (hi_ << 8));       \
    } while (0)
// base is evaluated twice, so pass a plain variable. $12F0 plus $20 gives $1310, whose high byte
// differs, so cross is set; $1200 plus $20 stays in the page and clears it.
#define INDEXED(base, index)                                 \
    do {                                                     \
        ea = static_cast<uint16_t>((base) + (index));        \
        cross = ((ea ^ (base)) & 0xFF00) != 0;               \
    } while (0)
#define MODE_ABS FETCH16(ea)
#define MODE_ABSX                                            \
    do {                                                     \
        uint16_t b_;                                         \
        FETCH16(b_);                                         \
        INDEXED(b_, x);                                      \
    } while (0)
#define MODE_ABSY                                            \
    do {                                                     \
        uint16_t b_;                                         \
        FETCH16(b_);                                         \
        INDEXED(b_, y);                                      \
    } while (0)
// The high byte of the pointer does not carry: for a pointer at $12FF the low byte comes from
// $12FF and the high byte from $1200.
#define MODE_IND                                                                        \
    do {                                                                                \
        uint16_t p_;                                                                    \
        FETCH16(p_);                                                                    \
        uint16_t lo_ = RD(p_);                                                          \
        uint16_t hi_ = RD((p_ & 0xFF00) | ((p_ + 1) & 0x00FF));                         \
        ea = static_cast<uint16_t>(lo_ | (hi_ << 8));                                   \
    } while (0)
// x is added before the pointer is read, and both the sum and the address of the high byte wrap in
// page zero: a sum of $FF takes its high byte from $00.
#define MODE_IZX                                                                        \
    do {                                                                                \
        uint8_t z_ = static_cast<uint8_t>(RD(pc++) + x);                                \
        uint16_t lo_ = RD(z_);                                                          \
        uint16_t hi_ = RD(static_cast<uint8_t>(z_ + 1));                                \
        ea = static_cast<uint16_t>(lo_ | (hi_ << 8));                                   \
    } while (0)
// Here y is added after the pointer is read, so unlike the (zp,X) mode the final address can leave
// the page and set cross.
#define MODE_IZY                                                                        \
    do {                                                                                \
        uint8_t z_ = RD(pc++);                                                          \
        uint16_t lo_ = RD(z_);                                                          \
        uint16_t hi_ = RD(static_cast<uint8_t>(z_ + 1));                                \
        uint16_t b_ = static_cast<uint16_t>(lo_ | (hi_ << 8));                          \
        INDEXED(b_, y);                                                                 \
    } while (0)

// ---- Operations ------------------------------------------------------------
#define PAGED c += cross
// PAGED adds the bool as 0 or 1. It does nothing in modes that do not index a 16-bit base, because
// dispatch has cleared cross, so one definition serves every mode of the load.
#define OP_LDA a = RD(ea), ZN(a), PAGED
#define OP_LDX x = RD(ea), ZN(x), PAGED
#define OP_LDY y = RD(ea), ZN(y), PAGED
// Stores leave PAGED out: cycle_table already holds the full cost, 5 for STA abs,X against 4 for
// LDA abs,X.
#define OP_STA WR(ea, a)
#define OP_STX WR(ea, x)
#define OP_STY WR(ea, y)
#define OP_TAX x = a, ZN(x)
#define OP_TAY y = a, ZN(y)
#define OP_TXA a = x, ZN(a)
#define OP_TYA a = y, ZN(a)
#define OP_TSX x = sp, ZN(x)
// Moving x to sp changes no flags, unlike the opposite transfer above.
#define OP_TXS sp = x
#define OP_INX ++x, ZN(x)
#define OP_INY ++y, ZN(y)
#define OP_DEX --x, ZN(x)
#define OP_DEY --y, ZN(y)
// expr computes the new byte from v, the byte read, and sets the flags on the way. It is evaluated
// once, before the write. The braces keep v and r local, so expr must use these very names.
#define RMW(expr)                                           \
    do {                                                    \
        uint8_t v = RD(ea);                                 \
        uint8_t r = static_cast<uint8_t>(expr);             \
        WR(ea, r);                                          \
        (void)v;                                            \
    } while (0)
// r_ is declared in the enclosing function because a comma expression cannot declare a variable.
// The cast comes before ZN, so $FF + 1 is seen as $00 and sets Z.
#define OP_INC RMW((r_ = static_cast<uint8_t>(v + 1), ZN(r_), r_))
#define OP_DEC RMW((r_ = static_cast<uint8_t>(v - 1), ZN(r_), r_))
#define OP_AND a &= RD(ea), ZN(a), PAGED
#define OP_ORA a |= RD(ea), ZN(a), PAGED
#define OP_EOR a ^= RD(ea), ZN(a), PAGED
// Only Z depends on a. N and V are copied from bits 7 and 6 of the operand: the masks $3F and $C0
// replace both at once, and a itself is unchanged.
#define OP_BIT                                                              \
    do {                                                                    \
        uint8_t m_ = RD(ea);                                                \
        FLAG(cpu_flag_z, (a & m_) == 0);                                    \
        p = static_cast<uint8_t>((p & 0x3F) | (m_ & 0xC0));                 \
    } while (0)
// Carry set means that no borrow was needed. The subtraction is done in int and cut to 8 bits by
// ZN: $10 against $20 gives $F0, so C and Z are clear and N is set.
#define COMPARE(reg)                                                        \
    do {                                                                    \
        uint8_t m_ = RD(ea);                                                \
        FLAG(cpu_flag_c, (reg) >= m_);                                      \
        ZN((reg) - m_);                                                     \
    } while (0)
// Expands to two statements, so it must stand in a plain sequence and not as the body of an if
// without braces.
#define OP_CMP COMPARE(a); PAGED
#define OP_CPX COMPARE(x)
#define OP_CPY COMPARE(y)
// Shifts: the carry goes first, then N and Z of the result.
#define SHIFT_ASL(v) (FLAG(cpu_flag_c, ((v) & 0x80) != 0), r_ = static_cast<uint8_t>((v) << 1), ZN(r_), r_)
#define SHIFT_LSR(v) (FLAG(cpu_flag_c, ((v) & 0x01) != 0), r_ = static_cast<uint8_t>((v) >> 1), ZN(r_), r_)
// The old carry has to enter r_ before FLAG overwrites it. cpu_flag_c is bit 0, so the masked
// status is already the bit to insert: $80 with carry set gives $01 and leaves carry set.
#define SHIFT_ROL(v)                                                                                \
    (r_ = static_cast<uint8_t>(((v) << 1) | (p & cpu_flag_c)), FLAG(cpu_flag_c, ((v) & 0x80) != 0), \
     ZN(r_), r_)
// The old carry enters at bit 7, again before it is replaced: $01 with carry clear gives $00, with
// C and Z set.
#define SHIFT_ROR(v)                                                                                      \
    (r_ = static_cast<uint8_t>(((v) >> 1) | ((p & cpu_flag_c) ? 0x80 : 0)), FLAG(cpu_flag_c, ((v) & 1) != 0), \
     ZN(r_), r_)
#define OP_ASL RMW(SHIFT_ASL(v))
#define OP_LSR RMW(SHIFT_LSR(v))
#define OP_ROL RMW(SHIFT_ROL(v))
#define OP_ROR RMW(SHIFT_ROR(v))
// The accumulator forms touch no memory. The shift expression reads a more than once, which works
// because the assignment to a comes last.
#define OP_ASL_A a = SHIFT_ASL(a)
#define OP_LSR_A a = SHIFT_LSR(a)
#define OP_ROL_A a = SHIFT_ROL(a)
#define OP_ROR_A a = SHIFT_ROR(a)
// m becomes a function argument, so an operand read in it happens exactly once. In decimal mode
// $19 + $28 with carry clear gives $47 and one extra cycle: the low digits sum to 17 and are
// adjusted to 7 with a carry of $10.
#define ARITH(fn, m)                                                        \
    do {                                                                    \
        alu_result res_ = fn(a, (m), p);                                    \
        a = res_.value;                                                     \
        p = res_.status;                                                    \
        c += res_.extra_cycle;                                              \
    } while (0)
// The decimal cycle and the page cycle add up: ADC abs,X in decimal mode across a page takes 4 + 1
// + 1.
#define OP_ADC ARITH(alu_adc, RD(ea)); PAGED
#define OP_SBC ARITH(alu_sbc, RD(ea)); PAGED
// A taken branch costs one cycle more, two when it lands on another page.
#define BRANCH(cond)                                                        \
    if (cond) {                                                             \
        uint16_t t_ = static_cast<uint16_t>(pc + offset);                   \
        c += ((t_ ^ pc) & 0xFF00) ? 2 : 1;                                  \
        pc = t_;                                                            \
        if (t_ <= at) LOOP_CHECK(t_);                                       \
    }
// When the branch is evaluated pc is already past the displacement. A taken branch at $0400 with
// displacement $FE goes from $0402 back to $0400, costs one extra cycle, and as its target is not
// above at it also counts as a backward transfer.
#define OP_BPL BRANCH((p & cpu_flag_n) == 0)
#define OP_BMI BRANCH((p & cpu_flag_n) != 0)
#define OP_BVC BRANCH((p & cpu_flag_v) == 0)
#define OP_BVS BRANCH((p & cpu_flag_v) != 0)
#define OP_BCC BRANCH((p & cpu_flag_c) == 0)
#define OP_BCS BRANCH((p & cpu_flag_c) != 0)
#define OP_BNE BRANCH((p & cpu_flag_z) == 0)
#define OP_BEQ BRANCH((p & cpu_flag_z) != 0)
// A jump to itself has ea equal to at and counts as backward. Forward jumps leave loop_target
// alone, and so do JSR, RTS, RTI and BRK, whatever direction they take.
#define OP_JMP                                                              \
    pc = ea;                                                                \
    if (ea <= at) LOOP_CHECK(ea)
// The address pushed is that of the last byte of the JSR: at $0400 pc has reached $0403, so $04
// and then $02 are pushed.
#define OP_JSR                                                              \
    do {                                                                    \
        uint16_t r16_ = static_cast<uint16_t>(pc - 1);                      \
        PUSH(r16_ >> 8);                                                    \
        PUSH(r16_ & 0xFF);                                                  \
        pc = ea;                                                            \
    } while (0)
// The low byte comes off first, the reverse of the push order, and the 1 added makes up for the
// one JSR took away: $0402 resumes at $0403.
#define OP_RTS                                                              \
    do {                                                                    \
        uint16_t lo_ = PULL();                                              \
        uint16_t hi_ = PULL();                                              \
        pc = static_cast<uint16_t>((lo_ | (hi_ << 8)) + 1);                 \
    } while (0)
// Unlike RTS, nothing is added to the pulled address. Status is taken as it was pushed; bit 5 is
// set again when the next instruction starts.
#define OP_RTI                                                              \
    do {                                                                    \
        p = PULL();                                                         \
        uint16_t lo_ = PULL();                                              \
        uint16_t hi_ = PULL();                                              \
        pc = static_cast<uint16_t>(lo_ | (hi_ << 8));                       \
    } while (0)
#define OP_BRK                                                              \
    do {                                                                    \
        pc = static_cast<uint16_t>(pc + 1);                                 \
        PUSH(pc >> 8);                                                      \
        PUSH(pc & 0xFF);                                                    \
        PUSH(p | cpu_flag_b);                                               \
        p |= cpu_flag_i;                                                    \
        uint16_t lo_ = RD(0xFFFE);                                          \
        uint16_t hi_ = RD(0xFFFF);                                          \
        pc = static_cast<uint16_t>(lo_ | (hi_ << 8));                       \
    } while (0)
#define OP_PHA PUSH(a)
#define OP_PHP PUSH(p | cpu_flag_b)
#define OP_PLA a = PULL(), ZN(a)
#define OP_PLP p = static_cast<uint8_t>(PULL() | cpu_flag_u)
#define OP_CLC FLAG(cpu_flag_c, false)
#define OP_CLD FLAG(cpu_flag_d, false)
#define OP_CLI FLAG(cpu_flag_i, false)
#define OP_CLV FLAG(cpu_flag_v, false)
#define OP_SEC FLAG(cpu_flag_c, true)
#define OP_SED FLAG(cpu_flag_d, true)
#define OP_SEI FLAG(cpu_flag_i, true)
#define OP_NOP
// The address is formed and its page crossing paid for, but the operand is never read.
#define OP_NOP_PAGED PAGED
// Combined operations: the first in full, then the second reads the
// operand again; none pays the page-crossing cycle.
#define OP_SLO OP_ASL; a |= RD(ea), ZN(a)
// The second operation works on the byte just written, not on the one first read.
#define OP_RLA OP_ROL; a &= RD(ea), ZN(a)
#define OP_SRE OP_LSR; a ^= RD(ea), ZN(a)
// The carry that ROR shifts out is the carry that ADC adds, so the order matters: operand $03 with
// carry clear becomes $01 with carry set, and a = $10 then gives $12.
#define OP_RRA OP_ROR; ARITH(alu_adc, RD(ea))
#define OP_DCP OP_DEC; COMPARE(a)
#define OP_ISB OP_INC; ARITH(alu_sbc, RD(ea))
// These are two real reads. At the speech port they alternate between $FF and a chip reply, so a
// and x can differ; the flags left are those of x.
#define OP_LAX a = RD(ea), ZN(a), x = RD(ea), ZN(x), PAGED
// At the speech port the chip receives a, x and a & x in turn.
#define OP_SAX WR(ea, a), WR(ea, x), WR(ea, a & x)

// Reports a backward transfer to the target of the previous one, unless its
// gate holds it back; a report ends the batch through the cycle limit.
#define LOOP_CHECK(target)                                                  \
    do {                                                                    \
        if (gate) {                                                         \
            if ((target) == loop_target) {                                  \
                uint16_t &g_ = gate[cpu_loop_gate_index(target)];            \
                if (g_)                                                     \
                    --g_;                                                   \
                else                                                        \
                    looped = true, cycle_limit = 0;                         \
            }                                                               \
            loop_target = (target);                                         \
        }                                                                   \
    } while (0)

// The opcode map: opcode, addressing mode, operation.
#define CPU_OPCODES(X) \
    X(00, IMP, BRK) X(01, IZX, ORA) X(02, IMP, NOP) X(03, IZX, SLO) \
    X(04, ZP, NOP) X(05, ZP, ORA) X(06, ZP, ASL) X(07, ZP, SLO) \
    X(08, IMP, PHP) X(09, IMM, ORA) X(0A, ACC, ASL_A) X(0B, IMM, NOP) \
    X(0C, ABS, NOP) X(0D, ABS, ORA) X(0E, ABS, ASL) X(0F, ABS, SLO) \
    X(10, REL, BPL) X(11, IZY, ORA) X(12, IMP, NOP) X(13, IZY, SLO) \
    X(14, ZPX, NOP) X(15, ZPX, ORA) X(16, ZPX, ASL) X(17, ZPX, SLO) \
    X(18, IMP, CLC) X(19, ABSY, ORA) X(1A, IMP, NOP) X(1B, ABSY, SLO) \
    X(1C, ABSX, NOP_PAGED) X(1D, ABSX, ORA) X(1E, ABSX, ASL) X(1F, ABSX, SLO) \
    X(20, ABS, JSR) X(21, IZX, AND) X(22, IMP, NOP) X(23, IZX, RLA) \
    X(24, ZP, BIT) X(25, ZP, AND) X(26, ZP, ROL) X(27, ZP, RLA) \
    X(28, IMP, PLP) X(29, IMM, AND) X(2A, ACC, ROL_A) X(2B, IMM, NOP) \
    X(2C, ABS, BIT) X(2D, ABS, AND) X(2E, ABS, ROL) X(2F, ABS, RLA) \
    X(30, REL, BMI) X(31, IZY, AND) X(32, IMP, NOP) X(33, IZY, RLA) \
    X(34, ZPX, NOP) X(35, ZPX, AND) X(36, ZPX, ROL) X(37, ZPX, RLA) \
    X(38, IMP, SEC) X(39, ABSY, AND) X(3A, IMP, NOP) X(3B, ABSY, RLA) \
    X(3C, ABSX, NOP_PAGED) X(3D, ABSX, AND) X(3E, ABSX, ROL) X(3F, ABSX, RLA) \
    X(40, IMP, RTI) X(41, IZX, EOR) X(42, IMP, NOP) X(43, IZX, SRE) \
    X(44, ZP, NOP) X(45, ZP, EOR) X(46, ZP, LSR) X(47, ZP, SRE) \
    X(48, IMP, PHA) X(49, IMM, EOR) X(4A, ACC, LSR_A) X(4B, IMM, NOP) \
    X(4C, ABS, JMP) X(4D, ABS, EOR) X(4E, ABS, LSR) X(4F, ABS, SRE) \
    X(50, REL, BVC) X(51, IZY, EOR) X(52, IMP, NOP) X(53, IZY, SRE) \
    X(54, ZPX, NOP) X(55, ZPX, EOR) X(56, ZPX, LSR) X(57, ZPX, SRE) \
    X(58, IMP, CLI) X(59, ABSY, EOR) X(5A, IMP, NOP) X(5B, ABSY, SRE) \
    X(5C, ABSX, NOP_PAGED) X(5D, ABSX, EOR) X(5E, ABSX, LSR) X(5F, ABSX, SRE) \
    X(60, IMP, RTS) X(61, IZX, ADC) X(62, IMP, NOP) X(63, IZX, RRA) \
    X(64, ZP, NOP) X(65, ZP, ADC) X(66, ZP, ROR) X(67, ZP, RRA) \
    X(68, IMP, PLA) X(69, IMM, ADC) X(6A, ACC, ROR_A) X(6B, IMM, NOP) \
    X(6C, IND, JMP) X(6D, ABS, ADC) X(6E, ABS, ROR) X(6F, ABS, RRA) \
    X(70, REL, BVS) X(71, IZY, ADC) X(72, IMP, NOP) X(73, IZY, RRA) \
    X(74, ZPX, NOP) X(75, ZPX, ADC) X(76, ZPX, ROR) X(77, ZPX, RRA) \
    X(78, IMP, SEI) X(79, ABSY, ADC) X(7A, IMP, NOP) X(7B, ABSY, RRA) \
    X(7C, ABSX, NOP_PAGED) X(7D, ABSX, ADC) X(7E, ABSX, ROR) X(7F, ABSX, RRA) \
    X(80, IMM, NOP) X(81, IZX, STA) X(82, IMM, NOP) X(83, IZX, SAX) \
    X(84, ZP, STY) X(85, ZP, STA) X(86, ZP, STX) X(87, ZP, SAX) \
    X(88, IMP, DEY) X(89, IMM, NOP) X(8A, IMP, TXA) X(8B, IMM, NOP) \
    X(8C, ABS, STY) X(8D, ABS, STA) X(8E, ABS, STX) X(8F, ABS, SAX) \
    X(90, REL, BCC) X(91, IZY, STA) X(92, IMP, NOP) X(93, IZY, NOP) \
    X(94, ZPX, STY) X(95, ZPX, STA) X(96, ZPY, STX) X(97, ZPY, SAX) \
    X(98, IMP, TYA) X(99, ABSY, STA) X(9A, IMP, TXS) X(9B, ABSY, NOP) \
    X(9C, ABSX, NOP) X(9D, ABSX, STA) X(9E, ABSY, NOP) X(9F, ABSY, NOP) \
    X(A0, IMM, LDY) X(A1, IZX, LDA) X(A2, IMM, LDX) X(A3, IZX, LAX) \
    X(A4, ZP, LDY) X(A5, ZP, LDA) X(A6, ZP, LDX) X(A7, ZP, LAX) \
    X(A8, IMP, TAY) X(A9, IMM, LDA) X(AA, IMP, TAX) X(AB, IMM, NOP) \
    X(AC, ABS, LDY) X(AD, ABS, LDA) X(AE, ABS, LDX) X(AF, ABS, LAX) \
    X(B0, REL, BCS) X(B1, IZY, LDA) X(B2, IMP, NOP) X(B3, IZY, LAX) \
    X(B4, ZPX, LDY) X(B5, ZPX, LDA) X(B6, ZPY, LDX) X(B7, ZPY, LAX) \
    X(B8, IMP, CLV) X(B9, ABSY, LDA) X(BA, IMP, TSX) X(BB, ABSY, LAX) \
    X(BC, ABSX, LDY) X(BD, ABSX, LDA) X(BE, ABSY, LDX) X(BF, ABSY, LAX) \
    X(C0, IMM, CPY) X(C1, IZX, CMP) X(C2, IMM, NOP) X(C3, IZX, DCP) \
    X(C4, ZP, CPY) X(C5, ZP, CMP) X(C6, ZP, DEC) X(C7, ZP, DCP) \
    X(C8, IMP, INY) X(C9, IMM, CMP) X(CA, IMP, DEX) X(CB, IMM, NOP) \
    X(CC, ABS, CPY) X(CD, ABS, CMP) X(CE, ABS, DEC) X(CF, ABS, DCP) \
    X(D0, REL, BNE) X(D1, IZY, CMP) X(D2, IMP, NOP) X(D3, IZY, DCP) \
    X(D4, ZPX, NOP) X(D5, ZPX, CMP) X(D6, ZPX, DEC) X(D7, ZPX, DCP) \
    X(D8, IMP, CLD) X(D9, ABSY, CMP) X(DA, IMP, NOP) X(DB, ABSY, DCP) \
    X(DC, ABSX, NOP_PAGED) X(DD, ABSX, CMP) X(DE, ABSX, DEC) X(DF, ABSX, DCP) \
    X(E0, IMM, CPX) X(E1, IZX, SBC) X(E2, IMM, NOP) X(E3, IZX, ISB) \
    X(E4, ZP, CPX) X(E5, ZP, SBC) X(E6, ZP, INC) X(E7, ZP, ISB) \
    X(E8, IMP, INX) X(E9, IMM, SBC) X(EA, IMP, NOP) X(EB, IMM, SBC) \
    X(EC, ABS, CPX) X(ED, ABS, SBC) X(EE, ABS, INC) X(EF, ABS, ISB) \
    X(F0, REL, BEQ) X(F1, IZY, SBC) X(F2, IMP, NOP) X(F3, IZY, ISB) \
    X(F4, ZPX, NOP) X(F5, ZPX, SBC) X(F6, ZPX, INC) X(F7, ZPX, ISB) \
    X(F8, IMP, SED) X(F9, ABSY, SBC) X(FA, IMP, NOP) X(FB, ABSY, ISB) \
    X(FC, ABSX, NOP_PAGED) X(FD, ABSX, SBC) X(FE, ABSX, INC) X(FF, ABSX, ISB)

// Threaded dispatch: every operation ends in its own copy of the checks and
// the jump to the next opcode's code, which the branch predictor can tell
// apart. (Computed goto also keeps this function from being inlined.)
template <class Log>
cpu_run_result run(Log &log, uint32_t cycle_limit, uint32_t step_limit, uint16_t stop0, uint16_t stop1,
                   uint16_t *gate) {
// The table is indexed by opcode, so the entries of CPU_OPCODES must stay complete and in
// ascending order. The switch in cpu_step_fast names its cases and does not depend on the order.
#define LABEL(h, m, o) &&op_##h,
    static const void *const labels[256] = {CPU_OPCODES(LABEL)};
#undef LABEL
    // Fetched once for the batch, so current_instance must not change while it runs.
    uint8_t *ram = current_instance->memory.main_ram;
    // From here to done the global registers and counters are stale; whatever is called in between
    // must not rely on them.
    uint16_t pc = cpu.pc;
    uint8_t a = cpu.a, x = cpu.x, y = cpu.y, sp = cpu.sp, p = cpu.status;
    // LOOP_CHECK compares each backward target with this one. The gate entry of a target says how
    // many repeats to let pass: with 2 in it, the first arrival sets loop_target, the next two
    // count the entry down to 0, and the fourth is reported. The countdown is kept in the caller's
    // array and so outlives the batch.
    uint16_t loop_target = cpu_loop_target;
    uint32_t spent = 0, steps = 0;
    bool looped = false;
    // at is the address of the instruction being executed; a target at or below it counts as
    // backward.
    uint16_t at, ea = 0, offset = 0;
    uint8_t opcode, r_ = 0;
    uint32_t c;
    // Cleared at each dispatch and set only by INDEXED, so a crossing cannot leak into the next
    // instruction.
    bool cross;

// begin has to come before the opcode read, because that read is logged into the step that begin
// opens. Bit 5 of status is forced on for each instruction, after the registers are logged.
#define DISPATCH()                                  \
    do {                                            \
        at = pc;                                    \
        if constexpr (Log::on) log.begin(pc, a, x, y, sp, p); \
        p |= cpu_flag_u;                            \
        opcode = RD(pc++);                          \
        c = cycle_table[opcode];                    \
        cross = false;                              \
        goto *labels[opcode];                       \
    } while (0)
// The limits are tested only after an instruction, so a batch runs at least one, even with a cycle
// limit of 0 or with pc already at a stop address. Setting cycle_limit to 0 makes the test on
// spent true, which is how the log and LOOP_CHECK end a batch. The single | merges four
// comparisons into one branch. A step_limit of 0 could match only once steps wraps at 2^32.
#define NEXT()                                                                                       \
    do {                                                                                             \
        spent += c;                                                                                  \
        ++steps;                                                                                     \
        if constexpr (Log::on)                                                                       \
            if (log.end(opcode, c, pc)) cycle_limit = 0;                                             \
        if ((pc == stop0) | (pc == stop1) | (spent >= cycle_limit) | (steps == step_limit))          \
            [[unlikely]] goto done;                                                                  \
        DISPATCH();                                                                                  \
    } while (0)

    DISPATCH();
// NEXT always jumps, either to done or to the next handler, so no handler falls through into the
// one after it.
#define HANDLER(h, m, o) \
    op_##h : MODE_##m;       \
    OP_##o;                  \
    NEXT();
    CPU_OPCODES(HANDLER)
#undef HANDLER

done:
    (void)r_;
    (void)offset;
    (void)ea;
    (void)cross;
    (void)at;
    // The values are positional and must follow the member order of cpu_registers. As done is the
    // only way out of the handlers, no exit can skip the write-back.
    cpu = {pc, sp, a, x, y, p};
    cpu_loop_target = loop_target;
    cpu_cycles += spent;
    cpu_instructions += steps;
    // Several conditions can hold at once. A stop address wins over a loop, and a loop over the
    // budget; the budget result also covers the step limit and a stop asked for by the log.
    const cpu_stop stop = (pc == stop0 || pc == stop1) ? cpu_stop_pc : looped ? cpu_stop_loop : cpu_stop_budget;
    return {spent, steps, stop};
#undef NEXT
#undef DISPATCH
}

}  // namespace

// The cycle and step limits count from the start of this batch; cpu_cycle_goal is neither read nor
// moved. Both stop addresses are compared after every instruction. A null loop_gate turns loop
// reports off.
cpu_run_result cpu_run_until(const cpu_run_limits *limits) {
    no_log log;
    return run(log, limits->cycles, limits->steps, limits->stop_pc[0], limits->stop_pc[1], limits->loop_gate);
}

// Passes no gate, so LOOP_CHECK stays idle and cpu_loop_target keeps its value; the return to the
// head of a loop is noticed by access_log::end instead.
cpu_run_result cpu_run_traced(const cpu_run_limits *limits, cpu_trace *trace) {
    access_log recorder{trace};
    return run(recorder, limits->cycles, limits->steps, limits->stop_pc[0], limits->stop_pc[1], nullptr);
}

// One instruction through a switch on the same opcode map: a lone step
// gains nothing from threaded dispatch and would pay for entering it.
void cpu_step_fast() {
    no_log log;
    uint8_t *ram = current_instance->memory.main_ram;
    uint16_t pc = cpu.pc;
    uint8_t a = cpu.a, x = cpu.x, y = cpu.y, sp = cpu.sp, p = cpu.status;
    // This and the next three locals exist because the branch and jump macros name them. With a
    // null gate LOOP_CHECK does nothing, so a single step neither reports loops nor touches
    // cpu_loop_target.
    uint16_t *const gate = nullptr;
    uint16_t loop_target = 0;
    bool looped = false;
    uint32_t cycle_limit = 0;
    const uint16_t at = pc;
    p |= cpu_flag_u;
    // Bit 5 is set before this fetch, in the same order as in DISPATCH.
    const uint8_t opcode = RD(pc++);
    uint32_t c = cycle_table[opcode];
    uint16_t ea = 0, offset = 0;
    uint8_t r_ = 0;
    bool cross = false;
    // CPU_OPCODES supplies a case for each of the 256 values, so no default is needed.
    switch (opcode) {
#define CASE(h, m, o) \
    case 0x##h:       \
        MODE_##m;     \
        OP_##o;       \
        break;
        CPU_OPCODES(CASE)
#undef CASE
    }
    (void)gate, (void)loop_target, (void)looped, (void)cycle_limit, (void)r_, (void)offset, (void)ea, (void)cross;
    cpu = {pc, sp, a, x, y, p};
    // Only the counter advances here; keeping cpu_cycle_goal in line is left to cpu_step and
    // cpu_run.
    cpu_cycles += c;
    ++cpu_instructions;
}
