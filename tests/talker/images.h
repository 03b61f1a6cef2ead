// Where the talker tests find the committed images and the talker's fixed
// cells, and a plain file reader.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace talker_test {

inline const std::string source_dir = ORVALO_SOURCE_DIR;
inline const std::string loader_path = source_dir + "/talker/bin/loader.bin";
inline const std::string talker_path = source_dir + "/talker/bin/talker.bin";

// Addresses the talker documents in talker/src/layout.inc and talker.s.
constexpr uint16_t talker_base = 0x0800;
constexpr uint16_t settings_cell = 0x080A;
constexpr uint16_t line_length_cell = 0x0812;
constexpr uint16_t loader_base = 0x9300;
constexpr uint16_t stream_buffer = 0xD000;  // the last line's frame stream (talker/src/speech.s)

// Slots of the settings block.
enum setting : uint8_t {
    pitch, fp_mode, volume, word_delay, repeat_filter, compressed, lw_mode, nsa_mode, setting_count
};

inline std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace talker_test
