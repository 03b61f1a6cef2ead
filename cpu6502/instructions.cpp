// The instruction set: 13 addressing modes, the operations of the
// documented opcodes, the undocumented combined operations and the
// no-operations, and the opcode map that binds them to the dispatch tables.

#include <cstdint>

#include "cpu6502/alu.h"
#include "cpu6502/core.h"

namespace {

// ---- Addressing modes ------------------------------------------------------
// They read only the operand bytes and pointers; the operation reads or
// writes the byte at eff_addr.

inline uint8_t fetch8() {
    uint8_t b = mem_read_inline(cpu.pc);
    cpu.pc = static_cast<uint16_t>(cpu.pc + 1);
    return b;
}

inline uint16_t fetch16() {
    uint16_t low = fetch8();
    uint16_t high = fetch8();
    return static_cast<uint16_t>(low | (high << 8));
}

// Pointer in page zero; the high byte wraps to $00 from a pointer at $FF.
inline uint16_t read_zp_pointer(uint8_t z) { return read_word(z, static_cast<uint8_t>(z + 1)); }

inline void index_word(uint16_t base, uint8_t index) {
    eff_addr = static_cast<uint16_t>(base + index);
    penalty_addr = ((eff_addr ^ base) & 0xFF00) != 0;
}

// Each mode ends by dispatching the operation through op_table. Made in
// tail position, that dispatch is a jump rather than a second nested call,
// which costs markedly less per instruction on x86.
inline void run_operation() { op_table[cur_opcode](); }

void am_imp() { run_operation(); }
// Does nothing else either, but stays a routine of its own: operand access
// recognises accumulator mode by this table entry.
void am_acc() { run_operation(); }
void am_imm() {
    eff_addr = cpu.pc;
    cpu.pc = static_cast<uint16_t>(cpu.pc + 1);
    run_operation();
}
void am_zp() {
    eff_addr = fetch8();
    run_operation();
}
void am_zpx() {
    eff_addr = static_cast<uint8_t>(fetch8() + cpu.x);
    run_operation();
}
void am_zpy() {
    eff_addr = static_cast<uint8_t>(fetch8() + cpu.y);
    run_operation();
}
void am_rel() {
    branch_offset = static_cast<uint16_t>(static_cast<int8_t>(fetch8()));
    run_operation();
}
void am_abs() {
    eff_addr = fetch16();
    run_operation();
}
void am_absx() {
    index_word(fetch16(), cpu.x);
    run_operation();
}
void am_absy() {
    index_word(fetch16(), cpu.y);
    run_operation();
}
// A pointer at $xxFF takes its high byte from $xx00, not from the next page.
void am_ind() {
    uint16_t p = fetch16();
    eff_addr = read_word(p, static_cast<uint16_t>((p & 0xFF00) | ((p + 1) & 0x00FF)));
    run_operation();
}
void am_izx() {
    eff_addr = read_zp_pointer(static_cast<uint8_t>(fetch8() + cpu.x));
    run_operation();
}
void am_izy() {
    index_word(read_zp_pointer(fetch8()), cpu.y);
    run_operation();
}

// ---- Operand access and flags ----------------------------------------------

inline bool accumulator_mode() { return addr_mode_table[cur_opcode] == am_acc; }

inline uint8_t get_operand() { return accumulator_mode() ? cpu.a : mem_read_inline(eff_addr); }

inline void put_operand(uint8_t v) {
    if (accumulator_mode())
        cpu.a = v;
    else
        mem_write_inline(eff_addr, v);
}

inline void set_flag(uint8_t mask, bool on) {
    cpu.status = static_cast<uint8_t>(on ? (cpu.status | mask) : (cpu.status & ~mask));
}

inline void set_zn(uint8_t v) {
    cpu.status = static_cast<uint8_t>((cpu.status & ~(cpu_flag_z | cpu_flag_n)) | (v == 0 ? cpu_flag_z : 0) |
                                      (v & cpu_flag_n));
}

inline bool carry() { return (cpu.status & cpu_flag_c) != 0; }

// The combined undocumented operations never pay the page-crossing cycle:
// take back the one the step is about to add.
inline void cancel_page_penalty() {
    if (penalty_op && penalty_addr) cpu_cycles -= 1;
}

// ---- Loads, stores, transfers ----------------------------------------------

void op_lda() {
    cpu.a = get_operand();
    set_zn(cpu.a);
    penalty_op = true;
}
void op_ldx() {
    cpu.x = get_operand();
    set_zn(cpu.x);
    penalty_op = true;
}
void op_ldy() {
    cpu.y = get_operand();
    set_zn(cpu.y);
    penalty_op = true;
}
void op_sta() { put_operand(cpu.a); }
void op_stx() { put_operand(cpu.x); }
void op_sty() { put_operand(cpu.y); }
void op_tax() { set_zn(cpu.x = cpu.a); }
void op_tay() { set_zn(cpu.y = cpu.a); }
void op_txa() { set_zn(cpu.a = cpu.x); }
void op_tya() { set_zn(cpu.a = cpu.y); }
void op_tsx() { set_zn(cpu.x = cpu.sp); }
void op_txs() { cpu.sp = cpu.x; }

// ---- Increments and decrements ---------------------------------------------

void op_inx() { set_zn(++cpu.x); }
void op_iny() { set_zn(++cpu.y); }
void op_dex() { set_zn(--cpu.x); }
void op_dey() { set_zn(--cpu.y); }
void op_inc() {
    uint8_t r = static_cast<uint8_t>(get_operand() + 1);
    set_zn(r);
    put_operand(r);
}
void op_dec() {
    uint8_t r = static_cast<uint8_t>(get_operand() - 1);
    set_zn(r);
    put_operand(r);
}

// ---- Logic, compare, BIT ---------------------------------------------------

void op_and() {
    cpu.a &= get_operand();
    set_zn(cpu.a);
    penalty_op = true;
}
void op_ora() {
    cpu.a |= get_operand();
    set_zn(cpu.a);
    penalty_op = true;
}
void op_eor() {
    cpu.a ^= get_operand();
    set_zn(cpu.a);
    penalty_op = true;
}
void op_bit() {
    uint8_t m = get_operand();
    set_flag(cpu_flag_z, (cpu.a & m) == 0);
    set_flag(cpu_flag_n, (m & 0x80) != 0);
    set_flag(cpu_flag_v, (m & 0x40) != 0);
}

inline void compare(uint8_t reg) {
    uint8_t m = get_operand();
    set_flag(cpu_flag_c, reg >= m);
    set_zn(static_cast<uint8_t>(reg - m));
}
void op_cmp() {
    compare(cpu.a);
    penalty_op = true;
}
void op_cpx() { compare(cpu.x); }
void op_cpy() { compare(cpu.y); }

// ---- Shifts and rotates ----------------------------------------------------

void op_asl() {
    uint8_t v = get_operand();
    uint8_t r = static_cast<uint8_t>(v << 1);
    set_flag(cpu_flag_c, (v & 0x80) != 0);
    set_zn(r);
    put_operand(r);
}
void op_lsr() {
    uint8_t v = get_operand();
    uint8_t r = static_cast<uint8_t>(v >> 1);
    set_flag(cpu_flag_c, (v & 0x01) != 0);
    set_zn(r);
    put_operand(r);
}
void op_rol() {
    uint8_t v = get_operand();
    uint8_t r = static_cast<uint8_t>((v << 1) | (carry() ? 1 : 0));
    set_flag(cpu_flag_c, (v & 0x80) != 0);
    set_zn(r);
    put_operand(r);
}
void op_ror() {
    uint8_t v = get_operand();
    uint8_t r = static_cast<uint8_t>((v >> 1) | (carry() ? 0x80 : 0));
    set_flag(cpu_flag_c, (v & 0x01) != 0);
    set_zn(r);
    put_operand(r);
}

// ---- Arithmetic ------------------------------------------------------------

void add_with_carry(uint8_t m) {
    alu_result r = alu_adc(cpu.a, m, cpu.status);
    cpu.a = r.value;
    cpu.status = r.status;
    cpu_cycles += r.extra_cycle;
    penalty_op = true;
}

void subtract_with_borrow(uint8_t m) {
    alu_result r = alu_sbc(cpu.a, m, cpu.status);
    cpu.a = r.value;
    cpu.status = r.status;
    cpu_cycles += r.extra_cycle;
    penalty_op = true;
}

void op_adc() { add_with_carry(get_operand()); }
void op_sbc() { subtract_with_borrow(get_operand()); }

// ---- Branches --------------------------------------------------------------

inline void branch_if(bool taken) {
    if (!taken) return;
    uint16_t target = static_cast<uint16_t>(cpu.pc + branch_offset);
    cpu_cycles += ((target ^ cpu.pc) & 0xFF00) ? 2 : 1;
    cpu.pc = target;
}
void op_bpl() { branch_if((cpu.status & cpu_flag_n) == 0); }
void op_bmi() { branch_if((cpu.status & cpu_flag_n) != 0); }
void op_bvc() { branch_if((cpu.status & cpu_flag_v) == 0); }
void op_bvs() { branch_if((cpu.status & cpu_flag_v) != 0); }
void op_bcc() { branch_if((cpu.status & cpu_flag_c) == 0); }
void op_bcs() { branch_if((cpu.status & cpu_flag_c) != 0); }
void op_bne() { branch_if((cpu.status & cpu_flag_z) == 0); }
void op_beq() { branch_if((cpu.status & cpu_flag_z) != 0); }

// ---- Jumps, subroutines, stack, interrupts ---------------------------------

void op_jmp() { cpu.pc = eff_addr; }
void op_jsr() {
    push16(static_cast<uint16_t>(cpu.pc - 1));
    cpu.pc = eff_addr;
}
void op_rts() { cpu.pc = static_cast<uint16_t>(pull16() + 1); }
void op_rti() {
    cpu.status = pull8();
    cpu.pc = pull16();
}
void op_brk() {
    cpu.pc = static_cast<uint16_t>(cpu.pc + 1);
    enter_interrupt(0xFFFE, static_cast<uint8_t>(cpu.status | cpu_flag_b));
}
void op_pha() { push8(cpu.a); }
void op_php() { push8(static_cast<uint8_t>(cpu.status | cpu_flag_b)); }
void op_pla() { set_zn(cpu.a = pull8()); }
void op_plp() { cpu.status = static_cast<uint8_t>(pull8() | cpu_flag_u); }

// ---- Flags -----------------------------------------------------------------

void op_clc() { set_flag(cpu_flag_c, false); }
void op_cld() { set_flag(cpu_flag_d, false); }
void op_cli() { set_flag(cpu_flag_i, false); }
void op_clv() { set_flag(cpu_flag_v, false); }
void op_sec() { set_flag(cpu_flag_c, true); }
void op_sed() { set_flag(cpu_flag_d, true); }
void op_sei() { set_flag(cpu_flag_i, true); }

// ---- No-operations ---------------------------------------------------------
// The mode has consumed the operand bytes; the operand itself is never read.

void op_nop() {}
// $1C $3C $5C $7C $DC $FC pay the page-crossing cycle like a load.
void op_nop_paged() { penalty_op = true; }

// ---- Undocumented combined operations --------------------------------------
// Each runs its first operation in full, then the second, which reads the
// operand again.

void op_slo() {
    op_asl();
    op_ora();
    cancel_page_penalty();
}
void op_rla() {
    op_rol();
    op_and();
    cancel_page_penalty();
}
void op_sre() {
    op_lsr();
    op_eor();
    cancel_page_penalty();
}
void op_rra() {
    op_ror();
    op_adc();
    cancel_page_penalty();
}
void op_dcp() {
    op_dec();
    op_cmp();
    cancel_page_penalty();
}
void op_isb() {
    op_inc();
    op_sbc();
    cancel_page_penalty();
}
// a gets the first read, x the second; the page-crossing cycle is paid.
void op_lax() {
    op_lda();
    op_ldx();
}
// Three writes, the last one remaining.
void op_sax() {
    put_operand(cpu.a);
    put_operand(cpu.x);
    put_operand(static_cast<uint8_t>(cpu.a & cpu.x));
}

}  // namespace

