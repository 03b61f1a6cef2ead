// Playing speech through the first audio player found on PATH: pw-play,
// paplay or aplay. The player is started with a fixed argument list (never
// through a shell) and reads the WAV stream on its standard input.
#pragma once

#include <string>

struct audio_player {
    const char *name = nullptr;  // "aplay"
    std::string path;            // where PATH had it
    int fd = -1;                 // the pipe to its standard input
    long pid = -1;
};

// Finds the first player on PATH. Returns false when there is none.
bool find_player(audio_player *player);

// Starts the player found. Returns 0 or the errno of the failure.
int start_player(audio_player *player);

// Closes the pipe and waits for the player. Returns true when it ended
// well; false when it failed or was killed.
bool finish_player(audio_player *player);

// The players looked for, for messages: "pw-play, paplay or aplay".
extern const char *const player_names_text;
