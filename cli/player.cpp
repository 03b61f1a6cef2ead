// Finding and running an audio player.

#include "cli/player.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Looks for an audio player on PATH, runs it as a child process fed through a pipe, and collects
// its exit status. The calls go in order: find_player fills in name and path, start_player adds fd
// and pid, the caller writes the WAV stream to fd, and finish_player closes it and waits. On
// Windows no player is ever found.
struct player_command {
    const char *name;
    const char *const *argv;
};

// Each reads a WAV stream on standard input.
const char *const pw_play_argv[] = {"pw-play", "-", nullptr};
const char *const paplay_argv[] = {"paplay", nullptr};
const char *const aplay_argv[] = {"aplay", "-q", "-", nullptr};

const player_command players[] = {
    {"pw-play", pw_play_argv},
    {"paplay", paplay_argv},
    {"aplay", aplay_argv},
};

}  // namespace

const char *const player_names_text = "pw-play, paplay or aplay";

bool find_player(audio_player *player) {
#ifdef _WIN32
    (void)player;
    return false;
#else
    const char *path = std::getenv("PATH");
    if (path == nullptr) return false;
    // Player order outranks PATH order: pw-play in the last folder is chosen before aplay in the
    // first.
    for (const player_command &p : players) {
        const char *start = path;
        for (const char *c = path;; ++c) {
            if (*c != ':' && *c != '\0') continue;
            // An empty entry means the current folder, as for the shell.
            std::string candidate = c > start ? std::string(start, c) : std::string(".");
            candidate += '/';
            candidate += p.name;
            if (access(candidate.c_str(), X_OK) == 0) {
                player->name = p.name;
                player->path = candidate;
                return true;
            }
            // The terminator also ends an entry, so the last folder is tested before the loop
            // stops.
            if (*c == '\0') break;
            start = c + 1;
        }
    }
    return false;
#endif
}

int start_player(audio_player *player) {
#ifdef _WIN32
    (void)player;
    return ENOSYS;
#else
    const char *const *argv = nullptr;
    for (const player_command &p : players) {
        if (std::strcmp(p.name, player->name) == 0) argv = p.argv;
    }
    if (argv == nullptr) return EINVAL;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return errno;
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return error;
    }
    if (pid == 0) {
        dup2(pipe_fds[0], 0);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execv(player->path.c_str(), const_cast<char *const *>(argv));
        // Reached only when execv fails. _exit keeps the child from flushing stdio buffers copied
        // from the parent, and 127 makes finish_player return false.
        _exit(127);
    }
    // While the parent held this read end, a write after the player's exit would not fail with
    // EPIPE.
    close(pipe_fds[0]);
    // A player that quits makes writes fail with EPIPE instead of killing us.
    std::signal(SIGPIPE, SIG_IGN);
    player->fd = pipe_fds[1];
    player->pid = pid;
    return 0;
#endif
}

bool finish_player(audio_player *player) {
#ifdef _WIN32
    (void)player;
    return false;
#else
    // Closing must come before the wait: the player sees the end of its input only once the write
    // end is closed.
    if (player->fd >= 0) close(player->fd);
    player->fd = -1;
    if (player->pid < 0) return false;
    int status = 0;
    while (waitpid(static_cast<pid_t>(player->pid), &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    player->pid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}
