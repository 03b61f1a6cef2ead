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

bool cpu_plain_core;
uint16_t cpu_loop_target;

namespace {

struct no_log {
    static constexpr bool on = false;
    void add(uint16_t, uint8_t, uint8_t, cpu_access_kind) {}
};

struct access_log {
    static constexpr bool on = true;
    cpu_access_log *log;
    void add(uint16_t address, uint8_t value, uint8_t old_value, cpu_access_kind kind) {
        if (log->count < sizeof log->entries / sizeof log->entries[0])
            log->entries[log->count] = {address, value, old_value, kind};
        ++log->count;
    }
};

inline bool io_page(uint16_t address) { return (address & 0xFF00) == 0xC000; }

template <class Log>
[[gnu::always_inline]] inline uint8_t read_byte(uint8_t *ram, Log &log, uint16_t address) {
    uint8_t v;
    if (address < 0xC000) [[likely]]
        v = ram[address];
    else
        v = mem_read_upper(address);
    if constexpr (Log::on) log.add(address, v, v, io_page(address) ? cpu_read_io : cpu_read_ram);
    return v;
}

template <class Log>
[[gnu::always_inline]] inline void write_byte(uint8_t *ram, Log &log, uint16_t address, uint8_t value) {
    if (!io_page(address)) [[likely]] {
        if constexpr (Log::on) log.add(address, value, ram[address], cpu_write_ram);
        ram[address] = value;
        return;
    }
    if constexpr (Log::on) log.add(address, value, 0, cpu_write_io);
    mem_write_io_page(address, value);
}

#define RD(ad) read_byte(ram, log, static_cast<uint16_t>(ad))
#define WR(ad, v) write_byte(ram, log, static_cast<uint16_t>(ad), static_cast<uint8_t>(v))
#define ZN(v) (p = alu_zn(p, static_cast<uint8_t>(v)))
#define FLAG(mask, on) (p = alu_flag(p, (mask), (on)))
#define PUSH(v)                                \
    do {                                       \
        WR(0x0100 | sp, (v));                  \
        sp = static_cast<uint8_t>(sp - 1);     \
    } while (0)
#define PULL() (sp = static_cast<uint8_t>(sp + 1), RD(0x0100 | sp))

// ---- Addressing modes: ea is the operand's address, cross a page crossing
#define MODE_IMP
#define MODE_ACC
#define MODE_IMM ea = pc++
#define MODE_ZP ea = RD(pc++)
#define MODE_ZPX ea = static_cast<uint8_t>(RD(pc++) + x)
#define MODE_ZPY ea = static_cast<uint8_t>(RD(pc++) + y)
#define MODE_REL offset = static_cast<uint16_t>(static_cast<int8_t>(RD(pc++)))
#define FETCH16(dst)                                         \
    do {                                                     \
        uint16_t lo_ = RD(pc++);                             \
        uint16_t hi_ = RD(pc++);                             \
        dst = static_cast<uint16_t>(lo_ | (hi_ << 8));       \
    } while (0)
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
#define MODE_IND                                                                        \
    do {                                                                                \
        uint16_t p_;                                                                    \
        FETCH16(p_);                                                                    \
        uint16_t lo_ = RD(p_);                                                          \
        uint16_t hi_ = RD((p_ & 0xFF00) | ((p_ + 1) & 0x00FF));                         \
        ea = static_cast<uint16_t>(lo_ | (hi_ << 8));                                   \
    } while (0)
#define MODE_IZX                                                                        \
    do {                                                                                \
        uint8_t z_ = static_cast<uint8_t>(RD(pc++) + x);                                \
        uint16_t lo_ = RD(z_);                                                          \
        uint16_t hi_ = RD(static_cast<uint8_t>(z_ + 1));                                \
        ea = static_cast<uint16_t>(lo_ | (hi_ << 8));                                   \
    } while (0)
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
#define OP_LDA a = RD(ea), ZN(a), PAGED
#define OP_LDX x = RD(ea), ZN(x), PAGED
#define OP_LDY y = RD(ea), ZN(y), PAGED
#define OP_STA WR(ea, a)
#define OP_STX WR(ea, x)
#define OP_STY WR(ea, y)
#define OP_TAX x = a, ZN(x)
#define OP_TAY y = a, ZN(y)
#define OP_TXA a = x, ZN(a)
#define OP_TYA a = y, ZN(a)
#define OP_TSX x = sp, ZN(x)
#define OP_TXS sp = x
#define OP_INX ++x, ZN(x)
#define OP_INY ++y, ZN(y)
#define OP_DEX --x, ZN(x)
#define OP_DEY --y, ZN(y)
#define RMW(expr)                                           \
    do {                                                    \
        uint8_t v = RD(ea);                                 \
        uint8_t r = static_cast<uint8_t>(expr);             \
        WR(ea, r);                                          \
        (void)v;                                            \
    } while (0)
#define OP_INC RMW((r_ = static_cast<uint8_t>(v + 1), ZN(r_), r_))
#define OP_DEC RMW((r_ = static_cast<uint8_t>(v - 1), ZN(r_), r_))
#define OP_AND a &= RD(ea), ZN(a), PAGED
#define OP_ORA a |= RD(ea), ZN(a), PAGED
#define OP_EOR a ^= RD(ea), ZN(a), PAGED
#define OP_BIT                                                              \
    do {                                                                    \
        uint8_t m_ = RD(ea);                                                \
        FLAG(cpu_flag_z, (a & m_) == 0);                                    \
        p = static_cast<uint8_t>((p & 0x3F) | (m_ & 0xC0));                 \
    } while (0)
#define COMPARE(reg)                                                        \
    do {                                                                    \
        uint8_t m_ = RD(ea);                                                \
        FLAG(cpu_flag_c, (reg) >= m_);                                      \
        ZN((reg) - m_);                                                     \
    } while (0)
#define OP_CMP COMPARE(a); PAGED
#define OP_CPX COMPARE(x)
#define OP_CPY COMPARE(y)
// Shifts: the carry goes first, then N and Z of the result.
#define SHIFT_ASL(v) (FLAG(cpu_flag_c, ((v) & 0x80) != 0), r_ = static_cast<uint8_t>((v) << 1), ZN(r_), r_)
#define SHIFT_LSR(v) (FLAG(cpu_flag_c, ((v) & 0x01) != 0), r_ = static_cast<uint8_t>((v) >> 1), ZN(r_), r_)
#define SHIFT_ROL(v)                                                                                \
    (r_ = static_cast<uint8_t>(((v) << 1) | (p & cpu_flag_c)), FLAG(cpu_flag_c, ((v) & 0x80) != 0), \
     ZN(r_), r_)
#define SHIFT_ROR(v)                                                                                      \
    (r_ = static_cast<uint8_t>(((v) >> 1) | ((p & cpu_flag_c) ? 0x80 : 0)), FLAG(cpu_flag_c, ((v) & 1) != 0), \
     ZN(r_), r_)
#define OP_ASL RMW(SHIFT_ASL(v))
#define OP_LSR RMW(SHIFT_LSR(v))
#define OP_ROL RMW(SHIFT_ROL(v))
#define OP_ROR RMW(SHIFT_ROR(v))
#define OP_ASL_A a = SHIFT_ASL(a)
#define OP_LSR_A a = SHIFT_LSR(a)
#define OP_ROL_A a = SHIFT_ROL(a)
#define OP_ROR_A a = SHIFT_ROR(a)
#define ARITH(fn, m)                                                        \
    do {                                                                    \
        alu_result res_ = fn(a, (m), p);                                    \
        a = res_.value;                                                     \
        p = res_.status;                                                    \
        c += res_.extra_cycle;                                              \
    } while (0)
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
#define OP_BPL BRANCH((p & cpu_flag_n) == 0)
#define OP_BMI BRANCH((p & cpu_flag_n) != 0)
#define OP_BVC BRANCH((p & cpu_flag_v) == 0)
#define OP_BVS BRANCH((p & cpu_flag_v) != 0)
#define OP_BCC BRANCH((p & cpu_flag_c) == 0)
#define OP_BCS BRANCH((p & cpu_flag_c) != 0)
#define OP_BNE BRANCH((p & cpu_flag_z) == 0)
#define OP_BEQ BRANCH((p & cpu_flag_z) != 0)
#define OP_JMP                                                              \
    pc = ea;                                                                \
    if (ea <= at) LOOP_CHECK(ea)
#define OP_JSR                                                              \
    do {                                                                    \
        uint16_t r16_ = static_cast<uint16_t>(pc - 1);                      \
        PUSH(r16_ >> 8);                                                    \
        PUSH(r16_ & 0xFF);                                                  \
        pc = ea;                                                            \
    } while (0)
#define OP_RTS                                                              \
    do {                                                                    \
        uint16_t lo_ = PULL();                                              \
        uint16_t hi_ = PULL();                                              \
        pc = static_cast<uint16_t>((lo_ | (hi_ << 8)) + 1);                 \
    } while (0)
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
#define OP_NOP_PAGED PAGED
// Combined operations: the first in full, then the second reads the
// operand again; none pays the page-crossing cycle.
#define OP_SLO OP_ASL; a |= RD(ea), ZN(a)
#define OP_RLA OP_ROL; a &= RD(ea), ZN(a)
#define OP_SRE OP_LSR; a ^= RD(ea), ZN(a)
#define OP_RRA OP_ROR; ARITH(alu_adc, RD(ea))
#define OP_DCP OP_DEC; COMPARE(a)
#define OP_ISB OP_INC; ARITH(alu_sbc, RD(ea))
#define OP_LAX a = RD(ea), ZN(a), x = RD(ea), ZN(x), PAGED
#define OP_SAX WR(ea, a), WR(ea, x), WR(ea, a & x)

// Reports a backward transfer to the target of the previous one, unless its
// gate holds it back.
#define LOOP_CHECK(target)                                                  \
    do {                                                                    \
        if (gate) {                                                         \
            if ((target) == loop_target) {                                  \
                uint8_t &g_ = gate[cpu_loop_gate_index(target)];            \
                if (g_)                                                     \
                    --g_;                                                   \
                else                                                        \
                    looped = true;                                          \
            }                                                               \
            loop_target = (target);                                         \
        }                                                                   \
    } while (0)

template <class Log>
[[gnu::always_inline]] inline cpu_run_result run(Log &log, uint32_t cycle_limit, uint32_t step_limit, uint16_t stop0,
                                                 uint16_t stop1, uint8_t *gate) {
    uint8_t *ram = current_instance->memory.main_ram;
    uint16_t pc = cpu.pc;
    uint8_t a = cpu.a, x = cpu.x, y = cpu.y, sp = cpu.sp, p = cpu.status;
    uint16_t loop_target = cpu_loop_target;
    uint32_t spent = 0, steps = 0;
    bool looped = false;
    cpu_stop stop = cpu_stop_budget;
    for (;;) {
        const uint16_t at = pc;
        p |= cpu_flag_u;
        const uint8_t opcode = RD(pc++);
        uint32_t c = cycle_table[opcode];
        uint16_t ea = 0, offset = 0;
        uint8_t r_ = 0;
        bool cross = false;
        switch (opcode) {
        case 0x00: MODE_IMP; OP_BRK; break;
        case 0x01: MODE_IZX; OP_ORA; break;
        case 0x02: MODE_IMP; OP_NOP; break;
        case 0x03: MODE_IZX; OP_SLO; break;
        case 0x04: MODE_ZP; OP_NOP; break;
        case 0x05: MODE_ZP; OP_ORA; break;
        case 0x06: MODE_ZP; OP_ASL; break;
        case 0x07: MODE_ZP; OP_SLO; break;
        case 0x08: MODE_IMP; OP_PHP; break;
        case 0x09: MODE_IMM; OP_ORA; break;
        case 0x0A: MODE_ACC; OP_ASL_A; break;
        case 0x0B: MODE_IMM; OP_NOP; break;
        case 0x0C: MODE_ABS; OP_NOP; break;
        case 0x0D: MODE_ABS; OP_ORA; break;
        case 0x0E: MODE_ABS; OP_ASL; break;
        case 0x0F: MODE_ABS; OP_SLO; break;
        case 0x10: MODE_REL; OP_BPL; break;
        case 0x11: MODE_IZY; OP_ORA; break;
        case 0x12: MODE_IMP; OP_NOP; break;
        case 0x13: MODE_IZY; OP_SLO; break;
        case 0x14: MODE_ZPX; OP_NOP; break;
        case 0x15: MODE_ZPX; OP_ORA; break;
        case 0x16: MODE_ZPX; OP_ASL; break;
        case 0x17: MODE_ZPX; OP_SLO; break;
        case 0x18: MODE_IMP; OP_CLC; break;
        case 0x19: MODE_ABSY; OP_ORA; break;
        case 0x1A: MODE_IMP; OP_NOP; break;
        case 0x1B: MODE_ABSY; OP_SLO; break;
        case 0x1C: MODE_ABSX; OP_NOP_PAGED; break;
        case 0x1D: MODE_ABSX; OP_ORA; break;
        case 0x1E: MODE_ABSX; OP_ASL; break;
        case 0x1F: MODE_ABSX; OP_SLO; break;
        case 0x20: MODE_ABS; OP_JSR; break;
        case 0x21: MODE_IZX; OP_AND; break;
        case 0x22: MODE_IMP; OP_NOP; break;
        case 0x23: MODE_IZX; OP_RLA; break;
        case 0x24: MODE_ZP; OP_BIT; break;
        case 0x25: MODE_ZP; OP_AND; break;
        case 0x26: MODE_ZP; OP_ROL; break;
        case 0x27: MODE_ZP; OP_RLA; break;
        case 0x28: MODE_IMP; OP_PLP; break;
        case 0x29: MODE_IMM; OP_AND; break;
        case 0x2A: MODE_ACC; OP_ROL_A; break;
        case 0x2B: MODE_IMM; OP_NOP; break;
        case 0x2C: MODE_ABS; OP_BIT; break;
        case 0x2D: MODE_ABS; OP_AND; break;
        case 0x2E: MODE_ABS; OP_ROL; break;
        case 0x2F: MODE_ABS; OP_RLA; break;
        case 0x30: MODE_REL; OP_BMI; break;
        case 0x31: MODE_IZY; OP_AND; break;
        case 0x32: MODE_IMP; OP_NOP; break;
        case 0x33: MODE_IZY; OP_RLA; break;
        case 0x34: MODE_ZPX; OP_NOP; break;
        case 0x35: MODE_ZPX; OP_AND; break;
        case 0x36: MODE_ZPX; OP_ROL; break;
        case 0x37: MODE_ZPX; OP_RLA; break;
        case 0x38: MODE_IMP; OP_SEC; break;
        case 0x39: MODE_ABSY; OP_AND; break;
        case 0x3A: MODE_IMP; OP_NOP; break;
        case 0x3B: MODE_ABSY; OP_RLA; break;
        case 0x3C: MODE_ABSX; OP_NOP_PAGED; break;
        case 0x3D: MODE_ABSX; OP_AND; break;
        case 0x3E: MODE_ABSX; OP_ROL; break;
        case 0x3F: MODE_ABSX; OP_RLA; break;
        case 0x40: MODE_IMP; OP_RTI; break;
        case 0x41: MODE_IZX; OP_EOR; break;
        case 0x42: MODE_IMP; OP_NOP; break;
        case 0x43: MODE_IZX; OP_SRE; break;
        case 0x44: MODE_ZP; OP_NOP; break;
        case 0x45: MODE_ZP; OP_EOR; break;
        case 0x46: MODE_ZP; OP_LSR; break;
        case 0x47: MODE_ZP; OP_SRE; break;
        case 0x48: MODE_IMP; OP_PHA; break;
        case 0x49: MODE_IMM; OP_EOR; break;
        case 0x4A: MODE_ACC; OP_LSR_A; break;
        case 0x4B: MODE_IMM; OP_NOP; break;
        case 0x4C: MODE_ABS; OP_JMP; break;
        case 0x4D: MODE_ABS; OP_EOR; break;
        case 0x4E: MODE_ABS; OP_LSR; break;
        case 0x4F: MODE_ABS; OP_SRE; break;
        case 0x50: MODE_REL; OP_BVC; break;
        case 0x51: MODE_IZY; OP_EOR; break;
        case 0x52: MODE_IMP; OP_NOP; break;
        case 0x53: MODE_IZY; OP_SRE; break;
        case 0x54: MODE_ZPX; OP_NOP; break;
        case 0x55: MODE_ZPX; OP_EOR; break;
        case 0x56: MODE_ZPX; OP_LSR; break;
        case 0x57: MODE_ZPX; OP_SRE; break;
        case 0x58: MODE_IMP; OP_CLI; break;
        case 0x59: MODE_ABSY; OP_EOR; break;
        case 0x5A: MODE_IMP; OP_NOP; break;
        case 0x5B: MODE_ABSY; OP_SRE; break;
        case 0x5C: MODE_ABSX; OP_NOP_PAGED; break;
        case 0x5D: MODE_ABSX; OP_EOR; break;
        case 0x5E: MODE_ABSX; OP_LSR; break;
        case 0x5F: MODE_ABSX; OP_SRE; break;
        case 0x60: MODE_IMP; OP_RTS; break;
        case 0x61: MODE_IZX; OP_ADC; break;
        case 0x62: MODE_IMP; OP_NOP; break;
        case 0x63: MODE_IZX; OP_RRA; break;
        case 0x64: MODE_ZP; OP_NOP; break;
        case 0x65: MODE_ZP; OP_ADC; break;
        case 0x66: MODE_ZP; OP_ROR; break;
        case 0x67: MODE_ZP; OP_RRA; break;
        case 0x68: MODE_IMP; OP_PLA; break;
        case 0x69: MODE_IMM; OP_ADC; break;
        case 0x6A: MODE_ACC; OP_ROR_A; break;
        case 0x6B: MODE_IMM; OP_NOP; break;
        case 0x6C: MODE_IND; OP_JMP; break;
        case 0x6D: MODE_ABS; OP_ADC; break;
        case 0x6E: MODE_ABS; OP_ROR; break;
        case 0x6F: MODE_ABS; OP_RRA; break;
        case 0x70: MODE_REL; OP_BVS; break;
        case 0x71: MODE_IZY; OP_ADC; break;
        case 0x72: MODE_IMP; OP_NOP; break;
        case 0x73: MODE_IZY; OP_RRA; break;
        case 0x74: MODE_ZPX; OP_NOP; break;
        case 0x75: MODE_ZPX; OP_ADC; break;
        case 0x76: MODE_ZPX; OP_ROR; break;
        case 0x77: MODE_ZPX; OP_RRA; break;
        case 0x78: MODE_IMP; OP_SEI; break;
        case 0x79: MODE_ABSY; OP_ADC; break;
        case 0x7A: MODE_IMP; OP_NOP; break;
        case 0x7B: MODE_ABSY; OP_RRA; break;
        case 0x7C: MODE_ABSX; OP_NOP_PAGED; break;
        case 0x7D: MODE_ABSX; OP_ADC; break;
        case 0x7E: MODE_ABSX; OP_ROR; break;
        case 0x7F: MODE_ABSX; OP_RRA; break;
        case 0x80: MODE_IMM; OP_NOP; break;
        case 0x81: MODE_IZX; OP_STA; break;
        case 0x82: MODE_IMM; OP_NOP; break;
        case 0x83: MODE_IZX; OP_SAX; break;
        case 0x84: MODE_ZP; OP_STY; break;
        case 0x85: MODE_ZP; OP_STA; break;
        case 0x86: MODE_ZP; OP_STX; break;
        case 0x87: MODE_ZP; OP_SAX; break;
        case 0x88: MODE_IMP; OP_DEY; break;
        case 0x89: MODE_IMM; OP_NOP; break;
        case 0x8A: MODE_IMP; OP_TXA; break;
        case 0x8B: MODE_IMM; OP_NOP; break;
        case 0x8C: MODE_ABS; OP_STY; break;
        case 0x8D: MODE_ABS; OP_STA; break;
        case 0x8E: MODE_ABS; OP_STX; break;
        case 0x8F: MODE_ABS; OP_SAX; break;
        case 0x90: MODE_REL; OP_BCC; break;
        case 0x91: MODE_IZY; OP_STA; break;
        case 0x92: MODE_IMP; OP_NOP; break;
        case 0x93: MODE_IZY; OP_NOP; break;
        case 0x94: MODE_ZPX; OP_STY; break;
        case 0x95: MODE_ZPX; OP_STA; break;
        case 0x96: MODE_ZPY; OP_STX; break;
        case 0x97: MODE_ZPY; OP_SAX; break;
        case 0x98: MODE_IMP; OP_TYA; break;
        case 0x99: MODE_ABSY; OP_STA; break;
        case 0x9A: MODE_IMP; OP_TXS; break;
        case 0x9B: MODE_ABSY; OP_NOP; break;
        case 0x9C: MODE_ABSX; OP_NOP; break;
        case 0x9D: MODE_ABSX; OP_STA; break;
        case 0x9E: MODE_ABSY; OP_NOP; break;
        case 0x9F: MODE_ABSY; OP_NOP; break;
        case 0xA0: MODE_IMM; OP_LDY; break;
        case 0xA1: MODE_IZX; OP_LDA; break;
        case 0xA2: MODE_IMM; OP_LDX; break;
        case 0xA3: MODE_IZX; OP_LAX; break;
        case 0xA4: MODE_ZP; OP_LDY; break;
        case 0xA5: MODE_ZP; OP_LDA; break;
        case 0xA6: MODE_ZP; OP_LDX; break;
        case 0xA7: MODE_ZP; OP_LAX; break;
        case 0xA8: MODE_IMP; OP_TAY; break;
        case 0xA9: MODE_IMM; OP_LDA; break;
        case 0xAA: MODE_IMP; OP_TAX; break;
        case 0xAB: MODE_IMM; OP_NOP; break;
        case 0xAC: MODE_ABS; OP_LDY; break;
        case 0xAD: MODE_ABS; OP_LDA; break;
        case 0xAE: MODE_ABS; OP_LDX; break;
        case 0xAF: MODE_ABS; OP_LAX; break;
        case 0xB0: MODE_REL; OP_BCS; break;
        case 0xB1: MODE_IZY; OP_LDA; break;
        case 0xB2: MODE_IMP; OP_NOP; break;
        case 0xB3: MODE_IZY; OP_LAX; break;
        case 0xB4: MODE_ZPX; OP_LDY; break;
        case 0xB5: MODE_ZPX; OP_LDA; break;
        case 0xB6: MODE_ZPY; OP_LDX; break;
        case 0xB7: MODE_ZPY; OP_LAX; break;
        case 0xB8: MODE_IMP; OP_CLV; break;
        case 0xB9: MODE_ABSY; OP_LDA; break;
        case 0xBA: MODE_IMP; OP_TSX; break;
        case 0xBB: MODE_ABSY; OP_LAX; break;
        case 0xBC: MODE_ABSX; OP_LDY; break;
        case 0xBD: MODE_ABSX; OP_LDA; break;
        case 0xBE: MODE_ABSY; OP_LDX; break;
        case 0xBF: MODE_ABSY; OP_LAX; break;
        case 0xC0: MODE_IMM; OP_CPY; break;
        case 0xC1: MODE_IZX; OP_CMP; break;
        case 0xC2: MODE_IMM; OP_NOP; break;
        case 0xC3: MODE_IZX; OP_DCP; break;
        case 0xC4: MODE_ZP; OP_CPY; break;
        case 0xC5: MODE_ZP; OP_CMP; break;
        case 0xC6: MODE_ZP; OP_DEC; break;
        case 0xC7: MODE_ZP; OP_DCP; break;
        case 0xC8: MODE_IMP; OP_INY; break;
        case 0xC9: MODE_IMM; OP_CMP; break;
        case 0xCA: MODE_IMP; OP_DEX; break;
        case 0xCB: MODE_IMM; OP_NOP; break;
        case 0xCC: MODE_ABS; OP_CPY; break;
        case 0xCD: MODE_ABS; OP_CMP; break;
        case 0xCE: MODE_ABS; OP_DEC; break;
        case 0xCF: MODE_ABS; OP_DCP; break;
        case 0xD0: MODE_REL; OP_BNE; break;
        case 0xD1: MODE_IZY; OP_CMP; break;
        case 0xD2: MODE_IMP; OP_NOP; break;
        case 0xD3: MODE_IZY; OP_DCP; break;
        case 0xD4: MODE_ZPX; OP_NOP; break;
        case 0xD5: MODE_ZPX; OP_CMP; break;
        case 0xD6: MODE_ZPX; OP_DEC; break;
        case 0xD7: MODE_ZPX; OP_DCP; break;
        case 0xD8: MODE_IMP; OP_CLD; break;
        case 0xD9: MODE_ABSY; OP_CMP; break;
        case 0xDA: MODE_IMP; OP_NOP; break;
        case 0xDB: MODE_ABSY; OP_DCP; break;
        case 0xDC: MODE_ABSX; OP_NOP_PAGED; break;
        case 0xDD: MODE_ABSX; OP_CMP; break;
        case 0xDE: MODE_ABSX; OP_DEC; break;
        case 0xDF: MODE_ABSX; OP_DCP; break;
        case 0xE0: MODE_IMM; OP_CPX; break;
        case 0xE1: MODE_IZX; OP_SBC; break;
        case 0xE2: MODE_IMM; OP_NOP; break;
        case 0xE3: MODE_IZX; OP_ISB; break;
        case 0xE4: MODE_ZP; OP_CPX; break;
        case 0xE5: MODE_ZP; OP_SBC; break;
        case 0xE6: MODE_ZP; OP_INC; break;
        case 0xE7: MODE_ZP; OP_ISB; break;
        case 0xE8: MODE_IMP; OP_INX; break;
        case 0xE9: MODE_IMM; OP_SBC; break;
        case 0xEA: MODE_IMP; OP_NOP; break;
        case 0xEB: MODE_IMM; OP_SBC; break;
        case 0xEC: MODE_ABS; OP_CPX; break;
        case 0xED: MODE_ABS; OP_SBC; break;
        case 0xEE: MODE_ABS; OP_INC; break;
        case 0xEF: MODE_ABS; OP_ISB; break;
        case 0xF0: MODE_REL; OP_BEQ; break;
        case 0xF1: MODE_IZY; OP_SBC; break;
        case 0xF2: MODE_IMP; OP_NOP; break;
        case 0xF3: MODE_IZY; OP_ISB; break;
        case 0xF4: MODE_ZPX; OP_NOP; break;
        case 0xF5: MODE_ZPX; OP_SBC; break;
        case 0xF6: MODE_ZPX; OP_INC; break;
        case 0xF7: MODE_ZPX; OP_ISB; break;
        case 0xF8: MODE_IMP; OP_SED; break;
        case 0xF9: MODE_ABSY; OP_SBC; break;
        case 0xFA: MODE_IMP; OP_NOP; break;
        case 0xFB: MODE_ABSY; OP_ISB; break;
        case 0xFC: MODE_ABSX; OP_NOP_PAGED; break;
        case 0xFD: MODE_ABSX; OP_SBC; break;
        case 0xFE: MODE_ABSX; OP_INC; break;
        case 0xFF: MODE_ABSX; OP_ISB; break;
        }
        (void)r_;
        (void)offset;
        (void)ea;
        (void)cross;
        spent += c;
        ++steps;
        if (pc == stop0 || pc == stop1) {
            stop = cpu_stop_pc;
            break;
        }
        if (looped) {
            stop = cpu_stop_loop;
            break;
        }
        if (spent >= cycle_limit || steps >= step_limit) break;
    }
    cpu.pc = pc;
    cpu.a = a;
    cpu.x = x;
    cpu.y = y;
    cpu.sp = sp;
    cpu.status = p;
    cpu_loop_target = loop_target;
    cpu_cycles += spent;
    cpu_instructions += steps;
    return {spent, steps, stop};
}

}  // namespace

cpu_run_result cpu_run_until(const cpu_run_limits *limits) {
    no_log log;
    return run(log, limits->cycles, limits->steps, limits->stop_pc[0], limits->stop_pc[1], limits->loop_gate);
}

uint32_t cpu_step_logged(cpu_access_log *log) {
    log->count = 0;
    access_log recorder{log};
    return run(recorder, 1, 1, 0, 0, nullptr).cycles;
}

void cpu_step_fast() {
    no_log log;
    run(log, 1, 1, 0, 0, nullptr);
}
