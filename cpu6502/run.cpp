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
    void begin(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
    bool end(uint8_t, uint32_t, uint16_t) { return false; }
};

inline bool io_page(uint16_t address) { return (address & 0xFF00) == 0xC000; }

struct access_log {
    static constexpr bool on = true;
    cpu_trace *trace;
    void add(uint16_t address, uint8_t value, uint8_t old_value, cpu_access_kind kind) {
        cpu_trace_step &step = trace->steps[trace->step_count];
        if (step.access_count < 8) trace->accesses[trace->access_count++] = {address, value, old_value, kind};
        ++step.access_count;
        if (kind == cpu_write_io || (kind == cpu_read_io && (address & 0xFFF0) != 0xC0A0)) trace->foreign = true;
    }
    void begin(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t sp, uint8_t p) {
        cpu_trace_step &step = trace->steps[trace->step_count];
        step.regs = {pc, sp, a, x, y, p};
        step.toggle = static_cast<uint8_t>(current_instance->memory.port_read_toggle);
        step.first_access = trace->access_count;
        step.access_count = 0;
    }
    // True when the run must stop after this instruction.
    bool end(uint8_t opcode, uint32_t cycles, uint16_t pc) {
        cpu_trace_step &step = trace->steps[trace->step_count];
        step.opcode = opcode;
        step.cycles = cycles;
        if (step.access_count > 8) trace->foreign = true;
        ++trace->step_count;
        return pc == trace->head || trace->foreign || trace->step_count == trace->step_capacity;
    }
};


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

