// Helpers for the front-end tests: capturing a message stream and making
// scratch files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// A temporary stream standing in for stderr; text() returns what was written.
struct captured_stream {
    // The system deletes this file by itself once it is closed.
    FILE *file = std::tmpfile();

    captured_stream() = default;
    // A copy would share the FILE pointer, and both destructors would close it.
    captured_stream(const captured_stream &) = delete;
    captured_stream &operator=(const captured_stream &) = delete;
    ~captured_stream() {
        if (file != nullptr) std::fclose(file);
    }

    std::string text() const {
        std::fflush(file);
        std::rewind(file);
        std::string out;
        // c is an int so that a 0xFF byte is not mistaken for EOF. Reading to the end also leaves
        // the position there, so later writes append.
        for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(static_cast<char>(c));
        return out;
    }
};

// A fresh directory per test, removed afterwards.
struct scratch_dir {
    std::filesystem::path path;

    scratch_dir() {
        // Null outside a running test, so a scratch_dir must be created in a test body or as a
        // fixture member.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        path = std::filesystem::temp_directory_path() /
               ("orvalo-cli-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                std::to_string(ticks));
        std::filesystem::create_directories(path);
    }
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    ~scratch_dir() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    // Only builds the path, so it also serves for files meant to be absent.
    std::string file(const std::string &name) const { return (path / name).string(); }

    std::string write(const std::string &name, const std::string &bytes) const {
        const std::string p = file(name);
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

// A file that cannot be opened reads as an empty string.
inline std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
