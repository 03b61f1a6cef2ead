// orvalo-say seen from outside: where the text comes from, where the speech
// goes, voices, settings and their errors, lines, split files, marks and
// the progress line, each run through the real program and compared with
// what orvalo makes of the same text and settings.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli_support.h"
#include "engine/orvalo.h"
#include "hostile_support.h"

#ifdef __linux__
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef __linux__
namespace {

namespace fs = std::filesystem;
using hostile::loader_image;
using hostile::shell_quoted;
using hostile::talker_image;

// Used both in shell command strings and directly as the path given to execv, so it has to name
// the program itself with no arguments attached.
const std::string say = ORVALO_SAY_EXE;
// The two literals join into one path at compile time. Passing this folder to -v chooses a voice
// by directory, so tests that use it need no ORVALO_VOICE_PATH.
const std::string talker_dir = ORVALO_SOURCE_DIR "/talker/bin";

// The result is one piece of a shell line: callers put variable settings or a pipe before it and
// redirections after it, then hand the whole string to run_shell.
std::string say_command(const std::vector<std::string> &args) { return hostile::command_line(say, args); }

// A voices folder holding "default" (our images, with a description) for
// ORVALO_VOICE_PATH, and a folder that holds no voice.
struct voice_folder {
    // Held by reference, so the scratch folder must outlive this object. It must also stay the
    // first member, because the initialisers of voices and env run in declaration order and start
    // from it.
    scratch_dir &dir;
    std::string voices = dir.file("voices");
    // Ends in "; " so it can be put straight before any command. The export makes the setting
    // reach orvalo-say even when it is the last program of a pipeline.
    std::string env = "export ORVALO_VOICE_PATH=" + shell_quoted(voices) + "; ";