// Threaded dispatch: every operation ends in its own copy of the checks and
// the jump to the next opcode's code, which the branch predictor can tell
// apart. (Computed goto also keeps this function from being inlined.)
template <class Log>
cpu_run_result run(Log &log, uint32_t cycle_limit, uint32_t step_limit, uint16_t stop0, uint16_t stop1,
                   uint16_t *gate) {
    static const void *const labels[256] = {
        &&op_00, &&op_01, &&op_02, &&op_03, &&op_04, &&op_05, &&op_06, &&op_07,
        &&op_08, &&op_09, &&op_0A, &&op_0B, &&op_0C, &&op_0D, &&op_0E, &&op_0F,
        &&op_10, &&op_11, &&op_12, &&op_13, &&op_14, &&op_15, &&op_16, &&op_17,
        &&op_18, &&op_19, &&op_1A, &&op_1B, &&op_1C, &&op_1D, &&op_1E, &&op_1F,
        &&op_20, &&op_21, &&op_22, &&op_23, &&op_24, &&op_25, &&op_26, &&op_27,
        &&op_28, &&op_29, &&op_2A, &&op_2B, &&op_2C, &&op_2D, &&op_2E, &&op_2F,
        &&op_30, &&op_31, &&op_32, &&op_33, &&op_34, &&op_35, &&op_36, &&op_37,
        &&op_38, &&op_39, &&op_3A, &&op_3B, &&op_3C, &&op_3D, &&op_3E, &&op_3F,
        &&op_40, &&op_41, &&op_42, &&op_43, &&op_44, &&op_45, &&op_46, &&op_47,
        &&op_48, &&op_49, &&op_4A, &&op_4B, &&op_4C, &&op_4D, &&op_4E, &&op_4F,
        &&op_50, &&op_51, &&op_52, &&op_53, &&op_54, &&op_55, &&op_56, &&op_57,
        &&op_58, &&op_59, &&op_5A, &&op_5B, &&op_5C, &&op_5D, &&op_5E, &&op_5F,
        &&op_60, &&op_61, &&op_62, &&op_63, &&op_64, &&op_65, &&op_66, &&op_67,
        &&op_68, &&op_69, &&op_6A, &&op_6B, &&op_6C, &&op_6D, &&op_6E, &&op_6F,
        &&op_70, &&op_71, &&op_72, &&op_73, &&op_74, &&op_75, &&op_76, &&op_77,
        &&op_78, &&op_79, &&op_7A, &&op_7B, &&op_7C, &&op_7D, &&op_7E, &&op_7F,
        &&op_80, &&op_81, &&op_82, &&op_83, &&op_84, &&op_85, &&op_86, &&op_87,
        &&op_88, &&op_89, &&op_8A, &&op_8B, &&op_8C, &&op_8D, &&op_8E, &&op_8F,
        &&op_90, &&op_91, &&op_92, &&op_93, &&op_94, &&op_95, &&op_96, &&op_97,
        &&op_98, &&op_99, &&op_9A, &&op_9B, &&op_9C, &&op_9D, &&op_9E, &&op_9F,
        &&op_A0, &&op_A1, &&op_A2, &&op_A3, &&op_A4, &&op_A5, &&op_A6, &&op_A7,
        &&op_A8, &&op_A9, &&op_AA, &&op_AB, &&op_AC, &&op_AD, &&op_AE, &&op_AF,
        &&op_B0, &&op_B1, &&op_B2, &&op_B3, &&op_B4, &&op_B5, &&op_B6, &&op_B7,
        &&op_B8, &&op_B9, &&op_BA, &&op_BB, &&op_BC, &&op_BD, &&op_BE, &&op_BF,
        &&op_C0, &&op_C1, &&op_C2, &&op_C3, &&op_C4, &&op_C5, &&op_C6, &&op_C7,
        &&op_C8, &&op_C9, &&op_CA, &&op_CB, &&op_CC, &&op_CD, &&op_CE, &&op_CF,
        &&op_D0, &&op_D1, &&op_D2, &&op_D3, &&op_D4, &&op_D5, &&op_D6, &&op_D7,
        &&op_D8, &&op_D9, &&op_DA, &&op_DB, &&op_DC, &&op_DD, &&op_DE, &&op_DF,
        &&op_E0, &&op_E1, &&op_E2, &&op_E3, &&op_E4, &&op_E5, &&op_E6, &&op_E7,
        &&op_E8, &&op_E9, &&op_EA, &&op_EB, &&op_EC, &&op_ED, &&op_EE, &&op_EF,
        &&op_F0, &&op_F1, &&op_F2, &&op_F3, &&op_F4, &&op_F5, &&op_F6, &&op_F7,
        &&op_F8, &&op_F9, &&op_FA, &&op_FB, &&op_FC, &&op_FD, &&op_FE, &&op_FF,
    };
    uint8_t *ram = current_instance->memory.main_ram;
    uint16_t pc = cpu.pc;
    uint8_t a = cpu.a, x = cpu.x, y = cpu.y, sp = cpu.sp, p = cpu.status;
    uint16_t loop_target = cpu_loop_target;
    uint32_t spent = 0, steps = 0;
    bool looped = false;
    uint16_t at, ea = 0, offset = 0;
    uint8_t opcode, r_ = 0;
    uint32_t c;
    bool cross;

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
    op_00: MODE_IMP; OP_BRK; NEXT();
    op_01: MODE_IZX; OP_ORA; NEXT();
    op_02: MODE_IMP; OP_NOP; NEXT();
    op_03: MODE_IZX; OP_SLO; NEXT();
    op_04: MODE_ZP; OP_NOP; NEXT();
    op_05: MODE_ZP; OP_ORA; NEXT();
    op_06: MODE_ZP; OP_ASL; NEXT();
    op_07: MODE_ZP; OP_SLO; NEXT();
    op_08: MODE_IMP; OP_PHP; NEXT();
    op_09: MODE_IMM; OP_ORA; NEXT();
    op_0A: MODE_ACC; OP_ASL_A; NEXT();
    op_0B: MODE_IMM; OP_NOP; NEXT();
    op_0C: MODE_ABS; OP_NOP; NEXT();
    op_0D: MODE_ABS; OP_ORA; NEXT();
    op_0E: MODE_ABS; OP_ASL; NEXT();
    op_0F: MODE_ABS; OP_SLO; NEXT();
    op_10: MODE_REL; OP_BPL; NEXT();
    op_11: MODE_IZY; OP_ORA; NEXT();
    op_12: MODE_IMP; OP_NOP; NEXT();
    op_13: MODE_IZY; OP_SLO; NEXT();
    op_14: MODE_ZPX; OP_NOP; NEXT();
    op_15: MODE_ZPX; OP_ORA; NEXT();
    op_16: MODE_ZPX; OP_ASL; NEXT();
    op_17: MODE_ZPX; OP_SLO; NEXT();
    op_18: MODE_IMP; OP_CLC; NEXT();
    op_19: MODE_ABSY; OP_ORA; NEXT();
    op_1A: MODE_IMP; OP_NOP; NEXT();
    op_1B: MODE_ABSY; OP_SLO; NEXT();
    op_1C: MODE_ABSX; OP_NOP_PAGED; NEXT();
    op_1D: MODE_ABSX; OP_ORA; NEXT();
    op_1E: MODE_ABSX; OP_ASL; NEXT();
    op_1F: MODE_ABSX; OP_SLO; NEXT();
    op_20: MODE_ABS; OP_JSR; NEXT();
    op_21: MODE_IZX; OP_AND; NEXT();
    op_22: MODE_IMP; OP_NOP; NEXT();
    op_23: MODE_IZX; OP_RLA; NEXT();
    op_24: MODE_ZP; OP_BIT; NEXT();
    op_25: MODE_ZP; OP_AND; NEXT();
    op_26: MODE_ZP; OP_ROL; NEXT();
    op_27: MODE_ZP; OP_RLA; NEXT();
    op_28: MODE_IMP; OP_PLP; NEXT();
    op_29: MODE_IMM; OP_AND; NEXT();
    op_2A: MODE_ACC; OP_ROL_A; NEXT();
    op_2B: MODE_IMM; OP_NOP; NEXT();
    op_2C: MODE_ABS; OP_BIT; NEXT();
    op_2D: MODE_ABS; OP_AND; NEXT();
    op_2E: MODE_ABS; OP_ROL; NEXT();
    op_2F: MODE_ABS; OP_RLA; NEXT();
    op_30: MODE_REL; OP_BMI; NEXT();
    op_31: MODE_IZY; OP_AND; NEXT();
    op_32: MODE_IMP; OP_NOP; NEXT();
    op_33: MODE_IZY; OP_RLA; NEXT();
    op_34: MODE_ZPX; OP_NOP; NEXT();
    op_35: MODE_ZPX; OP_AND; NEXT();
    op_36: MODE_ZPX; OP_ROL; NEXT();
    op_37: MODE_ZPX; OP_RLA; NEXT();
    op_38: MODE_IMP; OP_SEC; NEXT();
    op_39: MODE_ABSY; OP_AND; NEXT();
    op_3A: MODE_IMP; OP_NOP; NEXT();
    op_3B: MODE_ABSY; OP_RLA; NEXT();
    op_3C: MODE_ABSX; OP_NOP_PAGED; NEXT();
    op_3D: MODE_ABSX; OP_AND; NEXT();
    op_3E: MODE_ABSX; OP_ROL; NEXT();
    op_3F: MODE_ABSX; OP_RLA; NEXT();
    op_40: MODE_IMP; OP_RTI; NEXT();
    op_41: MODE_IZX; OP_EOR; NEXT();
    op_42: MODE_IMP; OP_NOP; NEXT();
    op_43: MODE_IZX; OP_SRE; NEXT();
    op_44: MODE_ZP; OP_NOP; NEXT();
    op_45: MODE_ZP; OP_EOR; NEXT();
    op_46: MODE_ZP; OP_LSR; NEXT();
    op_47: MODE_ZP; OP_SRE; NEXT();
    op_48: MODE_IMP; OP_PHA; NEXT();
    op_49: MODE_IMM; OP_EOR; NEXT();
    op_4A: MODE_ACC; OP_LSR_A; NEXT();
    op_4B: MODE_IMM; OP_NOP; NEXT();
    op_4C: MODE_ABS; OP_JMP; NEXT();
    op_4D: MODE_ABS; OP_EOR; NEXT();
    op_4E: MODE_ABS; OP_LSR; NEXT();
    op_4F: MODE_ABS; OP_SRE; NEXT();
    op_50: MODE_REL; OP_BVC; NEXT();
    op_51: MODE_IZY; OP_EOR; NEXT();
    op_52: MODE_IMP; OP_NOP; NEXT();
    op_53: MODE_IZY; OP_SRE; NEXT();
    op_54: MODE_ZPX; OP_NOP; NEXT();
    op_55: MODE_ZPX; OP_EOR; NEXT();
    op_56: MODE_ZPX; OP_LSR; NEXT();
    op_57: MODE_ZPX; OP_SRE; NEXT();
    op_58: MODE_IMP; OP_CLI; NEXT();
    op_59: MODE_ABSY; OP_EOR; NEXT();
    op_5A: MODE_IMP; OP_NOP; NEXT();
    op_5B: MODE_ABSY; OP_SRE; NEXT();
    op_5C: MODE_ABSX; OP_NOP_PAGED; NEXT();
    op_5D: MODE_ABSX; OP_EOR; NEXT();
    op_5E: MODE_ABSX; OP_LSR; NEXT();
    op_5F: MODE_ABSX; OP_SRE; NEXT();
    op_60: MODE_IMP; OP_RTS; NEXT();
    op_61: MODE_IZX; OP_ADC; NEXT();
    op_62: MODE_IMP; OP_NOP; NEXT();
    op_63: MODE_IZX; OP_RRA; NEXT();
    op_64: MODE_ZP; OP_NOP; NEXT();
    op_65: MODE_ZP; OP_ADC; NEXT();
    op_66: MODE_ZP; OP_ROR; NEXT();
    op_67: MODE_ZP; OP_RRA; NEXT();
    op_68: MODE_IMP; OP_PLA; NEXT();
    op_69: MODE_IMM; OP_ADC; NEXT();
    op_6A: MODE_ACC; OP_ROR_A; NEXT();
    op_6B: MODE_IMM; OP_NOP; NEXT();
    op_6C: MODE_IND; OP_JMP; NEXT();
    op_6D: MODE_ABS; OP_ADC; NEXT();
    op_6E: MODE_ABS; OP_ROR; NEXT();
    op_6F: MODE_ABS; OP_RRA; NEXT();
    op_70: MODE_REL; OP_BVS; NEXT();
    op_71: MODE_IZY; OP_ADC; NEXT();
    op_72: MODE_IMP; OP_NOP; NEXT();
    op_73: MODE_IZY; OP_RRA; NEXT();
    op_74: MODE_ZPX; OP_NOP; NEXT();
    op_75: MODE_ZPX; OP_ADC; NEXT();
    op_76: MODE_ZPX; OP_ROR; NEXT();
    op_77: MODE_ZPX; OP_RRA; NEXT();
    op_78: MODE_IMP; OP_SEI; NEXT();
    op_79: MODE_ABSY; OP_ADC; NEXT();
    op_7A: MODE_IMP; OP_NOP; NEXT();
    op_7B: MODE_ABSY; OP_RRA; NEXT();
    op_7C: MODE_ABSX; OP_NOP_PAGED; NEXT();
    op_7D: MODE_ABSX; OP_ADC; NEXT();
    op_7E: MODE_ABSX; OP_ROR; NEXT();
    op_7F: MODE_ABSX; OP_RRA; NEXT();
    op_80: MODE_IMM; OP_NOP; NEXT();
    op_81: MODE_IZX; OP_STA; NEXT();
    op_82: MODE_IMM; OP_NOP; NEXT();
    op_83: MODE_IZX; OP_SAX; NEXT();
    op_84: MODE_ZP; OP_STY; NEXT();
    op_85: MODE_ZP; OP_STA; NEXT();
    op_86: MODE_ZP; OP_STX; NEXT();
    op_87: MODE_ZP; OP_SAX; NEXT();
    op_88: MODE_IMP; OP_DEY; NEXT();
    op_89: MODE_IMM; OP_NOP; NEXT();
    op_8A: MODE_IMP; OP_TXA; NEXT();
    op_8B: MODE_IMM; OP_NOP; NEXT();
    op_8C: MODE_ABS; OP_STY; NEXT();
    op_8D: MODE_ABS; OP_STA; NEXT();
    op_8E: MODE_ABS; OP_STX; NEXT();
    op_8F: MODE_ABS; OP_SAX; NEXT();
    op_90: MODE_REL; OP_BCC; NEXT();
    op_91: MODE_IZY; OP_STA; NEXT();
    op_92: MODE_IMP; OP_NOP; NEXT();
    op_93: MODE_IZY; OP_NOP; NEXT();
    op_94: MODE_ZPX; OP_STY; NEXT();
    op_95: MODE_ZPX; OP_STA; NEXT();
    op_96: MODE_ZPY; OP_STX; NEXT();
    op_97: MODE_ZPY; OP_SAX; NEXT();
    op_98: MODE_IMP; OP_TYA; NEXT();
    op_99: MODE_ABSY; OP_STA; NEXT();
    op_9A: MODE_IMP; OP_TXS; NEXT();
    op_9B: MODE_ABSY; OP_NOP; NEXT();
    op_9C: MODE_ABSX; OP_NOP; NEXT();
    op_9D: MODE_ABSX; OP_STA; NEXT();
    op_9E: MODE_ABSY; OP_NOP; NEXT();
    op_9F: MODE_ABSY; OP_NOP; NEXT();
    op_A0: MODE_IMM; OP_LDY; NEXT();
    op_A1: MODE_IZX; OP_LDA; NEXT();
    op_A2: MODE_IMM; OP_LDX; NEXT();
    op_A3: MODE_IZX; OP_LAX; NEXT();
    op_A4: MODE_ZP; OP_LDY; NEXT();
    op_A5: MODE_ZP; OP_LDA; NEXT();
    op_A6: MODE_ZP; OP_LDX; NEXT();
    op_A7: MODE_ZP; OP_LAX; NEXT();
    op_A8: MODE_IMP; OP_TAY; NEXT();
    op_A9: MODE_IMM; OP_LDA; NEXT();
    op_AA: MODE_IMP; OP_TAX; NEXT();
    op_AB: MODE_IMM; OP_NOP; NEXT();
    op_AC: MODE_ABS; OP_LDY; NEXT();
    op_AD: MODE_ABS; OP_LDA; NEXT();
    op_AE: MODE_ABS; OP_LDX; NEXT();
    op_AF: MODE_ABS; OP_LAX; NEXT();
    op_B0: MODE_REL; OP_BCS; NEXT();
    op_B1: MODE_IZY; OP_LDA; NEXT();
    op_B2: MODE_IMP; OP_NOP; NEXT();
    op_B3: MODE_IZY; OP_LAX; NEXT();
    op_B4: MODE_ZPX; OP_LDY; NEXT();
    op_B5: MODE_ZPX; OP_LDA; NEXT();
    op_B6: MODE_ZPY; OP_LDX; NEXT();
    op_B7: MODE_ZPY; OP_LAX; NEXT();
    op_B8: MODE_IMP; OP_CLV; NEXT();
    op_B9: MODE_ABSY; OP_LDA; NEXT();
    op_BA: MODE_IMP; OP_TSX; NEXT();
    op_BB: MODE_ABSY; OP_LAX; NEXT();
    op_BC: MODE_ABSX; OP_LDY; NEXT();
    op_BD: MODE_ABSX; OP_LDA; NEXT();
    op_BE: MODE_ABSY; OP_LDX; NEXT();
    op_BF: MODE_ABSY; OP_LAX; NEXT();
    op_C0: MODE_IMM; OP_CPY; NEXT();
    op_C1: MODE_IZX; OP_CMP; NEXT();
    op_C2: MODE_IMM; OP_NOP; NEXT();
    op_C3: MODE_IZX; OP_DCP; NEXT();
    op_C4: MODE_ZP; OP_CPY; NEXT();
    op_C5: MODE_ZP; OP_CMP; NEXT();
    op_C6: MODE_ZP; OP_DEC; NEXT();
    op_C7: MODE_ZP; OP_DCP; NEXT();
    op_C8: MODE_IMP; OP_INY; NEXT();
    op_C9: MODE_IMM; OP_CMP; NEXT();
    op_CA: MODE_IMP; OP_DEX; NEXT();
    op_CB: MODE_IMM; OP_NOP; NEXT();
    op_CC: MODE_ABS; OP_CPY; NEXT();
    op_CD: MODE_ABS; OP_CMP; NEXT();
    op_CE: MODE_ABS; OP_DEC; NEXT();
    op_CF: MODE_ABS; OP_DCP; NEXT();
    op_D0: MODE_REL; OP_BNE; NEXT();
    op_D1: MODE_IZY; OP_CMP; NEXT();
    op_D2: MODE_IMP; OP_NOP; NEXT();
    op_D3: MODE_IZY; OP_DCP; NEXT();
    op_D4: MODE_ZPX; OP_NOP; NEXT();
    op_D5: MODE_ZPX; OP_CMP; NEXT();
    op_D6: MODE_ZPX; OP_DEC; NEXT();
    op_D7: MODE_ZPX; OP_DCP; NEXT();
    op_D8: MODE_IMP; OP_CLD; NEXT();
    op_D9: MODE_ABSY; OP_CMP; NEXT();
    op_DA: MODE_IMP; OP_NOP; NEXT();
    op_DB: MODE_ABSY; OP_DCP; NEXT();
    op_DC: MODE_ABSX; OP_NOP_PAGED; NEXT();
    op_DD: MODE_ABSX; OP_CMP; NEXT();
    op_DE: MODE_ABSX; OP_DEC; NEXT();
    op_DF: MODE_ABSX; OP_DCP; NEXT();
    op_E0: MODE_IMM; OP_CPX; NEXT();
    op_E1: MODE_IZX; OP_SBC; NEXT();
    op_E2: MODE_IMM; OP_NOP; NEXT();
    op_E3: MODE_IZX; OP_ISB; NEXT();
    op_E4: MODE_ZP; OP_CPX; NEXT();
    op_E5: MODE_ZP; OP_SBC; NEXT();
    op_E6: MODE_ZP; OP_INC; NEXT();
    op_E7: MODE_ZP; OP_ISB; NEXT();
    op_E8: MODE_IMP; OP_INX; NEXT();
    op_E9: MODE_IMM; OP_SBC; NEXT();
    op_EA: MODE_IMP; OP_NOP; NEXT();
    op_EB: MODE_IMM; OP_SBC; NEXT();
    op_EC: MODE_ABS; OP_CPX; NEXT();
    op_ED: MODE_ABS; OP_SBC; NEXT();
    op_EE: MODE_ABS; OP_INC; NEXT();
    op_EF: MODE_ABS; OP_ISB; NEXT();
    op_F0: MODE_REL; OP_BEQ; NEXT();
    op_F1: MODE_IZY; OP_SBC; NEXT();
    op_F2: MODE_IMP; OP_NOP; NEXT();
    op_F3: MODE_IZY; OP_ISB; NEXT();
    op_F4: MODE_ZPX; OP_NOP; NEXT();
    op_F5: MODE_ZPX; OP_SBC; NEXT();
    op_F6: MODE_ZPX; OP_INC; NEXT();
    op_F7: MODE_ZPX; OP_ISB; NEXT();
    op_F8: MODE_IMP; OP_SED; NEXT();
    op_F9: MODE_ABSY; OP_SBC; NEXT();
    op_FA: MODE_IMP; OP_NOP; NEXT();
    op_FB: MODE_ABSY; OP_ISB; NEXT();
    op_FC: MODE_ABSX; OP_NOP_PAGED; NEXT();
    op_FD: MODE_ABSX; OP_SBC; NEXT();
    op_FE: MODE_ABSX; OP_INC; NEXT();
    op_FF: MODE_ABSX; OP_ISB; NEXT();

done:
    (void)r_;
    (void)offset;
    (void)ea;
    (void)cross;
    (void)at;
    cpu.pc = pc;
    cpu.a = a;
    cpu.x = x;
    cpu.y = y;
    cpu.sp = sp;
    cpu.status = p;
    cpu_loop_target = loop_target;
    cpu_cycles += spent;
    cpu_instructions += steps;
    const cpu_stop stop = (pc == stop0 || pc == stop1) ? cpu_stop_pc : looped ? cpu_stop_loop : cpu_stop_budget;
    return {spent, steps, stop};
#undef NEXT
#undef DISPATCH
}

}  // namespace

cpu_run_result cpu_run_until(const cpu_run_limits *limits) {
    no_log log;
    return run(log, limits->cycles, limits->steps, limits->stop_pc[0], limits->stop_pc[1], limits->loop_gate);
}

cpu_run_result cpu_run_traced(const cpu_run_limits *limits, cpu_trace *trace) {
    access_log recorder{trace};
    return run(recorder, limits->cycles, limits->steps, limits->stop_pc[0], limits->stop_pc[1], nullptr);
}

void cpu_step_fast() {
    no_log log;
    run(log, 1, 1, 0, 0, nullptr);
}
