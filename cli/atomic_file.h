// Output files that are complete or absent. A regular target (or one that
// does not exist yet) is written as a temporary file in the target's own
// directory and renamed over it only when everything was written and the
// file closed; a failure, or a termination signal, removes the temporary
// file and leaves an existing target untouched. A target that exists and is
// not a regular file (a FIFO, a terminal, a device), and a path naming an
// open descriptor (/dev/stdout, /dev/fd/N, /proc/...), is written
// directly. A symbolic link to a regular file replaces the file it points
// to; the link stays.
#pragma once

#include <cstddef>
#include <cstdint>

struct atomic_file {
    int fd = -1;
    bool direct = false;         // writing the target itself, no rename
    bool owns_fd = true;         // false for a descriptor handed in (standard output)
    char *target = nullptr;      // where the file ends up (a resolved path)
    char *temp = nullptr;        // the temporary file while it is open
    int slot = -1;               // its entry in the signal handler's list
};

// Creates the file for path. Returns 0, or the errno that explains why the
// path cannot be written (the same error opening the target itself would
// give: ENOENT for a missing directory, EACCES for a read-only target).
int atomic_file_open(atomic_file *f, const char *path);

// Wraps an already open descriptor (standard output): written directly,
// never closed or renamed.
void atomic_file_adopt(atomic_file *f, int fd);

// Writes all n bytes at the current position. Returns 0 or the errno.
int atomic_file_write(atomic_file *f, const void *bytes, size_t n);

// Whether the bytes written so far can be rewritten in place (a temporary
// file always; a direct target only when it is a seekable file that we
// wrote from its start and that was not opened for appending).
bool atomic_file_can_rewrite(const atomic_file *f, uint64_t written);

// Writes n bytes at offset 0 and returns to the end. Returns 0 or the errno.
int atomic_file_rewrite_start(atomic_file *f, const void *bytes, size_t n);

// Closes the file and, for a temporary one, renames it over the target.
// Returns 0 or the errno; on failure the temporary file is gone.
int atomic_file_commit(atomic_file *f);

// Closes and removes the temporary file; a direct target is only closed.
void atomic_file_abort(atomic_file *f);

// The write call the file goes through. Tests replace it to make writes fail
// the way a full disk does; it returns the bytes written or -1 with errno.
extern long (*atomic_file_write_call)(int fd, const void *bytes, size_t n);
