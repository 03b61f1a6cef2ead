// orvalo_create with mutated loader and Textalker images. Invariants: it
// returns an instance or null with one of its failure messages, cut to the
// buffer and NUL-terminated inside it; a returned instance has a printable
// version text of at most 15 characters and no samples; nothing leaks; and
// once the instance is gone (or was never made) a create with our own
// images works.
//
// Input: byte 0 the message buffer size (0: no buffer), byte 1 flags (bit 0
// no loader file, bit 1 no Textalker file, bit 2 the loader path is a
// directory, bit 3 the Textalker path is a directory), bytes 2-3 the loader
// image's length, low byte first; then the loader image and, after it, the
// Textalker image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/instance.h"
#include "engine/orvalo.h"
#include "fuzz/fuzz_images.h"
#include "fuzz/fuzz_support.h"

namespace {

const char *const failure_messages[] = {
    "an orvalo instance already exists (the 6502 core is a singleton)",
    "out of memory",
    "cannot open loader image",
    "loader image is too small to be valid",
    "loader contains no Textalker entry trampoline",
    "cannot open Textalker image",
    "Textalker image is too small to be valid",
    "Textalker's loader crashed (wild jump)",
    "Textalker did not install itself (no entry trampoline at CSWL)",
};

// Lays out one image path as the flags ask: absent, a directory or a file
// holding the bytes.
std::string image_path(const char *name, bool absent, bool directory, const uint8_t *bytes, size_t n) {
    const std::filesystem::path p = fuzz_work_dir() / name;
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
    if (absent) return p.string();
    if (directory) {
        std::filesystem::create_directories(p, ec);
        return p.string();
    }
    std::FILE *f = std::fopen(p.string().c_str(), "wb");
    fuzz_check(f != nullptr);
    if (n > 0) fuzz_check(std::fwrite(bytes, 1, n, f) == n);
    std::fclose(f);
    return p.string();
}

bool is_failure_message(const char *message, size_t size) {
    if (size == 0) return true;
    const void *nul = std::memchr(message, 0, size);
    if (nul == nullptr) return false;
    const size_t length = static_cast<const char *>(nul) - message;
    for (const char *m : failure_messages) {
        const size_t full = std::strlen(m);
        const size_t cut = full < size - 1 ? full : size - 1;
        if (length == cut && std::strncmp(message, m, cut) == 0) return true;
    }
    return false;
}

bool printable_version(const char *version) {
    const void *nul = std::memchr(version, 0, 16);
    if (nul == nullptr) return false;
    for (const char *c = version; c != nul; ++c) {
        if (*c <= 0x20 || *c > 0x7F) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const size_t message_size = data[0];
    const uint8_t flags = data[1];
    size_t loader_size = static_cast<size_t>(data[2] | (data[3] << 8));
    const uint8_t *images = data + 4;
    const size_t images_size = size - 4;
    if (loader_size > images_size) loader_size = images_size;

    const std::string loader = image_path("loader.bin", flags & 0x01, flags & 0x04, images, loader_size);
    const std::string talker = image_path("talker.bin", flags & 0x02, flags & 0x08, images + loader_size,
                                          images_size - loader_size);

    // Exactly the size given, so that a write past it is caught.
    char *message = message_size > 0 ? static_cast<char *>(std::malloc(message_size)) : nullptr;
    if (message != nullptr) std::memset(message, 'x', message_size);
    orvalo_instance *o = orvalo_create(loader.c_str(), talker.c_str(), message, message_size);
    fuzz_remove_work_dir();
    if (o == nullptr) {
        fuzz_check(current_instance == nullptr);
        if (message != nullptr) fuzz_check(is_failure_message(message, message_size));
    } else {
        fuzz_check(current_instance == o);
        fuzz_check(printable_version(orvalo_textalker_version(o)));
        fuzz_check(orvalo_buffered(o) == 0 && orvalo_pending_text(o) == 0);
        orvalo_destroy(o);
        fuzz_check(current_instance == nullptr);
    }
    std::free(message);

    char ours[256];
    orvalo_instance *again = orvalo_create(our_images().loader.c_str(), our_images().talker.c_str(), ours, sizeof ours);
    fuzz_check(again != nullptr);
    orvalo_destroy(again);
    return 0;
}