    explicit voice_folder(scratch_dir &d) : dir(d) {
        fs::create_directories(voices + "/default");
        // Stays without images: the refusal tests ask for it by name and by path, to show that a
        // folder alone does not count as a voice.
        fs::create_directories(voices + "/empty");
        // Links are enough, since the images are only read, and they show that a voice may be made
        // of links.
        fs::create_symlink(loader_image, voices + "/default/loader.bin");
        fs::create_symlink(talker_image, voices + "/default/talker.bin");
        dir.write("voices/default/description", "Our own English voice\n");
    }
};

// What orvalo writes for text and options: the reference WAV bytes.
std::string orvalo_wav(scratch_dir &dir, const std::string &text, std::vector<std::string> options = {}) {
    // The text goes through a file, so a leading dash, control characters or a carriage return
    // reach orvalo unchanged by any command line.
    const std::string text_path = dir.write("reference.txt", text);
    const std::string out = dir.file("reference.wav");
    // Options come first and the three positional paths last: loader, talker, output.
    options.insert(options.end(), {"--file", text_path, loader_image, talker_image, out});
    const hostile::outcome r = hostile::run(dir, options);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a string. After a failure the caller still gets whatever
    // bytes were read.
    EXPECT_EQ(r.status, 0) << r.err;
    std::string bytes = read_bytes(out);
    // Each call in a test uses the same two names. Removing them keeps a later failed run from
    // picking up an earlier result, and leaves the scratch folder as it was.
    fs::remove(out);
    fs::remove(text_path);
    return bytes;
}

// Each row reaches one of four reference texts or settings by another route, and the file must
// match the reference byte for byte. A wrong join of the words, a lost option or an added newline
// would change the speech or its length.
TEST(OrvaloSay, TextFromArgumentsFilesAndPipesSpeaksAsOrvaloDoes) {
    scratch_dir dir;
    voice_folder voices(dir);
    const std::string out = dir.file("out.wav");
    const std::string text_file = dir.write("text.txt", "Hello there, how are you?");
    const std::string dash_file = dir.write("dash.txt", "-5 degrees outside");
    const std::string hello = orvalo_wav(dir, "Hello there, how are you?");
    const std::string dash = orvalo_wav(dir, "-5 degrees outside");
    // The long options here are matched by short ones in the table: -r, -s, -p (with its value
    // attached), -a and -g.
    const std::string fast = orvalo_wav(dir, "Hello there, how are you?",
                                        {"--rate", "22050", "--speed", "1.5", "--pitch", "40", "--volume", "9",
                                         "--word-delay", "3"});
    const std::string chip = orvalo_wav(dir, "Hello there, how are you?",
                                        {"--rate", "16000", "--clock", "1.25", "--frame-rate", "2", "--compressed",
                                         "--chunk", "10", "--repeat-filter", "3", "--raw"});
    // printf '%s' adds no newline, so the piped text is exactly the text of the -f file and can
    // share its reference.
    const std::string text_cmd = "printf '%s' 'Hello there, how are you?' | ";
    const struct {
        const char *name;
        std::string command;
        // A reference to one of the four strings above, which live until the test ends, so the
        // table does not copy whole WAV files.
        const std::string &expected;
    } cases[] = {
        {"words", say_command({"-w", out, "Hello", "there,", "how are", "you?"}), hello},
        {"-t", say_command({"-t", "Hello there, how are you?", "-w", out}), hello},
        {"-f FILE", say_command({"-f", text_file, "-w", out}), hello},
        {"--file=FILE", say_command({"--file=" + text_file, "--output=" + out}), hello},
        {"pipe", text_cmd + say_command({"-w", out}), hello},
        {"-f -", text_cmd + say_command({"-f", "-", "-w", out}), hello},
        {"--stdin", text_cmd + say_command({"--stdin", "-w", out}), hello},
        {"-- before a dash", say_command({"-w", out, "--", "-5", "degrees", "outside"}), dash},
        {"short settings", say_command({"-r", "22050", "-s", "1.5", "-p40", "-a", "9", "-g", "3", "-w", out,
                                        "Hello there, how are you?"}),
         fast},
        {"long settings", say_command({"--rate=16000", "--clock", "1.25", "--frame-rate", "2", "--compressed",
                                       "--chunk", "10", "--repeat-filter", "3", "--raw", "-w", out,
                                       "Hello there, how are you?"}),
         chip},
    };
    for (const auto &c : cases) {
        const hostile::outcome r = hostile::run_shell(dir, voices.env + c.command);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // Writing to a file with good settings must leave standard error silent, not just succeed.
        EXPECT_EQ(r.err, "") << c.name;
        // Guards the comparison below: two empty or header-only files would be equal too.
        EXPECT_GT(read_bytes(out).size(), 10000u) << c.name;
        // Compared inside EXPECT_TRUE so that a mismatch prints the case name and not two binary
        // files.
        EXPECT_TRUE(read_bytes(out) == c.expected) << c.name << ": differs from orvalo's file";
        // The next case writes to the same path; without this, a run that wrote nothing could pass
        // on the file before it.
        fs::remove(out);
    }
}

// A new file gets the lowest free descriptor number. With 2 closed at the start, the WAV itself
// could become descriptor 2, and the warning meant for standard error would land among the
// samples. Equality with the reference shows that this does not happen.
TEST(OrvaloSay, ClosedStandardStreamsNeverReachTheWav) {
    scratch_dir dir;
    const std::string out = dir.file("out.wav");
    // --chunk 0 prints a warning on standard error while the WAV is open.
    const std::string expected = orvalo_wav(dir, "Hello there.", {"--chunk", "0"});
    // The three cases free descriptor 2 alone, 0 and 2, and 1 and 2, so the first file opened
    // would get a different number or leave another standard one free.
    for (const char *closed : {"2>&-", "<&- 2>&-", ">&- 2>&-"}) {
        const hostile::outcome r = hostile::run_shell(
            dir, say_command({"-v", talker_dir, "--chunk", "0", "-w", out, "Hello there."}) + " " + closed);
        EXPECT_EQ(r.status, 0) << closed;
        EXPECT_TRUE(read_bytes(out) == expected) << closed;
        fs::remove(out);
    }
}

// The table fixes the exit statuses: 2 for a command line that makes no sense, 1 for a sensible
// one that cannot be carried out. It also fixes the wording, where a short option is reported
// under its long name: -p without a value is reported as --pitch.
TEST(OrvaloSay, UsageErrorsAndFailures) {
    scratch_dir dir;
    voice_folder voices(dir);
    // A voice whose images are no good: a run that got as far as speaking
    // would say so, which shows that the refusals come first.
    fs::create_directories(dir.file("broken"));
    dir.write("broken/loader.bin", "short");
    dir.write("broken/talker.bin", "short");
    // Since this voice cannot start, a row that uses it and still expects a path error proves that
    // the output path was tried first.
    const std::string broken = dir.file("broken");
    // The parent folders do not exist, so opening it gives ENOENT, whose text the rows build with
    // strerror instead of spelling it out.
    const std::string bad_path = dir.file("no/such/dir/out.wav");
    const std::string out = dir.file("out.wav");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // the whole of standard error, or its start when it ends with "..."
    } cases[] = {
        {{"--rate"}, 2, "orvalo-say: --rate needs a value\n"},
        {{"x", "-p"}, 2, "orvalo-say: --pitch needs a value\n"},
        {{"--rate", "100", "x"}, 2, "orvalo-say: --rate: 100 is out of range (0, 4000-192000)\n"},
        {{"-r", "44k", "x"}, 2, "orvalo-say: --rate: '44k' is not a number (0, 4000-192000)\n"},
        {{"-s", "5", "x"}, 2, "orvalo-say: --speed: 5 is out of range (0.25-4.0)\n"},
        {{"--speed", "nan", "x"}, 2, "orvalo-say: --speed: 'nan' is not a number (0.25-4.0)\n"},
        {{"-p", "64", "x"}, 2, "orvalo-say: --pitch: 64 is out of range (0-63)\n"},
        {{"-a", "-1", "x"}, 2, "orvalo-say: --volume: -1 is out of range (0-15)\n"},
        {{"--word-delay", "99999999999999999999", "x"}, 2,
         "orvalo-say: --word-delay: 99999999999999999999 is out of range (0-15)\n"},
        {{"--frame-rate", "4", "x"}, 2, "orvalo-say: --frame-rate: 4 is out of range (0-3)\n"},
        {{"--chunk", "256", "x"}, 2, "orvalo-say: --chunk: 256 is out of range (0-255)\n"},
        {{"--raw=1", "x"}, 2, "orvalo-say: --raw takes no value\n"},
        {{"-x", "x"}, 2, "orvalo-say: unknown option -x (see --help)\n"},
        {{"--loud", "x"}, 2, "orvalo-say: unknown option --loud (see --help)\n"},
        {{"-w", out, "--stdout", "x"}, 2, "orvalo-say: give -w FILE or --stdout, not both\n"},
        {{"--split-lines", "-w", "out.wav", "x"}, 2,
         "orvalo-say: --split-lines needs -w PATTERN with one %d or %0Nd (and %% for a %)\n"},
        {{"-j", "0", "--split-lines", "-w", "%d.wav", "x"}, 2,
         "orvalo-say: --jobs: '0' is not a number of workers (1-64)\n"},
        {{"-j", "2", "-w", out, "x"}, 2, "orvalo-say: -j only applies to --split-lines\n"},
        {{"-v", "nosuch", "-w", out, "x"}, 1, "orvalo-say: no voice named nosuch; looked in: " + voices.voices + " ..."},
        {{"-v", "empty", "-w", out, "x"}, 1, "orvalo-say: no voice named empty; looked in: " + voices.voices + " ..."},
        {{"-v", dir.file("voices/empty"), "-w", out, "x"}, 1,
         "orvalo-say: " + dir.file("voices/empty") + " holds no voice (loader.bin and talker.bin or obj.bin)\n"},
        {{"-v", broken, "-w", out, "x"}, 1, "orvalo-say: cannot start the voice in " + broken + ": ..."},
        // Bad paths fail before the (broken) voice is started.
        {{"-v", broken, "-w", bad_path, "x"}, 1, bad_path + ": " + std::strerror(ENOENT) + "\n"},
        {{"-v", broken, "--marks", bad_path, "-w", out, "x"}, 1, bad_path + ": " + std::strerror(ENOENT) + "\n"},
        {{"-v", broken, "--split-lines", "-w", dir.file("no/such/%d.wav"), "x"}, 1,
         dir.file("no/such/1.wav") + ": " + std::strerror(ENOENT) + "\n"},
        {{"-f", dir.file("absent.txt"), "-w", out}, 1,
         dir.file("absent.txt") + ": " + std::strerror(ENOENT) + "\n"},
        {{"-f", "/dev/zero", "-w", out}, 1, "/dev/zero: text too large (more than 256 MiB)\n"},
        {{"-l", "-f", "/dev/zero", "-w", out}, 1, "/dev/zero: line too long (more than 256 MiB)\n"},
    };
    // The two /dev/zero rows at the end read a source with no end and no newline. Read as a whole
    // text it must hit the text limit, and with -l it must hit the limit for a single line.
    for (const auto &c : cases) {
        // Input from /dev/null keeps a run from waiting on the terminal or pipe that the test
        // itself was started with.
        const hostile::outcome r = hostile::run_shell(dir, voices.env + say_command(c.args) + " </dev/null");
        const std::string what = hostile::command_line("orvalo-say", c.args);
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        // A trailing "..." marks a prefix: for "cannot start the voice in DIR: ..." the three dots
        // are cut off, and rfind with position 0 returns 0 only when standard error begins with
        // the rest. Other rows must match in full, so an extra line fails them.
        if (c.err.size() > 3 && c.err.compare(c.err.size() - 3, 3, "...") == 0)
            EXPECT_EQ(r.err.rfind(c.err.substr(0, c.err.size() - 3), 0), 0u) << what << "\n" << r.err;
        else
            EXPECT_EQ(r.err, c.err) << what;
        EXPECT_EQ(r.out, "") << what;
        // Most rows name this path with -w, so a refusal that came after the output was put in
        // place would show here.
        EXPECT_FALSE(fs::exists(out)) << what;
    }
    // Nothing was left behind: no output, no temporary file.
    std::set<std::string> names;
    // Lists only the top level of the scratch folder, which is where the outputs named by the rows
    // would appear.
    for (const auto &e : fs::directory_iterator(dir.path)) names.insert(e.path().filename().string());
    // Comparing the whole set catches a leftover under any name, such as a temporary file, without
    // having to know what it is called.
    EXPECT_EQ(names, (std::set<std::string>{"broken", "stderr.txt", "stdout.txt", "voices"}));
}

