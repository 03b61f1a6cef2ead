// Voices: a directory holding loader.bin and talker.bin (or obj.bin, the
// name Textalker's own image has), and optionally a one-line description.
// A name is looked up in each directory of $ORVALO_VOICE_PATH (separated by
// colons, semicolons on Windows), then in share/orvalo/voices beside the
// executable's bin folder. A value with a slash is a directory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

constexpr const char *default_voice = "default";

struct voice_files {
    std::string directory;
    std::string loader;
    std::string talker;
    std::string description;
};

// The folders searched for named voices, in order.
std::vector<std::string> voice_search_path();

// Finds the voice; on failure prints why on err and returns false.
bool find_voice(const char *name_or_directory, voice_files *voice, FILE *err);

// Lists every voice found: name, directory and description, one a line.
// Returns how many were listed.
int list_voices(FILE *out);

// The folder the running executable lies in, or "" when it cannot be told.
std::string executable_directory();
