// Our own Textalker images for the whole-engine fuzz targets, copied once per
// process into memory files, so that rebuilding the images while a fuzzer
// runs cannot change them under it and a fuzzer that dies leaves no file
// behind. The boot target also writes mutated images into a folder of its
// own per process, emptied after each input (libFuzzer's exits skip atexit
// handlers); scripts/test-fuzz.sh points TMPDIR at a scratch folder that it
// removes, for the runs that end in a crash.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_support.h"

// The folder, made again when an earlier input's end removed it.
inline const std::filesystem::path &fuzz_work_dir() {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvalo-fuzz-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

inline void fuzz_remove_work_dir() {
    std::error_code ec;
    std::filesystem::remove_all(fuzz_work_dir(), ec);
}

struct fuzz_image_paths {
    std::string loader;
    std::string talker;
};

// A copy of the file at source in an anonymous memory file that stays open
// for the life of the process, named by its /proc path.
inline std::string memory_copy(const char *name, const char *source) {
    const int fd = memfd_create(name, 0);
    fuzz_check(fd >= 0);
    std::FILE *in = std::fopen(source, "rb");
    fuzz_check(in != nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        fuzz_check(write(fd, buffer, n) == static_cast<ssize_t>(n));
    }
    std::fclose(in);
    return "/proc/self/fd/" + std::to_string(fd);
}

inline const fuzz_image_paths &our_images() {
    static const fuzz_image_paths paths{memory_copy("our-loader.bin", ORVALO_LOADER_IMAGE),
                                        memory_copy("our-talker.bin", ORVALO_TALKER_IMAGE)};
    return paths;
}
