// Whole-file text reading. The file is read until its end, whatever size it
// reports: pipes, FIFOs and /proc files report 0 or no size at all. The
// reported size of a regular file only sizes the first buffer.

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

#include <sys/stat.h>
#include <sys/types.h>

namespace {

bool is_directory(const char *path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

// The first buffer: the regular file's size when it reports one (plus the
// byte that shows the end was reached), else 64 KiB. A regular file already
// past the cap gives 0: it is refused unread.
size_t first_capacity(FILE *f) {
    constexpr size_t fallback = 65536;
#ifdef _WIN32
    struct _stat64 st {};
    if (_fstat64(_fileno(f), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return fallback;
#else
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return fallback;
#endif
    if (st.st_size <= 0) return fallback;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    return size <= text_file_max_bytes ? static_cast<size_t>(size) + 2 : 0;
}

enum class read_status { ok, too_large, failed };

// Reads f to its end into *text (NUL-terminated).
read_status read_all(FILE *f, char **text) {
    size_t capacity = first_capacity(f);
    if (capacity == 0) return read_status::too_large;
    size_t length = 0;
    char *buffer = static_cast<char *>(std::malloc(capacity));
    if (buffer == nullptr) return read_status::failed;
    for (;;) {
        if (length + 1 == capacity) {
            // One byte past the cap is enough to know the text is too long.
            if (length > text_file_max_bytes) break;
            size_t grown = capacity < text_file_max_bytes / 2 ? capacity * 2 : text_file_max_bytes + 2;
            char *bigger = static_cast<char *>(std::realloc(buffer, grown));
            if (bigger == nullptr) {
                std::free(buffer);
                return read_status::failed;
            }
            buffer = bigger;
            capacity = grown;
        }
        const size_t got = std::fread(buffer + length, 1, capacity - 1 - length, f);
        length += got;
        if (got == 0 || length + 1 < capacity) {
            if (std::ferror(f)) {
                std::free(buffer);
                return read_status::failed;
            }
            if (std::feof(f)) break;
        }
    }
    if (length > text_file_max_bytes) {
        std::free(buffer);
        return read_status::too_large;
    }
    buffer[length] = '\0';
    *text = buffer;
    return read_status::ok;
}

}  // namespace

char *read_text_stream(FILE *f, const char *name, FILE *err) {
    char *text = nullptr;
    switch (read_all(f, &text)) {
    case read_status::ok: return text;
    case read_status::too_large:
        std::fprintf(err, "%s: text too large (more than %u MiB)\n", name,
                     static_cast<unsigned>(text_file_max_bytes >> 20));
        return nullptr;
    case read_status::failed: break;
    }
    std::fprintf(err, "%s: read failed\n", name);
    return nullptr;
}

char *read_text_file(const char *path, FILE *err) {
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(err, "%s: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    char *text = nullptr;
    // Some systems open a directory for reading; it is refused before
    // anything is allocated for it.
    if (is_directory(path)) {
        std::fprintf(err, "%s: read failed\n", path);
    } else {
        text = read_text_stream(f, path, err);
    }
    std::fclose(f);
    return text;
}