// ---- Opcode map: row = high nibble, column = low nibble --------------------

// clang-format off
const cpu_routine addr_mode_table[256] = {
//  x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    am_imp,  am_izx,  am_imp,  am_izx,  am_zp,   am_zp,   am_zp,   am_zp,   am_imp,  am_imm,  am_acc,  am_imm,  am_abs,  am_abs,  am_abs,  am_abs,   // 0x
    am_rel,  am_izy,  am_imp,  am_izy,  am_zpx,  am_zpx,  am_zpx,  am_zpx,  am_imp,  am_absy, am_imp,  am_absy, am_absx, am_absx, am_absx, am_absx,  // 1x
    am_abs,  am_izx,  am_imp,  am_izx,  am_zp,   am_zp,   am_zp,   am_zp,   am_imp,  am_imm,  am_acc,  am_imm,  am_abs,  am_abs,  am_abs,  am_abs,   // 2x
    am_rel,  am_izy,  am_imp,  am_izy,  am_zpx,  am_zpx,  am_zpx,  am_zpx,  am_imp,  am_absy, am_imp,  am_absy, am_absx, am_absx, am_absx, am_absx,  // 3x
    am_imp,  am_izx,  am_imp,  am_izx,  am_zp,   am_zp,   am_zp,   am_zp,   am_imp,  am_imm,  am_acc,  am_imm,  am_abs,  am_abs,  am_abs,  am_abs,   // 4x
    am_rel,  am_izy,  am_imp,  am_izy,  am_zpx,  am_zpx,  am_zpx,  am_zpx,  am_imp,  am_absy, am_imp,  am_absy, am_absx, am_absx, am_absx, am_absx,  // 5x
    am_imp,  am_izx,  am_imp,  am_izx,  am_zp,   am_zp,   am_zp,   am_zp,   am_imp,  am_imm,  am_acc,  am_imm,  am_ind,  am_abs,  am_abs,  am_abs,   // 6x
    am_rel,  am_izy,  am_imp,  am_izy,  am_zpx,  am_zpx,  am_zpx,  am_zpx,  am_imp,  am_absy, am_imp,  am_absy, am_absx, am_absx, am_absx, am_absx,  // 7x
    am_imm,  am_izx,  am_imm,  am_izx,  am_zp,   am_zp,   am_zp,   am_zp,   am_imp,  am_imm,  am_imp,  am_imm,  am_abs,  am_abs,  am_abs,  am_abs,   // 8x
    am_rel,  am_izy,  am_imp,  am_izy,  am_zpx,  am_zpx,  am_zpy,  am_zpy,  am_imp,  am_absy, am_imp,  am_absy, am_absx, am_absx, am_absy, am_absy,  // 9x
    am_imm,  am_izx,  am_imm,  am_izx,  am_zp,   am_zp,   am_zp,   am_zp,   am_imp,  am_imm,  am_imp,  am_imm,  am_abs,  am_abs,  am_abs,  am_abs,   // Ax
    am_rel,  am_izy,  am_imp,  am_izy,  am_zpx,  am_zpx,  am_zpy,  am_zpy,  am_imp,  am_absy, am_imp,  am_absy, am_absx, am_absx, am_absy, am_absy,  // Bx
    am_imm,  am_izx,  am_imm,  am_izx,  am_zp,   am_zp,   am_zp,   am_zp,   am_imp,  am_imm,  am_imp,  am_imm,  am_abs,  am_abs,  am_abs,  am_abs,   // Cx
    am_rel,  am_izy,  am_imp,  am_izy,  am_zpx,  am_zpx,  am_zpx,  am_zpx,  am_imp,  am_absy, am_imp,  am_absy, am_absx, am_absx, am_absx, am_absx,  // Dx
    am_imm,  am_izx,  am_imm,  am_izx,  am_zp,   am_zp,   am_zp,   am_zp,   am_imp,  am_imm,  am_imp,  am_imm,  am_abs,  am_abs,  am_abs,  am_abs,   // Ex
    am_rel,  am_izy,  am_imp,  am_izy,  am_zpx,  am_zpx,  am_zpx,  am_zpx,  am_imp,  am_absy, am_imp,  am_absy, am_absx, am_absx, am_absx, am_absx,  // Fx
};

