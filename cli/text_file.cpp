// Whole-file text reading with 64-bit file positions, so a file past 2 GiB is
// either read completely or refused, never truncated by a 32-bit size.

#ifndef _WIN32
#define _FILE_OFFSET_BITS 64
#endif

#include "cli/text_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace {

// The file's size by seeking to its end, or -1 when it cannot be found.
int64_t file_size(FILE *f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(f);
    if (_fseeki64(f, 0, SEEK_SET) != 0) return -1;
#else
    static_assert(sizeof(off_t) >= 8, "64-bit file offsets are needed");
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    const int64_t size = ftello(f);
    if (fseeko(f, 0, SEEK_SET) != 0) return -1;
#endif
    return size;
}

bool is_directory(const char *path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

}  // namespace

char *read_text_file(const char *path, FILE *err) {
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(err, "%s: %s\n", path, std::strerror(errno));
        return nullptr;
    }

    // Some systems open a directory for reading; its "size" is meaningless
    // (ext4 reports an enormous one), so it is refused before allocating.
    char *text = nullptr;
    const int64_t size = is_directory(path) ? -1 : file_size(f);
    if (size >= 0 && static_cast<uint64_t>(size) < SIZE_MAX) {
        const size_t length = static_cast<size_t>(size);
        text = static_cast<char *>(std::malloc(length + 1));
        if (text != nullptr && length > 0 && std::fread(text, 1, length, f) != length) {
            std::free(text);
            text = nullptr;
        }
        if (text != nullptr) text[length] = '\0';
    }
    std::fclose(f);

    if (text == nullptr) std::fprintf(err, "%s: read failed\n", path);
    return text;
}
