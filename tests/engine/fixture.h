// Small hand-assembled Textalker stand-ins for the engine tests, written to
// temporary files. The default pair boots cleanly: the loader returns at
// once, the object image sits at $B000-$BFFF with its install routine at
// $BA69, and its output routine appends every character it receives to a
// log at $5000 (pointer in $80-$81) without speaking.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/instance.h"

namespace fixture {

using bytes = std::vector<uint8_t>;

constexpr uint16_t log_start = 0x5000;

// Test programs run in parallel, so every file is named after the test that
// writes it.
inline std::string temp_path(const std::string &name) {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string path = testing::TempDir() + "orvalo_fixture_";
    if (test) {
        path += test->test_suite_name();
        path += '_';
        path += test->name();
        path += '_';
    }
    return path + name;
}

// A file that is removed when the object goes, also when an assertion ends
// the test early.
struct temp_file {
    std::string path;
    explicit temp_file(std::string p) : path(std::move(p)) {}
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;
    ~temp_file() { std::remove(path.c_str()); }
    const char *c_str() const { return path.c_str(); }
};

inline temp_file write_file(const std::string &name, const bytes &data) {
    std::string path = temp_path(name);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    return temp_file(std::move(path));
}

inline void put(bytes &image, size_t at, const bytes &code) {
    if (image.size() < at + code.size()) image.resize(at + code.size(), 0);
    for (size_t i = 0; i < code.size(); ++i) image[at + i] = code[i];
}

// Loader: RTS, then a trampoline naming page $B0, then a version text.
inline bytes loader(const std::string &version = "VERSION 1.0") {
    bytes image = {0x60, 0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x00, 0xB0};
    for (char c : version) image.push_back(static_cast<uint8_t>(c) | 0x80);
    image.resize(64, 0x00);
    return image;
}

// Object image for page $B0: trampoline at $B000 jumping to $B010.
inline bytes textalker() {
    bytes image(0x1000, 0x00);
    put(image, 0x0000, {0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x10, 0xB0});  // PHA; LDA $C08B; JMP $B010
    put(image, 0x0010, {
                           0x68,              // PLA
                           0xA0, 0x00,        // LDY #0
                           0x91, 0x80,        // STA ($80),Y
                           0xE6, 0x80,        // INC $80
                           0xD0, 0x02,        // BNE +2
                           0xE6, 0x81,        // INC $81
                           0x60,              // RTS
                       });
    put(image, 0x0A69, {
                           0xA9, 0x00, 0x85, 0x36,  // LDA #$00; STA $36
                           0xA9, 0xB0, 0x85, 0x37,  // LDA #$B0; STA $37
                           0xA9, 0x00, 0x85, 0x80,  // log pointer := $5000
                           0xA9, 0x50, 0x85, 0x81,
                           0x60,                    // RTS
                       });
    return image;
}

// The characters the stand-in has received since the log was last cleared,
// with bit 7 stripped.
inline std::string received(const orvalo_instance *o) {
    const uint8_t *ram = o->memory.main_ram;
    const uint16_t end = static_cast<uint16_t>(ram[0x80] | (ram[0x81] << 8));
    std::string out;
    for (uint32_t a = log_start; a < end; ++a) out.push_back(static_cast<char>(ram[a] & 0x7F));
    return out;
}

inline void clear_received(orvalo_instance *o) {
    o->memory.main_ram[0x80] = 0x00;
    o->memory.main_ram[0x81] = 0x50;
}

}  // namespace fixture
