// Output files are complete or absent, and text files are read to their end:
// signals, file-size limits, failed writes and concurrent writers against
// the writer and the real program; FIFOs, pipes and /proc files as text.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/text_file.h"
#include "cli/wav.h"
#include "cli/wav_out.h"
#include "cli_support.h"
#include "hostile_support.h"

#ifdef __linux__
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using hostile::loader_image;
using hostile::shell_quoted;
using hostile::talker_image;

// Names in dir other than the runner's captured streams.
std::set<std::string> entries(const fs::path &dir) {
    // A set gives the checks a fixed order to compare, since a directory iterator yields names in
    // no particular one.
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != "stdout.txt" && name != "stderr.txt") names.insert(name);
    }
    return names;
}

// A failing write call for the writer's seam: fails with ENOSPC once more
// than budget bytes have gone out, as a disk that fills up would.
long budget_left = 0;
// A request that does not fit is refused whole, so the writer sees an error here and never a short
// count. The refusal leaves the budget as it was, so a smaller request made afterwards could still
// go through.
long write_within_budget(int fd, const void *bytes, size_t n) {
    if (static_cast<long>(n) > budget_left) {
        errno = ENOSPC;
        return -1;
    }
    // The budget is charged for the size asked for, before the real write runs and whatever that
    // write returns.
    budget_left -= static_cast<long>(n);
#ifdef _WIN32
    return _write(fd, bytes, static_cast<unsigned>(n));
#else
    return static_cast<long>(::write(fd, bytes, n));
#endif
}

TEST(AtomicOutput, FailedWritesLeaveAnExistingTargetUntouched) {
    // Fails on the first write, part way through the samples, and only at the
    // final flush: in each case the old file stays and no temporary is left.
    const std::vector<int16_t> samples(100000, 7);
    // The samples alone take 100000 * 2 = 200000 bytes, so even a budget of 180000 runs out before
    // the file is complete.
    for (const long budget : {0L, 50000L, 180000L}) {
        scratch_dir dir;
        const std::string path = dir.write("out.wav", "old contents");
        // The write hook is a global. It is put back as soon as the writer returns, or every later
        // test in this process would also write against the budget.
        const auto saved = atomic_file_write_call;
        atomic_file_write_call = write_within_budget;
        // Each round sets the budget afresh, because the writes that succeeded in the round before
        // have used up part of it.
        budget_left = budget;
        captured_stream err;
        const bool written = wav_write_file(path.c_str(), samples.data(), samples.size(), 8000, err.file);
        atomic_file_write_call = saved;
        EXPECT_FALSE(written) << budget;
        // The expected text is built from ENOSPC, so the writer has to report the error of the
        // failed write and not an errno left behind by its own cleanup.
        EXPECT_EQ(err.text(), path + ": " + std::strerror(ENOSPC) + "\n");
        EXPECT_EQ(read_bytes(path), "old contents") << budget;
        EXPECT_EQ(entries(dir.path), std::set<std::string>{"out.wav"}) << budget;
    }
}

TEST(AtomicOutput, StreamedFileGetsItsSizesPatchedAtTheEnd) {
    scratch_dir dir;
    const std::string path = dir.file("out.wav");
    std::vector<int16_t> samples(30000);
    // The product is cut to 16 bits, so the values climb and wrap: sample 885 is 32745 and sample
    // 886 is 32782 - 65536 = -32754. Neighbouring blocks therefore differ, and a lost or swapped
    // block would show in the comparison.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 37);
    wav_output w;
    // The count is not given at opening, so the sizes in the header can only be right once
    // wav_output_finish has run.
    ASSERT_EQ(wav_output_open(&w, path.c_str(), 11025, wav_unknown_count), 0);
    // Nothing is at the target until the file is complete.
    EXPECT_FALSE(fs::exists(path));
    // The length is a multiple of 1000, so the thirtieth and last block ends exactly at the end of
    // the vector.
    for (size_t at = 0; at < samples.size(); at += 1000) ASSERT_EQ(wav_output_append(&w, &samples[at], 1000), 0);
    ASSERT_EQ(wav_output_finish(&w), 0);

    // The same bytes as the file written in one piece.
    const std::string whole = dir.file("whole.wav");
    captured_stream err;
    ASSERT_TRUE(wav_write_file(whole.c_str(), samples.data(), samples.size(), 11025, err.file));
    // Comparing whole files covers the header too: the sizes filled in at the end must equal those
    // the one-piece writer knew from the start.
    EXPECT_EQ(read_bytes(path), read_bytes(whole));
    EXPECT_EQ(hostile::wav_samples(path, 11025), 30000);
    EXPECT_EQ(entries(dir.path), (std::set<std::string>{"out.wav", "whole.wav"}));
}

