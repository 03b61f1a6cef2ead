// Complete-or-absent output files: a temporary file beside the target,
// renamed into place once written and closed, removed on failure and on the
// termination signals.

#ifndef _WIN32
#define _FILE_OFFSET_BITS 64
#endif

#include "cli/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
long default_write(int fd, const void *bytes, size_t n) {
    return _write(fd, bytes, static_cast<unsigned>(n > 0x40000000u ? 0x40000000u : n));
}
int close_fd(int fd) { return _close(fd); }
int remove_path(const char *path) { return _unlink(path); }
int64_t seek_fd(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }
int process_id() { return _getpid(); }
int create_exclusive(const char *path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int open_direct(const char *path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
#else
long default_write(int fd, const void *bytes, size_t n) { return static_cast<long>(::write(fd, bytes, n)); }
int close_fd(int fd) { return ::close(fd); }
int remove_path(const char *path) { return ::unlink(path); }
int64_t seek_fd(int fd, int64_t offset, int whence) { return ::lseek(fd, offset, whence); }
int process_id() { return static_cast<int>(::getpid()); }
int create_exclusive(const char *path) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
int open_direct(const char *path) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }
#endif

char *copy_text(const char *text, size_t n) {
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// ---------------------------------------------------------------------------
// The temporary files a termination signal must remove. The handler reads
// only these fixed buffers and flags, and calls only unlink and raise.

constexpr int slot_count = 4;
constexpr size_t slot_path_size = 8192;

struct temp_slot {
    volatile sig_atomic_t armed;
    char path[slot_path_size];
};

temp_slot slots[slot_count];
int files_open = 0;

#ifdef _WIN32
const int termination_signals[] = {SIGTERM, SIGINT};
using saved_action = void (*)(int);
#else
const int termination_signals[] = {SIGTERM, SIGINT, SIGHUP};
using saved_action = struct sigaction;
#endif
constexpr int termination_count = sizeof termination_signals / sizeof termination_signals[0];
saved_action saved_termination[termination_count];
bool termination_caught[termination_count];
#ifdef SIGXFSZ
saved_action saved_file_size;
#endif

extern "C" void remove_temporaries_and_die(int signal_number) {
    for (temp_slot &s : slots) {
        if (s.armed) remove_path(s.path);
    }
    // The handler was installed to reset itself, so this ends the process
    // with the signal's own status (on POSIX as soon as the handler returns:
    // the termination signals are held while it runs, so a second one, say
    // a terminal's SIGINT passed on by a parent, cannot cut the removal
    // short).
#ifdef _WIN32
    std::signal(signal_number, SIG_DFL);
#endif
    std::raise(signal_number);
}

void install_handlers() {
    for (int i = 0; i < termination_count; ++i) {
#ifdef _WIN32
        saved_termination[i] = std::signal(termination_signals[i], remove_temporaries_and_die);
        termination_caught[i] = saved_termination[i] != SIG_IGN;
        if (!termination_caught[i]) std::signal(termination_signals[i], SIG_IGN);
#else
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_die;
        sigemptyset(&action.sa_mask);
        for (const int other : termination_signals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        sigaction(termination_signals[i], nullptr, &saved_termination[i]);
        // A signal the caller chose to ignore (nohup) stays ignored.
        termination_caught[i] = saved_termination[i].sa_handler != SIG_IGN;
        if (termination_caught[i]) sigaction(termination_signals[i], &action, nullptr);
#endif
    }
#ifdef SIGXFSZ
    // Past a file size limit the write then fails with EFBIG and is reported
    // like any other write error, instead of the signal killing the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_file_size);
#endif
}

void restore_handlers() {
    for (int i = 0; i < termination_count; ++i) {
        if (!termination_caught[i]) continue;
#ifdef _WIN32
        std::signal(termination_signals[i], saved_termination[i]);
#else
        sigaction(termination_signals[i], &saved_termination[i], nullptr);
#endif
    }
#ifdef SIGXFSZ
    sigaction(SIGXFSZ, &saved_file_size, nullptr);
#endif
}

// The handlers are in place while any output file is open.
void file_opened() {
    if (files_open++ == 0) install_handlers();
}

void file_closed() {
    if (--files_open == 0) restore_handlers();
}

// Takes a slot for path (which must fit) before the file is created, so no
// moment exists where the file is there and a signal would leave it.
int arm_slot(const char *path) {
    for (int i = 0; i < slot_count; ++i) {
        if (slots[i].armed) continue;
        std::strcpy(slots[i].path, path);
        slots[i].armed = 1;
        return i;
    }
    return -1;
}

void release_slot(int slot) {
    if (slot >= 0) slots[slot].armed = 0;
}

// ---------------------------------------------------------------------------

// The directory part of path, with its trailing slash ("" for a bare name).
size_t directory_length(const char *path) {
    size_t n = std::strlen(path);
    while (n > 0 && path[n - 1] != '/'
#ifdef _WIN32
           && path[n - 1] != '\\' && path[n - 1] != ':'
#endif
    )
        --n;
    return n;
}

// Paths that name an open file of the caller's (/dev/stdout, /dev/fd/1,
// /proc/self/fd/1) are written in place even when that file happens to be a
// regular one: the caller's descriptor must see the bytes.
bool names_a_descriptor(const char *path) {
#ifdef _WIN32
    const char *base = path + directory_length(path);
    static const char *const devices[] = {"NUL", "CON", "PRN", "AUX", "CONOUT$"};
    for (const char *d : devices) {
        const size_t n = std::strlen(d);
        if (_strnicmp(base, d, n) == 0 && (base[n] == '\0' || base[n] == '.')) return true;
    }
    return false;
#else
    if (std::strncmp(path, "/proc/", 6) == 0 || std::strncmp(path, "/dev/fd/", 8) == 0) return true;
    // /dev/stdout and its kin are links into /proc/self/fd.
    char link[64];
    const ssize_t n = readlink(path, link, sizeof link - 1);
    if (n <= 0) return false;
    link[n] = '\0';
    return std::strncmp(link, "/proc/", 6) == 0;
#endif
}

// Creates a temporary file in the directory of target with a name no other
// writer uses. Returns the descriptor or -1 with errno set.
int create_temporary(atomic_file *f) {
    static unsigned counter = 0;
    const size_t dir = directory_length(f->target);
    const size_t room = dir + 64;
    if (room > slot_path_size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    char *name = static_cast<char *>(std::malloc(room));
    if (name == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    const unsigned salt = static_cast<unsigned>(std::time(nullptr)) * 2654435761u;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned tag = (salt ^ (counter * 40503u)) & 0xFFFFFFu;
        ++counter;
        std::memcpy(name, f->target, dir);
        std::snprintf(name + dir, room - dir, ".orvalo-%d-%06x.tmp", process_id(), tag);
        f->slot = arm_slot(name);
        if (f->slot < 0) {
            std::free(name);
            errno = EMFILE;
            return -1;
        }
        const int fd = create_exclusive(name);
        if (fd >= 0) {
            f->temp = name;
            return fd;
        }
        const int error = errno;
        release_slot(f->slot);
        f->slot = -1;
        if (error != EEXIST) {
            std::free(name);
            errno = error;
            return -1;
        }
    }
    std::free(name);
    errno = EEXIST;
    return -1;
}

void clear(atomic_file *f) {
    std::free(f->target);
    std::free(f->temp);
    *f = atomic_file{};
}

int open_target_directly(atomic_file *f, const char *path) {
    f->fd = open_direct(path);
    if (f->fd < 0) {
        const int error = errno;
        clear(f);
        return error;
    }
    f->direct = true;
    file_opened();
    return 0;
}

}  // namespace

long (*atomic_file_write_call)(int fd, const void *bytes, size_t n) = default_write;

int atomic_file_open(atomic_file *f, const char *path) {
    *f = atomic_file{};
    if (names_a_descriptor(path)) return open_target_directly(f, path);

    struct stat st {};
    bool exists = false;
    if (stat(path, &st) == 0) {
        if ((st.st_mode & S_IFMT) != S_IFREG) return open_target_directly(f, path);
        exists = true;
    } else if (errno != ENOENT) {
        return errno;
    }

    if (exists) {
        // The file itself must be writable, as it would have to be for
        // writing it in place.
#ifdef _WIN32
        const int probe = _open(path, _O_WRONLY | _O_BINARY);
#else
        const int probe = ::open(path, O_WRONLY | O_CLOEXEC);
#endif
        if (probe < 0) return errno;
        close_fd(probe);
#ifndef _WIN32
        char *resolved = realpath(path, nullptr);
        if (resolved == nullptr) return errno;
        f->target = resolved;
#endif
    }
    if (f->target == nullptr) f->target = copy_text(path, std::strlen(path));
    if (f->target == nullptr) return ENOMEM;

    file_opened();
    f->fd = create_temporary(f);
    if (f->fd < 0) {
        file_closed();
        const int error = errno;
        // A directory we may not create files in still lets an existing,
        // writable target be rewritten in place.
        if (exists && (error == EACCES || error == EPERM || error == EROFS)) {
            clear(f);
            return open_target_directly(f, path);
        }
        clear(f);
        return error;
    }
#ifndef _WIN32
    // Replacing a file keeps its permissions, as rewriting it would.
    if (exists) (void)fchmod(f->fd, st.st_mode & 07777);
#endif
    return 0;
}

void atomic_file_adopt(atomic_file *f, int fd) {
    *f = atomic_file{};
    f->fd = fd;
    f->direct = true;
    f->owns_fd = false;
    file_opened();
}

int atomic_file_write(atomic_file *f, const void *bytes, size_t n) {
    const char *p = static_cast<const char *>(bytes);
    while (n > 0) {
        errno = 0;
        const long written = atomic_file_write_call(f->fd, p, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return errno != 0 ? errno : EIO;
        p += written;
        n -= static_cast<size_t>(written);
    }
    return 0;
}

bool atomic_file_can_rewrite(const atomic_file *f, uint64_t written) {
    if (!f->direct) return true;
#ifndef _WIN32
    const int flags = fcntl(f->fd, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) != 0) return false;
    struct stat st {};
    if (fstat(f->fd, &st) != 0 || (st.st_mode & S_IFMT) != S_IFREG) return false;
#endif
    return seek_fd(f->fd, 0, SEEK_CUR) == static_cast<int64_t>(written);
}

int atomic_file_rewrite_start(atomic_file *f, const void *bytes, size_t n) {
    const int64_t end = seek_fd(f->fd, 0, SEEK_CUR);
    if (end < 0 || seek_fd(f->fd, 0, SEEK_SET) != 0) return errno != 0 ? errno : EIO;
    const int error = atomic_file_write(f, bytes, n);
    if (seek_fd(f->fd, end, SEEK_SET) != end && error == 0) return errno != 0 ? errno : EIO;
    return error;
}

int atomic_file_commit(atomic_file *f) {
    int error = 0;
    if (f->owns_fd && close_fd(f->fd) != 0) error = errno != 0 ? errno : EIO;
    f->fd = -1;
    if (!f->direct) {
#ifdef _WIN32
        if (error == 0 && !MoveFileExA(f->temp, f->target, MOVEFILE_REPLACE_EXISTING)) error = EACCES;
#else
        if (error == 0 && std::rename(f->temp, f->target) != 0) error = errno;
#endif
        if (error != 0) remove_path(f->temp);
        release_slot(f->slot);
    }
    file_closed();
    clear(f);
    return error;
}

void atomic_file_abort(atomic_file *f) {
    if (f->fd >= 0 && f->owns_fd) close_fd(f->fd);
    if (f->temp != nullptr) {
        remove_path(f->temp);
        release_slot(f->slot);
    }
    if (f->fd >= 0 || f->temp != nullptr) file_closed();
    clear(f);
}
