// Arithmetic shared by both cores: ADC and SBC in binary and NMOS decimal
// mode, on values rather than on the register file.
#pragma once

#include <cstdint>

#include "cpu6502/cpu.h"

struct alu_result {
    uint8_t value;
    uint8_t status;
    uint8_t extra_cycle;  // decimal mode costs one cycle more
};

inline uint8_t alu_zn(uint8_t status, uint8_t v) {
    return static_cast<uint8_t>((status & ~(cpu_flag_z | cpu_flag_n)) | (v == 0 ? cpu_flag_z : 0) | (v & cpu_flag_n));
}

inline uint8_t alu_flag(uint8_t status, uint8_t mask, bool on) {
    return static_cast<uint8_t>(on ? (status | mask) : (status & ~mask));
}

// N, V and Z come from the binary sum in both modes. Decimal a and C follow
// the NMOS digit adjustment, invalid BCD (nibbles above 9) included.
inline alu_result alu_adc(uint8_t a, uint8_t m, uint8_t status) {
    unsigned c = (status & cpu_flag_c) ? 1 : 0;
    unsigned s = a + m + c;
    status = alu_zn(status, static_cast<uint8_t>(s));
    status = alu_flag(status, cpu_flag_v, ((m ^ s) & (a ^ s) & 0x80) != 0);
    if (status & cpu_flag_d) {
        unsigned low = (a & 0x0Fu) + (m & 0x0Fu) + c;
        if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
        unsigned t = (a & 0xF0u) + (m & 0xF0u) + low;
        if (t >= 0xA0) t += 0x60;
        return {static_cast<uint8_t>(t), alu_flag(status, cpu_flag_c, t > 0xFF), 1};
    }
    return {static_cast<uint8_t>(s), alu_flag(status, cpu_flag_c, s > 0xFF), 0};
}

// The borrow is that of the binary subtraction in both modes.
inline alu_result alu_sbc(uint8_t a, uint8_t m, uint8_t status) {
    unsigned c = (status & cpu_flag_c) ? 1 : 0;
    uint8_t inverted = static_cast<uint8_t>(m ^ 0xFF);
    unsigned s = a + inverted + c;
    status = alu_zn(status, static_cast<uint8_t>(s));
    status = alu_flag(status, cpu_flag_v, ((inverted ^ s) & (a ^ s) & 0x80) != 0);
    status = alu_flag(status, cpu_flag_c, s > 0xFF);
    if (status & cpu_flag_d) {
        int low = (a & 0x0F) - (m & 0x0F) + static_cast<int>(c) - 1;
        if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
        int t = (a & 0xF0) - (m & 0xF0) + low;
        if (t < 0) t -= 0x60;
        return {static_cast<uint8_t>(t & 0xFF), status, 1};
    }
    return {static_cast<uint8_t>(s), status, 0};
}