TEST(AtomicOutput, AbortLeavesTheTargetAsItWas) {
    scratch_dir dir;
    const std::string path = dir.write("out.wav", "old contents");
    wav_output w;
    ASSERT_EQ(wav_output_open(&w, path.c_str(), 8000, wav_unknown_count), 0);
    const int16_t block[512] = {};
    ASSERT_EQ(wav_output_append(&w, block, 512), 0);
    EXPECT_EQ(entries(dir.path).size(), 2u);  // the target and the temporary file
    // Abort takes the place of finish here: the 512 samples already appended go away with the
    // temporary file, and the target keeps its old bytes.
    wav_output_abort(&w);
    EXPECT_EQ(read_bytes(path), "old contents");
    EXPECT_EQ(entries(dir.path), std::set<std::string>{"out.wav"});
}

#ifdef __linux__
TEST(AtomicOutput, TerminationSignalsRemoveTheTemporaryFileAndKeepTheirStatus) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        scratch_dir dir;
        const std::string path = dir.write("out.wav", "old contents");
        int ready[2];
        // The pipe tells the parent when the child has a half-written file. Without it the signal
        // could arrive before the temporary file exists, and there would be nothing to clean up.
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit or by the signal, so it never returns into the test
        // framework, runs the destructors of its copied objects or flushes copied stdio buffers.
        if (pid == 0) {
            close(ready[0]);
            wav_output w;
            const int16_t block[4096] = {};
            if (wav_output_open(&w, path.c_str(), 8000, wav_unknown_count) != 0) _exit(3);
            // Twenty blocks of 4096 samples are 163840 bytes, appended before the parent is told
            // to go ahead.
            for (int i = 0; i < 20; ++i) wav_output_append(&w, block, 4096);
            if (write(ready[1], "x", 1) != 1) _exit(4);
            // pause returns after a handled signal, so the loop keeps the child from running on
            // into the rest of the test.
            for (;;) pause();
        }
        // With the parent's copy of the write end closed, a child that exits early makes the read
        // below return 0 and fail the assertion instead of blocking for good.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // The child is part way through its file.
        EXPECT_EQ(entries(dir.path).size(), 2u);
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The child has to die of the signal itself. Catching it, cleaning up and then exiting
        // with an ordinary code would hide the cause from a shell or other parent process.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number << " " << status;
        EXPECT_EQ(read_bytes(path), "old contents");
        EXPECT_EQ(entries(dir.path), std::set<std::string>{"out.wav"}) << signal_number;
    }
}

TEST(AtomicOutput, SymbolicLinkReplacesTheFileItPointsTo) {
    scratch_dir dir;
    const std::string real = dir.write("real.wav", "old contents");
    const std::string link = dir.file("link.wav");
    // The link holds a bare relative name, which counts from the link's own directory. A writer
    // that resolved it against the working directory would miss the real file.
    fs::create_symlink("real.wav", link);
    chmod(real.c_str(), 0640);
    const int16_t samples[3] = {1, 2, 3};
    captured_stream err;
    ASSERT_TRUE(wav_write_file(link.c_str(), samples, 3, 8000, err.file)) << err.text();
    // Renaming a new file over the link's own name would turn the link into a regular file and
    // leave real.wav with its old contents.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(hostile::wav_samples(real, 8000), 3);
    // Replacing a file keeps its permissions.
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(dir.path), (std::set<std::string>{"link.wav", "real.wav"}));
}