TEST(OrvaloSay, HelpVersionAndVoices) {
    scratch_dir dir;
    voice_folder voices(dir);
    hostile::outcome r = hostile::run_shell(dir, say_command({"--help"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: orvalo-say [OPTIONS] [--] [TEXT...]\n", 0), 0u);
    // Each string is looked for on its own, so the help may be laid out or ordered differently,
    // but the options, the value ranges and the closing sections must stay in it.
    for (const char *option : {"--rate HZ", "-s, --speed MULT", "-p, --pitch N", "-a, --volume N", "-g, --word-delay N",
                               "-r, --rate", "--clock MULT", "--frame-rate N", "--repeat-filter N", "--chunk N",
                               "--no-chunk", "--compressed", "--raw", "--stdout", "-w, --output FILE", "--marks FILE",
                               "--split-lines", "-j, --jobs N", "-l, --lines", "--voices", "0, 4000-192000", "0.25-4.0",
                               "Exit status:", "Examples:"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(r.err, "");

    r = hostile::run_shell(dir, say_command({"--version"}));
    EXPECT_EQ(r.status, 0);
    // The version text and API number come from the engine's own header and library, so raising
    // the version needs no change here.
    EXPECT_EQ(r.out, std::string("orvalo-say ") + ORVALO_VERSION_STRING + " (orvalo engine " + ORVALO_VERSION_STRING +
                         ", API " + std::to_string(orvalo_api_version()) + ")\n");

    r = hostile::run_shell(dir, voices.env + say_command({"--voices"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the start is compared: the folder from ORVALO_VOICE_PATH must be listed first, and
    // voices from other places may follow. Fields are name, path and description, with tabs
    // between them.
    EXPECT_EQ(r.out.rfind("default\t" + voices.voices + "/default\tOur own English voice\n", 0), 0u) << r.out;

    // Descriptions that never end, or never come, are not read; a long one
    // is cut. The voices themselves still list and speak.
    for (const char *name : {"endless", "fifo", "long"}) {
        fs::create_directories(voices.voices + "/" + name);
        fs::create_symlink(loader_image, voices.voices + "/" + name + "/loader.bin");
        fs::create_symlink(talker_image, voices.voices + "/" + name + "/talker.bin");
    }
    fs::create_symlink("/dev/zero", voices.voices + "/endless/description");
    // Nobody ever opens this FIFO for writing, so a plain blocking open of it for reading would
    // wait for ever.
    ASSERT_EQ(mkfifo((voices.voices + "/fifo/description").c_str(), 0600), 0);
    dir.write("voices/long/description", std::string(1000, 'x') + "\n");
    // If listing did hang on one of these descriptions, timeout would end it after 60 seconds with
    // a status other than 0, and the test would fail instead of hanging.
    r = hostile::run_shell(dir, voices.env + "timeout 60 " + say_command({"--voices"}));
    EXPECT_EQ(r.status, 0) << r.err;
    // The newline directly after the last tab shows that the voice is listed with an empty
    // description instead of being dropped.
    EXPECT_NE(r.out.find("endless\t" + voices.voices + "/endless\t\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fifo\t" + voices.voices + "/fifo\t\n"), std::string::npos) << r.out;
    // Of the 1000 letters exactly 200 are kept: the tab before them and the newline after them
    // rule out a longer or shorter cut.
    EXPECT_NE(r.out.find("long\t" + voices.voices + "/long\t" + std::string(200, 'x') + "\n"), std::string::npos)
        << r.out;
    // Speaking must not wait on the description either, so the same time limit applies here.
    r = hostile::run_shell(dir, voices.env + "timeout 60 " + say_command({"-v", "fifo", "--stdout", "Hello."}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(r.out.size(), 1000u);

    // By name and by directory, the same voice speaks the same.
    const std::string hello = orvalo_wav(dir, "Hello.");
    // A plain name is looked up in the voices folder, while the two paths are used as they are.
    // All three lead to the same images and so to the same bytes.
    for (const std::string &voice : {std::string("default"), talker_dir, voices.voices + "/default"}) {
        const std::string out = dir.file("out.wav");
        r = hostile::run_shell(dir, voices.env + say_command({"-v", voice, "-w", out, "Hello."}));
        EXPECT_EQ(r.status, 0) << voice << ": " << r.err;
        EXPECT_TRUE(read_bytes(out) == hello) << voice;
        fs::remove(out);
    }
    // A Textalker image under its own name, obj.bin, is a voice too.
    fs::create_directories(dir.file("mine"));
    fs::create_symlink(loader_image, dir.file("mine/loader.bin"));
    fs::create_symlink(talker_image, dir.file("mine/obj.bin"));
    r = hostile::run_shell(dir, say_command({"-v", dir.file("mine"), "--stdout", "Hello."}));
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the lengths are compared, because a stream carries other size fields in its header than
    // a file does. The number of bytes is the same.
    EXPECT_EQ(r.out.size(), hello.size());
}

// Checks the streamed WAV twice: first that another program accepts it and finds the right number
// of samples, then byte by byte against the file that orvalo writes.
TEST(OrvaloSay, StandardOutputIsAStreamSoxReads) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    scratch_dir dir;
    const std::string hello = orvalo_wav(dir, "Hello there.", {"--rate", "11025"});
    // The pipeline's status is that of sox, not of orvalo-say. sox prints its statistics on
    // standard error, which is why they are looked for in r.err.
    const hostile::outcome r = hostile::run_shell(
        dir, say_command({"-v", talker_dir, "--stdout", "-r", "11025", "Hello there."}) + " | sox -t wav - -n stat");
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.err.find("Samples read:");
    ASSERT_NE(at, std::string::npos) << r.err;
    // 13 is the length of "Samples read:". The header takes 44 bytes and a sample 2, so a file of
    // 20044 bytes must give 10000 samples.
    EXPECT_EQ(std::atoll(r.err.c_str() + at + 13), static_cast<long long>((hello.size() - 44) / 2)) << r.err;

    // The stream is the file's samples behind open-ended sizes.
    const hostile::outcome raw =
        hostile::run_shell(dir, say_command({"-v", talker_dir, "--stdout", "-r", "11025", "Hello there."}));
    ASSERT_EQ(raw.out.size(), hello.size());
    // Bytes 4 to 7 hold the RIFF size and bytes 40 to 43 the data size. Neither can be known
    // before the speech ends and a pipe cannot be rewound, so both are set to the largest value.
    EXPECT_EQ(raw.out.substr(4, 4), std::string(4, '\xff'));
    EXPECT_EQ(raw.out.substr(40, 4), std::string(4, '\xff'));
    // The 32 bytes between the two sizes hold the format, including the rate, and must be the same
    // as in the file.
    EXPECT_TRUE(raw.out.substr(8, 32) == hello.substr(8, 32));
    EXPECT_TRUE(raw.out.substr(44) == hello.substr(44));
}

// Puts a small script in the place of the audio player, so playing can be tested on a machine
// without sound. The script records its arguments and its input, and both are compared afterwards.
TEST(OrvaloSay, PlaysThroughThePlayerFoundOnPath) {
    scratch_dir dir;
    const std::string bin = dir.file("bin");
    fs::create_directories(bin);
    const std::string played = dir.file("played.wav");
    // A stand-in aplay that keeps what it is sent and shows its arguments.
    dir.write("bin/aplay", "#!/bin/sh\necho \"$@\" >" + shell_quoted(dir.file("args")) + "\nexec /bin/cat >" +
                               shell_quoted(played) + "\n");
    // A newly written file is not executable, and a search of PATH would pass it over.
    fs::permissions(dir.file("bin/aplay"), fs::perms::owner_all);
    // PATH holds only the scratch folder, so a real player on the machine cannot be chosen first.
    // orvalo-say is started by its own path, and the script calls /bin/cat in full because it
    // inherits this PATH.
    hostile::outcome r =
        hostile::run_shell(dir, "PATH=" + shell_quoted(bin) + " " + say_command({"-v", talker_dir, "Hello there."}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file("args")), "-q -\n");
    const hostile::outcome streamed = hostile::run_shell(dir, say_command({"-v", talker_dir, "--stdout", "Hello there."}));
    EXPECT_GT(streamed.out.size(), 1000u);
    // The player must get the very bytes that --stdout gives, open-ended sizes included.
    EXPECT_TRUE(read_bytes(played) == streamed.out);

    // A player that fails is a failure.
    dir.write("bin/aplay", "#!/bin/sh\n/bin/cat >/dev/null\nexit 3\n");
    // The script now reads all its input before it exits with 3, so the failure reported can only
    // come from its exit status and not from a broken pipe.
    r = hostile::run_shell(dir, "PATH=" + shell_quoted(bin) + " " + say_command({"-v", talker_dir, "Hello there."}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvalo-say: aplay failed\n");

    // With no player the message names -w.
    fs::remove(dir.file("bin/aplay"));
    r = hostile::run_shell(dir, "PATH=" + shell_quoted(bin) + " " + say_command({"-v", talker_dir, "Hello there."}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "orvalo-say: no audio player found (pw-play, paplay or aplay on PATH); use -w FILE to write a WAV file\n");
}

TEST(OrvaloSay, SplitLinesGiveTheSameFilesWithAnyNumberOfWorkers) {
    scratch_dir dir;
    // Holds a CRLF ending, an empty line, a line of spaces and a last line with no newline. Four
    // files are expected, so blank lines get no file and use up no number.
    const std::string text = dir.write("lines.txt", "First line.\r\n\nSecond line here.\n  \nThird.\nFourth and last.");
    // Both runs speak the same lines into separate folders. With four workers the lines may finish
    // in any order, yet each must end up under its own number.
    for (const char *jobs : {"1", "4"}) {
        fs::create_directories(dir.file(std::string("j") + jobs));
        const hostile::outcome r = hostile::run_shell(
            dir, say_command({"-v", talker_dir, "--split-lines", "-j", jobs, "-f", text, "-w",
                              dir.file(std::string("j") + jobs + "/%03d-100%%.wav")}));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const char *lines[] = {"First line.", "Second line here.", "Third.", "Fourth and last."};
    for (int i = 1; i <= 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/%03d-100%%.wav", i);
        const std::string one = read_bytes(dir.file(std::string("j1") + name));
        EXPECT_GT(one.size(), 1000u) << name;
        EXPECT_TRUE(one == read_bytes(dir.file(std::string("j4") + name))) << name;
        // Each file is its line spoken alone.
        EXPECT_TRUE(one == orvalo_wav(dir, std::string(lines[i - 1]) + "\r")) << name;
    }
    // The comparison above would not notice a fifth file, such as one for a blank line or a
    // temporary file left by a worker, so the files are counted as well.
    for (const char *folder : {"j1", "j4"}) {
        size_t n = 0;
        for (const auto &e : fs::directory_iterator(dir.file(folder))) n += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(n, 4u) << folder;
    }
}

TEST(OrvaloSay, MarksFileHoldsEachMarksExactSample) {
    scratch_dir dir;
    // The literals are split after \x04 because a hex escape takes in every hex digit that
    // follows: written as one, "\x041" would be a single character and the mark would lose its
    // number.
    const std::string text = "Mark one \x04" "1I here, then mark two \x04" "2I at the end. And \x04" "7I done.";
    const std::string marks = dir.file("marks.tsv"), out = dir.file("out.wav");
    // orvalo reports each mark at the end of the 1024-sample block in which
    // it was reached; the exact place lies within that block.
    const std::string text_file = dir.write("marks.txt", text);
    const hostile::outcome o =
        hostile::run(dir, {"--rate", "11025", "--file", text_file, loader_image, talker_image, dir.file("o.wav")});
    ASSERT_EQ(o.status, 0) << o.err;
    // The block ends that orvalo prints, in the order of the marks, give the upper limit for each
    // sample position checked below.
    std::vector<long long> block_ends;
    // 19 is the length of " reached at sample ", so atoll starts at the number. The ++at steps
    // past the hit just found, or find would return the same one again.
    for (size_t at = 0; (at = o.err.find(" reached at sample ", at)) != std::string::npos; ++at)
        block_ends.push_back(std::atoll(o.err.c_str() + at + 19));
    ASSERT_EQ(block_ends.size(), 3u) << o.err;

    // The second pass speaks the same text with -l. The positions must be the same, as they count
    // from the start of the whole output and not of a line.
    for (const bool lines : {false, true}) {
        std::vector<std::string> args = {"-v", talker_dir, "-r", "11025", "--marks", marks, "-w", out, "-f", text_file};
        if (lines) args.push_back("-l");
        const hostile::outcome r = hostile::run_shell(dir, say_command(args));
        ASSERT_EQ(r.status, 0) << r.err;
        if (!lines) {
            EXPECT_TRUE(read_bytes(out) == read_bytes(dir.file("o.wav")));
        }
        const std::string got = read_bytes(marks);
        const int numbers[] = {1, 2, 7};
        size_t at = 0;
        for (int i = 0; i < 3; ++i) {
            const size_t end = got.find('\n', at);
            ASSERT_NE(end, std::string::npos) << got;
            const std::string line = got.substr(at, end - at);
            at = end + 1;
            int mark = 0;
            long long sample = 0;
            char seconds[32] = {};
            // %31s leaves room for the closing zero in the 32-byte buffer.
            ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%lld\t%31s", &mark, &sample, seconds), 3) << line;
            EXPECT_EQ(mark, numbers[i]);
            EXPECT_LE(sample, block_ends[i]) << line;
            // Together with the check above, this leaves the 1024 samples of one block: for a
            // block that ends at 2048, the mark must lie between 1025 and 2048.
            EXPECT_GT(sample, block_ends[i] - 1024) << line;
            char expected[32];
            // Seconds are the sample divided by the rate given with -r, with three decimals:
            // sample 5000 at 11025 gives 0.454.
            std::snprintf(expected, sizeof expected, "%.3f", static_cast<double>(sample) / 11025);
            // sscanf ignores whatever follows the third field, so the line is built again from its
            // values and compared as a whole.
            EXPECT_EQ(line, std::to_string(mark) + "\t" + std::to_string(sample) + "\t" + expected);
        }
        // After three lines the position must be at the end of the file: no header, no fourth
        // mark, no text after the last newline.
        EXPECT_EQ(at, got.size()) << got;
        fs::remove(marks);
        fs::remove(out);
    }
}

// Looks for the voice where an installed program would have it, in share beside the folder of the
// executable. A build tree without that layout skips the test.
TEST(OrvaloSay, DefaultVoiceIsFoundBesideTheExecutable) {
    const fs::path bundled = fs::path(say).parent_path() / ".." / "share" / "orvalo" / "voices" / "default";
    if (!fs::exists(bundled / "loader.bin")) GTEST_SKIP() << "no bundled voice laid out at " << bundled;
    scratch_dir dir;
    const std::string out = dir.file("out.wav");
    // The variable is unset so that a voice from the caller's environment cannot be found in place
    // of the bundled one.
    const hostile::outcome r = hostile::run_shell(dir, "unset ORVALO_VOICE_PATH; " + say_command({"-w", out, "Hello."}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_bytes(out) == orvalo_wav(dir, "Hello."));
}

// Runs orvalo-say with a pipe on its standard input and one on its standard
// output, so a test can feed lines one at a time.
struct piped_say {
    // Stays -1 when a pipe or the fork fails, so a test must check that it is above 0 before using
    // the rest.
    pid_t pid = -1;
    int in = -1, out = -1;

    // Makes both pipes before the fork, so that parent and child each have all four ends. Each
    // side then closes the ends that belong to the other.
    explicit piped_say(const std::vector<std::string> &args) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            // If the child kept this writing end of its own input, it would never see that input
            // end, even after the test had closed its side.
            close(to_child[1]);
            close(from_child[0]);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(say.c_str()));
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(say.c_str(), argv.data());
            // Reached only when execv fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test program.
            _exit(127);
        }
        close(to_child[0]);
        // Once the parent has dropped this end, only the child holds it, so the end of the child
        // shows up as the end of its output.
        close(from_child[1]);
        in = to_child[1];
        out = from_child[0];
    }

    // Reads until at least n bytes came or timeout_ms passed without any.
    std::string read_at_least(size_t n, int timeout_ms) {
        std::string got;
        char block[4096];
        while (got.size() < n) {
            pollfd p{out, POLLIN, 0};
            // The time limit starts again with each wait, so it limits the silence between two
            // pieces and not the whole read.
            if (poll(&p, 1, timeout_ms) <= 0) break;
            const ssize_t k = read(out, block, sizeof block);
            // 0 means that the program has closed its output. What came before is still returned,
            // and the caller sees the shortfall in the size.
            if (k <= 0) break;
            got.append(block, static_cast<size_t>(k));
        }
        return got;
    }

    // Closes the input first, since a program still reading lines would otherwise never end and
    // waitpid would block. Expected output should be read before this call, as nothing is read
    // here. Returns the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS.
    int finish() {
        if (in >= 0) close(in);
        int status = 0;
        waitpid(pid, &status, 0);
        if (out >= 0) close(out);
        return status;
    }
};

// Reads from a FIFO opened without blocking until at least n bytes came or
// timeout_ms passed: no writer yet, and no data yet, both mean waiting.
std::string read_fifo(int fd, size_t n, int timeout_ms) {
    std::string got;
    char block[4096];
    // Only idle time counts against the limit: a read that brings data goes round again at once
    // without adding to it.
    for (int waited = 0; got.size() < n && waited < timeout_ms;) {
        const ssize_t k = read(fd, block, sizeof block);
        if (k > 0) {
            got.append(block, static_cast<size_t>(k));
            continue;
        }
        // Reached when read gives 0 because no writer has the FIFO open, or -1 because one has but
        // sent nothing yet. Neither means the end here, so it tries again after 10 ms.
        usleep(10000);
        waited += 10;
    }
    return got;
}

TEST(OrvaloSay, LinesAreSpokenAsTheyArrive) {
    scratch_dir dir;
    // The references end each line with a carriage return, which is how orvalo-say closes a line
    // that it speaks on its own.
    const std::string first = orvalo_wav(dir, "Hello there.\r");
    const std::string both = orvalo_wav(dir, "Hello there.\rHow are you?\r");
    // To a stream, and to a FIFO named with -w (written in place), each
    // line's speech comes while the input is still open.
    const std::string fifo = dir.file("speech.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool to_fifo : {false, true}) {
        // Opened before the program starts. Without O_NONBLOCK this open would wait for a writer
        // that does not exist yet. With the reader in place, the program's own open for writing
        // does not have to wait either.
        const int reader = to_fifo ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        if (to_fifo) {
            ASSERT_GE(reader, 0);
        }
        piped_say run(to_fifo ? std::vector<std::string>{"-v", talker_dir, "-l", "-w", fifo}
                              : std::vector<std::string>{"-v", talker_dir, "-l", "--stdout"});
        ASSERT_GT(run.pid, 0);
        const auto read_speech = [&](size_t n) { return to_fifo ? read_fifo(reader, n, 30000) : run.read_at_least(n, 30000); };
        ASSERT_EQ(write(run.in, "Hello there.\n", 13), 13);
        // Asks for the header and the whole first line while run.in is still open. A program that
        // waited for the end of its input would send less within 30 seconds and fail the size
        // check.
        std::string got = read_speech(first.size());
        EXPECT_EQ(got.size(), first.size()) << (to_fifo ? "FIFO" : "stream");
        // The first 44 bytes are left out because a stream's header has other sizes than the
        // reference file.
        EXPECT_TRUE(got.substr(44) == first.substr(44));
        // Begins with an empty line, which must add neither speech nor a pause: the result is
        // compared with the reference of just the two lines.
        ASSERT_EQ(write(run.in, "\nHow are you?\n", 14), 14);
        close(run.in);
        // Tells finish that the descriptor is already closed, so it does not close the same number
        // a second time.
        run.in = -1;
        got += read_speech(both.size() - got.size());
        const int status = run.finish();
        if (reader >= 0) close(reader);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(got.size(), both.size());
        EXPECT_TRUE(got.substr(44) == both.substr(44));
    }
}

TEST(OrvaloSay, TerminationMidWriteLeavesNoPartialFile) {
    // A text long enough to be still speaking when the signal comes, and two
    // such lines for two --split-lines workers.
    std::string long_line;
    // 150 sentences of 41 characters make 6150 for one line, far more speech than can be finished
    // before the signal is sent.
    for (int i = 0; i < 150; ++i) long_line += "This sentence is spoken again and again. ";
    const struct {
        const char *name;
        bool existing;    // out.wav is there before the run
        bool split;       // --split-lines -j 2 into %d.wav
        int signal_number;
    } cases[] = {
        {"new file", false, false, SIGTERM},
        {"existing file", true, false, SIGTERM},
        // Stopping orvalo-say stops its workers: once it has ended there is
        // no temporary file, and no file is finished after it was stopped.
        {"two workers, SIGTERM", false, true, SIGTERM},
        {"two workers, SIGINT", false, true, SIGINT},
    };
    for (const auto &c : cases) {
        scratch_dir dir;
        const std::string out = dir.file("out.wav");
        if (c.existing) dir.write("out.wav", "old contents");
        const std::string text_file = dir.write("long.txt", long_line + "\n" + long_line + "\n");
        // The first entry becomes argv[0], as the whole list is handed to execv.
        std::vector<std::string> args = {say, "-v", talker_dir, "-r", "44100", "-f", text_file, "-w"};
        if (c.split) args.insert(args.end(), {dir.file("%d.wav"), "--split-lines", "-j", "2"});
        else args.push_back(out);
        // Started directly and not through a shell, so that the signal goes to orvalo-say itself
        // and waitpid reports how that very process ended.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            std::vector<char *> argv;
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(say.c_str(), argv.data());
            _exit(127);
        }
        // Wait until each writer's temporary file is there and holds speech.
        const int writers = c.split ? 2 : 1;
        int writing = 0;
        // Tries up to 2000 times with 10 ms between, about 20 seconds in all, and stops as soon as
        // enough writers are seen.
        for (int tries = 0; tries < 2000 && writing < writers; ++tries) {
            // Each pass counts afresh, or one growing file seen twice would pass for two writers.
            writing = 0;
            for (const auto &e : fs::directory_iterator(dir.path)) {
                const std::string name = e.path().filename().string();
                std::error_code ec;
                // More than 100000 bytes is well past a header, so the signal comes while samples
                // are being written and not during the start.
                if (name.rfind(".orvalo-", 0) == 0 && fs::file_size(e.path(), ec) > 100000) ++writing;
            }
            if (writing < writers) usleep(10000);
        }
        EXPECT_EQ(writing, writers) << c.name;
        kill(pid, c.signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The process must have died of the signal itself. An ordinary exit, even with a failure
        // status, does not pass, because a calling shell could not tell that it had been
        // interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << c.name << ": " << status;
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.path)) names.insert(e.path().filename().string());
        if (c.existing) {
            // The old file is untouched because the speech goes to a temporary file beside it
            // until it is complete.
            EXPECT_EQ(read_bytes(out), "old contents");
            EXPECT_EQ(names, (std::set<std::string>{"long.txt", "out.wav"}));
        } else {
            // Only the input text may remain: no output, no temporary file and, with two workers,
            // no numbered file either.
            EXPECT_EQ(names, std::set<std::string>{"long.txt"}) << c.name;
        }
    }
}

TEST(OrvaloSay, ProgressLineOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (bsdutils) is not installed";
    scratch_dir dir;
    const std::string text_file = dir.write("text.txt", "Hello there, how are you? I am fine, thank you.\n");
    const std::string lines_file = dir.write("lines.txt", "Hello there.\nHow are you?\n");
    const std::string out = dir.file("out.wav");
    const std::string reference = orvalo_wav(dir, "Hello there, how are you? I am fine, thank you.\n");
    // ORVALO_SAY_PROGRESS_AFTER moves the one-second threshold, so the line
    // is seen (or not) whatever the speed of the machine.
    const auto after = [](const char *seconds) { return std::string("ORVALO_SAY_PROGRESS_AFTER=") + seconds + " "; };
    // script gives the program a pseudo-terminal for its streams.
    const auto on_terminal = [&](const std::string &command) {
        // With -e, script returns the command's own status, so r.status is that of orvalo-say.
        // Both its output streams go to the pseudo-terminal, so the progress line turns up in
        // r.out and not in r.err. The typescript itself goes to /dev/null.
        return hostile::run_shell(dir, "script -qec " + shell_quoted(command) + " /dev/null");
    };
    const std::vector<std::string> to_file = {"-v", talker_dir, "-f", text_file, "-w", out};

    // A threshold of 0 makes the line appear at once, even for a text that is done in far less
    // than a second.
    hostile::outcome r = on_terminal(after("0") + say_command(to_file));
    EXPECT_EQ(r.status, 0) << r.out;
    // The last part starts with a carriage return: the line is redrawn in place and must reach
    // 100% before the run ends.
    for (const char *part : {"% ", " elapsed, ", " left, ", "x real time", "\r100% "})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
    // Showing progress must not change the speech.
    EXPECT_TRUE(read_bytes(out) == reference);
    fs::remove(out);

    // Not on a terminal, not before the threshold, not with -q, and not for
    // texts spoken line by line.
    const struct {
        const char *name;
        bool terminal;
        std::string command;
    } quiet_cases[] = {
        {"piped", false, after("0") + say_command(to_file)},
        {"under the threshold", true, after("3600") + say_command(to_file)},
        {"-q", true, after("0") + say_command({"-q", "-v", talker_dir, "-f", text_file, "-w", out})},
        {"-l", true, after("0") + say_command({"-l", "-v", talker_dir, "-f", lines_file, "-w", out})},
        {"--split-lines", true,
         after("0") + say_command({"--split-lines", "-j", "2", "-v", talker_dir, "-f", lines_file, "-w",
                                   dir.file("%d.wav")})},
    };
    for (const auto &c : quiet_cases) {
        r = c.terminal ? on_terminal(c.command) : hostile::run_shell(dir, c.command);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.out << r.err;
        // "elapsed" is in each progress line, so its absence from the output shows that none was
        // drawn.
        EXPECT_EQ(r.out.find("elapsed"), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.err, "") << c.name;
        // The --split-lines row writes numbered files and leaves out.wav alone, so either name
        // shows that the run really spoke.
        EXPECT_TRUE(fs::exists(out) || fs::exists(dir.file("1.wav"))) << c.name;
        fs::remove(out);
    }
}

TEST(OrvaloSay, RefusesATerminalForTextOrStandardOutput) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (bsdutils) is not installed";
    scratch_dir dir;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-v", talker_dir, "--stdout", "Hello."},
         "orvalo-say: standard output is a terminal; redirect it, or use -w FILE"},
        {{"-v", talker_dir, "-w", dir.file("out.wav")}, "orvalo-say: no text: give TEXT, -f FILE, or pipe text in (see --help)"},
    };
    for (const auto &c : cases) {
        // script also gives the program a terminal as standard input, so the row without text
        // meets a keyboard and not a pipe. The echo prints the status that script passes on, as
        // the shell's own status is that of echo.
        const hostile::outcome r = hostile::run_shell(
            dir, "script -qec " + shell_quoted(say_command(c.args)) + " /dev/null; echo status $?");
        // Searched for instead of compared in full, since a terminal turns newlines into CR LF and
        // the status line follows in the same output.
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("status 2"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir.file("out.wav")));
    }
}

}  // namespace
#endif
