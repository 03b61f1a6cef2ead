// orvalo: speak a text through the emulated Textalker machine into a WAV file.

#include <cstdio>

#include "cli/run.h"

int main(int argc, char **argv) { return run_front_end(argc, argv, orvalo_engine_calls, stderr); }