const cpu_routine op_table[256] = {
//  x0      x1      x2      x3      x4      x5      x6      x7      x8      x9      xA      xB      xC            xD      xE      xF
    op_brk, op_ora, op_nop, op_slo, op_nop, op_ora, op_asl, op_slo, op_php, op_ora, op_asl, op_nop, op_nop,       op_ora, op_asl, op_slo,  // 0x
    op_bpl, op_ora, op_nop, op_slo, op_nop, op_ora, op_asl, op_slo, op_clc, op_ora, op_nop, op_slo, op_nop_paged, op_ora, op_asl, op_slo,  // 1x
    op_jsr, op_and, op_nop, op_rla, op_bit, op_and, op_rol, op_rla, op_plp, op_and, op_rol, op_nop, op_bit,       op_and, op_rol, op_rla,  // 2x
    op_bmi, op_and, op_nop, op_rla, op_nop, op_and, op_rol, op_rla, op_sec, op_and, op_nop, op_rla, op_nop_paged, op_and, op_rol, op_rla,  // 3x
    op_rti, op_eor, op_nop, op_sre, op_nop, op_eor, op_lsr, op_sre, op_pha, op_eor, op_lsr, op_nop, op_jmp,       op_eor, op_lsr, op_sre,  // 4x
    op_bvc, op_eor, op_nop, op_sre, op_nop, op_eor, op_lsr, op_sre, op_cli, op_eor, op_nop, op_sre, op_nop_paged, op_eor, op_lsr, op_sre,  // 5x
    op_rts, op_adc, op_nop, op_rra, op_nop, op_adc, op_ror, op_rra, op_pla, op_adc, op_ror, op_nop, op_jmp,       op_adc, op_ror, op_rra,  // 6x
    op_bvs, op_adc, op_nop, op_rra, op_nop, op_adc, op_ror, op_rra, op_sei, op_adc, op_nop, op_rra, op_nop_paged, op_adc, op_ror, op_rra,  // 7x
    op_nop, op_sta, op_nop, op_sax, op_sty, op_sta, op_stx, op_sax, op_dey, op_nop, op_txa, op_nop, op_sty,       op_sta, op_stx, op_sax,  // 8x
    op_bcc, op_sta, op_nop, op_nop, op_sty, op_sta, op_stx, op_sax, op_tya, op_sta, op_txs, op_nop, op_nop,       op_sta, op_nop, op_nop,  // 9x
    op_ldy, op_lda, op_ldx, op_lax, op_ldy, op_lda, op_ldx, op_lax, op_tay, op_lda, op_tax, op_nop, op_ldy,       op_lda, op_ldx, op_lax,  // Ax
    op_bcs, op_lda, op_nop, op_lax, op_ldy, op_lda, op_ldx, op_lax, op_clv, op_lda, op_tsx, op_lax, op_ldy,       op_lda, op_ldx, op_lax,  // Bx
    op_cpy, op_cmp, op_nop, op_dcp, op_cpy, op_cmp, op_dec, op_dcp, op_iny, op_cmp, op_dex, op_nop, op_cpy,       op_cmp, op_dec, op_dcp,  // Cx
    op_bne, op_cmp, op_nop, op_dcp, op_nop, op_cmp, op_dec, op_dcp, op_cld, op_cmp, op_nop, op_dcp, op_nop_paged, op_cmp, op_dec, op_dcp,  // Dx
    op_cpx, op_sbc, op_nop, op_isb, op_cpx, op_sbc, op_inc, op_isb, op_inx, op_sbc, op_nop, op_sbc, op_cpx,       op_sbc, op_inc, op_isb,  // Ex
    op_beq, op_sbc, op_nop, op_isb, op_nop, op_sbc, op_inc, op_isb, op_sed, op_sbc, op_nop, op_isb, op_nop_paged, op_sbc, op_inc, op_isb,  // Fx
};

const uint32_t cycle_table[256] = {
//  x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // 0x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 1x
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // 2x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 3x
    6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // 4x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 5x
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // 6x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 7x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 8x
    2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // 9x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // Ax
    2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,  // Bx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // Cx
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // Dx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // Ex
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // Fx
};
// clang-format on
