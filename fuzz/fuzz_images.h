// Our own Textalker images for the whole-engine fuzz targets, copied once per
// process into a folder of its own, so that rebuilding the images while a
// fuzzer runs cannot change them under it (and parallel jobs share nothing).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_support.h"

inline const std::filesystem::path &fuzz_work_dir() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("orvalo-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fuzz_work_dir(), ec);
        });
        return d;
    }();
    return dir;
}

struct fuzz_image_paths {
    std::string loader;
    std::string talker;
};

inline const fuzz_image_paths &our_images() {
    static const fuzz_image_paths paths = [] {
        fuzz_image_paths p{(fuzz_work_dir() / "our-loader.bin").string(), (fuzz_work_dir() / "our-talker.bin").string()};
        std::error_code ec;
        std::filesystem::copy_file(ORVALO_LOADER_IMAGE, p.loader, std::filesystem::copy_options::overwrite_existing, ec);
        fuzz_check(!ec);
        std::filesystem::copy_file(ORVALO_TALKER_IMAGE, p.talker, std::filesystem::copy_options::overwrite_existing, ec);
        fuzz_check(!ec);
        return p;
    }();
    return paths;
}
