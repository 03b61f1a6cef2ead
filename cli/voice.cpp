// Voice lookup.

#include "cli/voice.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// A colon would split Windows paths after the drive letter, as in C:\voices.
constexpr char path_separator = ';';
#else
constexpr char path_separator = ':';
#endif

bool is_file(const fs::path &p) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path count as "not a file" instead of
    // throwing. Symbolic links are followed, so a link to a regular file passes.
    return fs::is_regular_file(p, ec);
}

// The first line of a voice's description file, at most description_limit
// bytes of it. Only a regular file is read: a FIFO or a link to a device
// such as /dev/zero would otherwise stall the listing, or exhaust memory.
constexpr size_t description_limit = 200;

std::string read_description(const fs::path &file) {
    if (!is_file(file)) return "";
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // The length is tested before a byte is taken, so the line never passes the limit. A file that
    // cannot be opened fails the first get and yields "". Binary mode can leave the '\r' of a CRLF
    // ending, which the next loop strips.
    for (char c; line.size() < description_limit && in.get(c) && c != '\n';) line.push_back(c);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Fills voice from directory when it holds the images.
bool read_voice(const fs::path &directory, voice_files *voice) {
    const fs::path loader = directory / "loader.bin";
    fs::path talker = directory / "talker.bin";
    // obj.bin is tried only when talker.bin is not a regular file, so talker.bin wins when both
    // exist.
    if (!is_file(talker)) talker = directory / "obj.bin";
    // Nothing is stored in voice before both images are found, so a failed try leaves the caller's
    // struct as it was.
    if (!is_file(loader) || !is_file(talker)) return false;
    voice->directory = directory.string();
    voice->loader = loader.string();
    voice->talker = talker.string();
    voice->description = read_description(directory / "description");
    return true;
}

bool has_separator(const char *text) {
#ifdef _WIN32
    if (std::strchr(text, '\\') != nullptr) return true;
#endif
    return std::strchr(text, '/') != nullptr;
}

}  // namespace

std::string executable_directory() {
#ifdef _WIN32
    char buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A path too long for the buffer is cut and reported as the full buffer size, so that result
    // counts as failure too.
    if (n == 0 || n >= sizeof buffer) return "";
    return fs::path(buffer).parent_path().string();
#else
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // Where /proc/self/exe cannot be read the result is "", and voice_search_path then leaves out
    // the built-in folder.
    return ec ? std::string() : self.parent_path().string();
#endif
}

std::vector<std::string> voice_search_path() {
    std::vector<std::string> folders;
    if (const char *env = std::getenv("ORVALO_VOICE_PATH")) {
        const char *start = env;
        // The loop also handles the closing NUL, so the last entry is kept. Empty entries are
        // dropped: "/a::/b" gives "/a" and "/b" where the separator is a colon.
        for (const char *p = env;; ++p) {
            if (*p == path_separator || *p == '\0') {
                if (p > start) folders.emplace_back(start, p);
                if (*p == '\0') break;
                start = p + 1;
            }
        }
    }
    const std::string exe = executable_directory();
    // The ".." is resolved on the text alone, so /usr/bin gives /usr/share/orvalo/voices whether
    // or not that folder exists.
    if (!exe.empty()) folders.push_back((fs::path(exe) / ".." / "share" / "orvalo" / "voices").lexically_normal().string());
    return folders;
}

bool find_voice(const char *name, voice_files *voice, FILE *err) {
    // A separator bypasses the search path: "./robot" is read relative to the current directory,
    // while "robot" is looked up in the folders.
    if (has_separator(name)) {
        if (read_voice(fs::path(name), voice)) return true;
        std::fprintf(err, "orvalo-say: %s holds no voice (loader.bin and talker.bin or obj.bin)\n", name);
        return false;
    }
    const std::vector<std::string> folders = voice_search_path();
    for (const std::string &folder : folders) {
        // The first folder with a complete voice wins; a same-named directory lacking an image
        // does not end the search.
        if (read_voice(fs::path(folder) / name, voice)) return true;
    }
    std::fprintf(err, "orvalo-say: no voice named %s; looked in:", name);
    for (const std::string &folder : folders) std::fprintf(err, " %s", folder.c_str());
    std::fputs(folders.empty() ? " nowhere\n" : "\n", err);
    std::fputs("  (see --voices; -v DIR takes a directory with loader.bin and talker.bin)\n", err);
    return false;
}

int list_voices(FILE *out) {
    int listed = 0;
    std::set<std::string> seen;
    for (const std::string &folder : voice_search_path()) {
        std::error_code ec;
        std::set<std::string> names;
        // A folder that cannot be opened adds no names, and an error part way keeps those already
        // read. The set sorts them, since directory order is unspecified.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.insert(it->path().filename().string());
        for (const std::string &name : names) {
            voice_files voice;
            // Skipped before the name is marked as seen, so an incomplete directory does not hide
            // a later voice, in step with find_voice.
            if (!read_voice(fs::path(folder) / name, &voice)) continue;
            // A name found earlier on the path hides later ones.
            const bool hidden = !seen.insert(name).second;
            std::fprintf(out, "%s\t%s\t%s%s\n", name.c_str(), voice.directory.c_str(), voice.description.c_str(),
                         hidden ? " (hidden by an earlier one)" : "");
            // Hidden voices are listed and counted too.
            ++listed;
        }
    }
    return listed;
}
