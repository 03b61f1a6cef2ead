// orvalo-say: speak text with the emulated Textalker voice.

#include <cstdio>

#include "cli/say_run.h"

int main(int argc, char **argv) { return run_say(argc, argv, stdout, stderr); }