// Through the real program.

std::string orvalo_command(const std::vector<std::string> &args) { return hostile::command_line(hostile::binary, args); }

TEST(OrvaloOutput, FileSizeLimitFailsTheWriteAndLeavesNoPartialFile) {
    for (const bool existing : {false, true}) {
        scratch_dir dir;
        const std::string path = dir.file("out.wav");
        if (existing) dir.write("out.wav", "old contents");
        // 20 blocks of 512 bytes; the speech needs about 60.
        const hostile::outcome r = hostile::run_shell(
            dir, "ulimit -f 20; " + orvalo_command({loader_image, talker_image, "Hello there, how are you?", path}));
        // Writing past the limit raises SIGXFSZ, which by default kills the process. An exit
        // status of 1 together with the EFBIG text means the program outlived the signal and saw
        // the write fail.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(path + ": " + std::strerror(EFBIG) + "\n"), std::string::npos) << r.err;
        // The closing line with the sample count belongs to a finished file, so it must not appear
        // after a failed write.
        EXPECT_EQ(r.err.find(" samples, "), std::string::npos) << r.err;
        if (existing) {
            EXPECT_EQ(read_bytes(path), "old contents");
            EXPECT_EQ(entries(dir.path), std::set<std::string>{"out.wav"});
        } else {
            EXPECT_TRUE(entries(dir.path).empty());
        }
    }
}

TEST(OrvaloOutput, EightConcurrentWritersLeaveOneCompleteFile) {
    scratch_dir dir;
    const std::string path = dir.file("out.wav");
    // Texts of one shape, so the runs finish together and their writes
    // overlap, but of different sounds and lengths, so a mix of two files
    // shows. Each one's own file is made first to compare with.
    std::vector<std::vector<std::string>> runs;
    // Starting from "true" lets every command be added with the same " && " in front. One failing
    // reference run then fails the whole chain.
    std::string references = "true", concurrent;
    for (int i = 1; i <= 8; ++i) {
        std::string text = "Writer " + std::to_string(i) + " speaks";
        for (int k = 0; k < 8; ++k) text += ", again and " + std::to_string(i);
        const std::string own = dir.file("ref" + std::to_string(i) + ".wav");
        references += " && " + orvalo_command({"--rate", "48000", loader_image, talker_image, text, own});
        concurrent += orvalo_command({"--rate", "48000", loader_image, talker_image, text, path}) + " & ";
    }
    ASSERT_EQ(hostile::run_shell(dir, references).status, 0);
    std::set<std::string> expected;
    for (int i = 1; i <= 8; ++i) {
        const std::string own = dir.file("ref" + std::to_string(i) + ".wav");
        expected.insert(read_bytes(own));
        // The references are removed once read, so that each round below can expect out.wav to be
        // the only name left.
        fs::remove(own);
    }
    // Eight distinct contents are needed for the check below to mean anything: the set would
    // silently merge two writers that produced the same bytes.
    ASSERT_EQ(expected.size(), 8u);
    for (int round = 0; round < 3; ++round) {
        // A plain wait returns 0 whatever the background jobs returned, so the checks on the file
        // below are what judge the writers.
        ASSERT_EQ(hostile::run_shell(dir, concurrent + "wait").status, 0);
        // Any of the eight may come last and win. The file only has to equal one reference in
        // full, which a mix of two would not.
        EXPECT_EQ(expected.count(read_bytes(path)), 1u) << "round " << round << ": " << fs::file_size(path) << " bytes";
        EXPECT_EQ(entries(dir.path), std::set<std::string>{"out.wav"});
        // Removing the file makes the next round start without a target and keeps an old result
        // from passing as a new one.
        fs::remove(path);
    }
}

