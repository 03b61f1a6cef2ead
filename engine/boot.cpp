// orvalo_create: loads the two Textalker images into the emulated machine,
// prepares it the way Textalker expects an Apple II to be, runs the loader
// and the install routine, and checks that Textalker hooked CSWL.
#include <cstdio>
#include <cstring>

#include "cpu6502/cpu.h"
#include "engine/boot.h"
#include "engine/feed.h"
#include "engine/instance.h"

namespace {

constexpr uint16_t loader_address = 0x9300;
constexpr uint32_t loader_max_bytes = 8192;
constexpr uint32_t loader_min_bytes = 16;
constexpr uint32_t textalker_min_bytes = 4096;
constexpr uint32_t loader_step_limit = 2000000;
constexpr uint32_t install_step_limit = 200000;
constexpr uint16_t install_routine = 0xBA69;
constexpr uint16_t wild_jump_trap = 0x0300;
constexpr uint8_t trampoline_head[5] = {0x48, 0xAD, 0x8B, 0xC0, 0x4C};  // PHA; LDA $C08B; JMP

void leave_message(char *message, size_t size, const char *text) {
    if (message && size > 0) std::snprintf(message, size, "%s", text);
}

// Reads up to max bytes of the file into RAM at address. -1 when the file
// cannot be opened or read: some systems open a directory, whose read then
// fails, and it must be refused the same way everywhere.
int64_t load_image(orvalo_instance *o, const char *path, uint16_t address, uint32_t max) {
    if (!path) return -1;
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return -1;
    const size_t got = std::fread(o->memory.main_ram + address, 1, max, f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? -1 : static_cast<int64_t>(got);
}

// One instruction with its time; true when it reached the wild-jump trap.
bool boot_step(orvalo_instance *o) {
    const uint32_t before = cpu_cycles;
    cpu_step(0);
    advance_cycles(o, cpu_cycles - before);
    return cpu.pc == wild_jump_trap;
}

bool has_trampoline_head(const uint8_t *ram, uint32_t address) {
    if (address + sizeof trampoline_head > 0x10000) return false;
    return std::memcmp(ram + address, trampoline_head, sizeof trampoline_head) == 0;
}

void prepare_machine(orvalo_instance *o) {
    memory &m = o->memory;
    std::memset(m.second_bank, 0x60, sizeof m.second_bank);  // RTS everywhere
    m.second_bank[0xFBB3 - 0xD000] = 0xEA;
    m.main_ram[0xFFFE] = 0x00;  // BRK/IRQ vector to the wild-jump trap
    m.main_ram[0xFFFF] = 0x03;
    m.bank_flag = 0;
    m.port_read_toggle = 1;
    m.main_ram[0x9EBD] = 0x60;
    m.main_ram[0xC300] = 0x60;
}

}  // namespace

uint16_t find_entry_page(const uint8_t *image, uint32_t length) {
    for (uint32_t p = 0; p + 7 <= length; ++p) {
        if (std::memcmp(image + p, trampoline_head, sizeof trampoline_head) == 0 && image[p + 6] != 0) {
            return static_cast<uint16_t>(image[p + 6] * 256);
        }
    }
    return 0;
}

void read_version_text(const uint8_t *image, uint32_t length, char out[16]) {
    std::strcpy(out, "unknown");
    if (length < 17) return;
    auto matches = [&](uint32_t at, const char *word) {
        for (int k = 0; k < 7; ++k) {
            if ((image[at + k] & 0x7F) != static_cast<uint8_t>(word[k])) return false;
        }
        return true;
    };
    for (uint32_t i = 0; i <= length - 17; ++i) {
        int taken = 0;
        if (matches(i, "VERSION")) {
            for (uint32_t at = i + 8; at < length && taken < 15; ++at) {
                const uint8_t c = image[at] & 0x7F;
                if (c <= 0x20) break;
                out[taken++] = static_cast<char>(c);
            }
        } else if (matches(i, "NOISREV")) {
            if (i >= 2) {
                for (int64_t at = static_cast<int64_t>(i) - 2; at >= 0 && taken < 15; --at) {
                    const uint8_t c = image[at] & 0x7F;
                    if (c <= 0x20) break;
                    out[taken++] = static_cast<char>(c);
                }
            }
        } else {
            continue;
        }
        out[taken] = 0;
        return;
    }
}

extern "C" orvalo_instance *orvalo_create(const char *loader_path, const char *textalker_path, char *message,
                                          size_t message_size) {
    if (current_instance) {
        leave_message(message, message_size, "an orvalo instance already exists (the 6502 core is a singleton)");
        return nullptr;
    }
    orvalo_instance *o = instance_new();
    if (!o) {
        leave_message(message, message_size, "out of memory");
        return nullptr;
    }
    const char *failure = nullptr;
    uint8_t *ram = o->memory.main_ram;

    const int64_t loader_bytes = load_image(o, loader_path, loader_address, loader_max_bytes);
    int64_t textalker_bytes = 0;
    if (loader_bytes < 0) {
        failure = "cannot open loader image";
    } else if (loader_bytes < loader_min_bytes) {
        failure = "loader image is too small to be valid";
    } else if ((o->entry_page = find_entry_page(ram + loader_address, static_cast<uint32_t>(loader_bytes))) == 0) {
        failure = "loader contains no Textalker entry trampoline";
    } else if ((textalker_bytes = load_image(o, textalker_path, o->entry_page, 0x10000u - o->entry_page)) < 0) {
        failure = "cannot open Textalker image";
    } else if (textalker_bytes < textalker_min_bytes) {
        failure = "Textalker image is too small to be valid";
    }

    if (!failure) {
        // The version text is read from RAM, so a Textalker image loaded over
        // the loader's bytes is what gets scanned.
        read_version_text(ram + loader_address, static_cast<uint32_t>(loader_bytes), o->version_text);
        prepare_machine(o);
        tms5220_reset(&o->chip, 9);
        cpu_reset();

        ram[0x01FC] = 0xFF;  // the loader's final RTS resumes at $0200
        ram[0x01FD] = 0x01;
        cpu.pc = loader_address;
        ram[0x36] = 0xF0;  // CSWL -> $FDF0, an RTS in the second bank
        ram[0x37] = 0xFD;
        ram[0x28] = 0x00;
        ram[0x29] = 0x04;
        ram[0xAA59] = 0xFB;
        ram[0x0200] = 0x00;
        cpu.sp = 0xFB;

        for (uint32_t steps = 0;;) {
            if (o->emulation_failed) break;
            if (boot_step(o)) {
                o->emulation_failed = 1;
                break;
            }
            ++steps;
            if (cpu.pc == 0x0200 || steps == loader_step_limit) break;
        }
        if (o->emulation_failed) {
            failure = o->allocation_failures != 0 ? "out of memory" : "Textalker's loader crashed (wild jump)";
        }
    }

    if (!failure) {
        ram[0x0203] = 0x00;
        ram[0x01FC] = 0x02;  // the install routine's RTS resumes at $0203
        ram[0x01FD] = 0x02;
        cpu.status |= 0x02;
        cpu.sp = 0xFB;
        cpu.pc = install_routine;
        for (uint32_t steps = 0;;) {
            if (boot_step(o)) {
                o->emulation_failed = 1;
                break;
            }
            ++steps;
            if (cpu.pc == 0x0203 || steps == install_step_limit || o->emulation_failed) break;
        }
        o->output_routine = static_cast<uint16_t>(ram[0x36] | (ram[0x37] << 8));
        if (!has_trampoline_head(ram, o->output_routine)) {
            failure = "Textalker did not install itself (no entry trampoline at CSWL)";
        }
    }

    if (!failure) {
        feed_string(o, "\x05T");
        // The sample store first grows during the boot.
        if (o->allocation_failures != 0) failure = "out of memory";
    }

    if (failure) {
        leave_message(message, message_size, failure);
        instance_free(o);
        return nullptr;
    }

    o->sample_count = 0;
    o->sample_pos = 0;
    return o;
}
