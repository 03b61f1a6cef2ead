// Running the real orvalo executable on hostile input, and reading the WAV
// files it leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_support.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace hostile {

#ifdef ORVALO_EXE
const std::string binary = ORVALO_EXE;
#else
const std::string binary = ORVALO_BINARY_DIR "/bin/orvalo";
#endif
const std::string loader_image = ORVALO_SOURCE_DIR "/talker/bin/loader.bin";
const std::string talker_image = ORVALO_SOURCE_DIR "/talker/bin/talker.bin";

struct outcome {
    int status;
    std::string out;
    std::string err;
};

inline std::string shell_quoted(const std::string &arg) {
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// The executable and its arguments as words for the shell.
inline std::string command_line(const std::string &executable, const std::vector<std::string> &args) {
    std::string command = shell_quoted(executable);
    for (const std::string &a : args) {
        command += ' ';
        command += shell_quoted(a);
    }
    return command;
}

// Runs a shell command, capturing both streams in files of dir.
inline outcome run_shell(const scratch_dir &dir, std::string command) {
    const std::string out = dir.file("stdout.txt"), err = dir.file("stderr.txt");
    command = "{ " + command + "; } >" + shell_quoted(out) + " 2>" + shell_quoted(err);
    const int raw = std::system(command.c_str());
#ifdef _WIN32
    const int status = raw;
#else
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return {status, read_bytes(out), read_bytes(err)};
}

// Runs prefix (words for the shell, e.g. a command that drops privileges)
// followed by the executable and args, capturing both streams.
inline outcome run(const scratch_dir &dir, const std::vector<std::string> &args, const std::string &prefix = "") {
    return run_shell(dir, prefix + command_line(binary, args));
}

inline uint32_t u32_at(const std::string &b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

// The sample count of a well-formed mono 16-bit PCM file whose sizes agree
// with its length, or -1 (with a test failure) when it is not one.
inline int64_t wav_samples(const std::string &path, uint32_t rate) {
    const std::string wav = read_bytes(path);
    EXPECT_GE(wav.size(), 44u) << path;
    if (wav.size() < 44) return -1;
    const uint64_t data = wav.size() - 44;
    const bool ok = wav.compare(0, 4, "RIFF") == 0 && wav.compare(8, 8, "WAVEfmt ") == 0 &&
                    wav.compare(36, 4, "data") == 0 && u32_at(wav, 4) == 36 + data && u32_at(wav, 40) == data &&
                    u32_at(wav, 16) == 16 && u32_at(wav, 20) == (1u | 1u << 16) && u32_at(wav, 24) == rate &&
                    u32_at(wav, 28) == 2 * rate && u32_at(wav, 32) == (2u | 16u << 16) && data % 2 == 0;
    EXPECT_TRUE(ok) << path << " is not a consistent " << rate << " Hz WAV file of " << wav.size() << " bytes";
    return ok ? static_cast<int64_t>(data / 2) : -1;
}

// The summary line a successful run ends with.
inline std::string summary(int64_t samples, uint32_t rate, const std::string &path) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(samples) / rate);
    return std::to_string(samples) + " samples, " + seconds + " s at " + std::to_string(rate) + " Hz -> " + path +
           "\n";
}

}  // namespace hostile