TEST(OrvaloOutput, NonRegularTargetsAreWrittenInPlace) {
    scratch_dir dir;
    const std::string reference = dir.file("reference.wav");
    const std::string text = "Hello there.";
    ASSERT_EQ(hostile::run(dir, {loader_image, talker_image, text, reference}).status, 0);
    const std::string got = dir.file("got.wav");
    const std::string fifo = dir.file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so cat starts in the background
    // first, and the closing wait lets it drain before the copy is compared.
    const struct {
        const char *name;
        std::string command;
    } cases[] = {
        {"fifo", "cat " + shell_quoted(fifo) + " >" + shell_quoted(got) + " & " +
                     orvalo_command({loader_image, talker_image, text, fifo}) + "; wait"},
        {"/dev/stdout on a pipe", orvalo_command({loader_image, talker_image, text, "/dev/stdout"}) + " | cat >" +
                                      shell_quoted(got)},
        // The caller's descriptor gets the bytes, not a file renamed over it.
        {"/dev/stdout on a file", orvalo_command({loader_image, talker_image, text, "/dev/stdout"}) + " >" +
                                      shell_quoted(got)},
    };
    for (const auto &c : cases) {
        const hostile::outcome r = hostile::run_shell(dir, c.command);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // A FIFO or pipe cannot be rewound to correct the header, so equal bytes also show that
        // the sizes were right when they were first sent.
        EXPECT_EQ(read_bytes(got), read_bytes(reference)) << c.name;
        // A file renamed over the FIFO would have left a regular file under its name.
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(entries(dir.path), (std::set<std::string>{"got.wav", "out.fifo", "reference.wav"})) << c.name;
        fs::remove(got);
    }
}

TEST(OrvaloTextFile, ReadToTheEndWhateverSizeIsReported) {
    scratch_dir dir;
    const std::string fifo = dir.file("text.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = dir.write("empty.txt", "");
    const std::string text = "Hello there.";
    const std::string proc_file = "/proc/sys/kernel/ostype";
    // The expected text is read from the running system, and procfs reports a size of 0 for such
    // files although reading them gives text.
    const std::string proc_text = read_bytes(proc_file);
    const std::string out = dir.file("out.wav"), reference = dir.file("reference.wav");
    const struct {
        const char *name;
        std::string command;
        std::string spoken;
    } cases[] = {
        {"fifo", "printf '%s' " + shell_quoted(text) + " >" + shell_quoted(fifo) + " & " +
                     orvalo_command({"--file", fifo, loader_image, talker_image, out}) + "; wait",
         text},
        {"pipe", "printf '%s' " + shell_quoted(text) + " | " +
                     orvalo_command({"--file", "/dev/stdin", loader_image, talker_image, out}),
         text},
        {"/proc file", orvalo_command({"--file", proc_file, loader_image, talker_image, out}), proc_text},
        {"empty file", orvalo_command({"--file", empty, loader_image, talker_image, out}), ""},
    };
    // An empty text here would turn the /proc case into a second empty-file case.
    ASSERT_FALSE(proc_text.empty());
    for (const auto &c : cases) {
        const hostile::outcome r = hostile::run_shell(dir, c.command);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        // The reference gets the same text as an argument, so equal audio means that the file
        // reader delivered all of it and nothing more.
        ASSERT_EQ(hostile::run(dir, {loader_image, talker_image, c.spoken, reference}).status, 0);
        EXPECT_EQ(read_bytes(out), read_bytes(reference)) << c.name;
        // The size checks keep two equally silent files from passing: only the empty text may give
        // a bare header.
        if (c.spoken.empty()) EXPECT_EQ(read_bytes(out).size(), wav_header_size);
        else EXPECT_GT(read_bytes(out).size(), 1000u) << c.name;
        fs::remove(out);
        fs::remove(reference);
    }
}

TEST(OrvaloTextFile, EndlessFilesAreRefusedAsTooLarge) {
    scratch_dir dir;
    const std::string out = dir.file("out.wav");
    // /dev/zero yields only NUL bytes. Although spoken text ends at the first NUL, the reader has
    // to go on to the size limit and refuse the file instead of treating it as empty.
    for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
        const hostile::outcome r = hostile::run(dir, {"--file", device, loader_image, talker_image, out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, device + ": text too large (more than 256 MiB)\n");
        EXPECT_FALSE(fs::exists(out));
    }
}
#endif

}  // namespace
