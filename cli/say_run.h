// orvalo-say's run: text from arguments, a file or standard input; speech
// streamed into a WAV file, standard output or an audio player.
#pragma once

#include <cstdio>

// The whole program: returns the exit status (0 success, 1 failure, 2 usage
// error). Messages go to err, help and listings to out.
int run_say(int argc, const char *const *argv, FILE *out, FILE *err);
