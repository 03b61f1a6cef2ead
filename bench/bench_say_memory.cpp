// orvalo-say's peak memory does not follow the length of the speech: four
// copies of the GPL-3 at 44,100 Hz (about 25 minutes of audio, 700 MB of
// samples if they were kept) against one copy, each run in a child process
// whose peak resident size wait4 reports. The figure is the ratio of the two
// peaks from one run; it should stay within 1.25.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#ifdef __linux__
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
// Peak resident size in MB of orvalo-say speaking text_path, or -1.
double peak_megabytes(const std::string &text_path)
{
    const std::string voice = ORVALO_SOURCE_DIR "/talker/bin";
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execl(ORVALO_SAY_EXE, "orvalo-say", "-q", "-v", voice.c_str(), "-r", "44100", "-f", text_path.c_str(),
              "-w", "/dev/null", static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_SayPeakMemoryFourCopiesOverOne(benchmark::State &state)
{
    std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
    const std::string gpl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (gpl.empty()) {
        state.SkipWithError("/usr/share/common-licenses/GPL-3 is missing");
        return;
    }
    char one[] = "/tmp/orvalo-bench-one-XXXXXX";
    char four[] = "/tmp/orvalo-bench-four-XXXXXX";
    const int one_fd = mkstemp(one);
    const int four_fd = mkstemp(four);
    if (one_fd < 0 || four_fd < 0) {
        state.SkipWithError("cannot make the text files");
        return;
    }
    close(one_fd);
    close(four_fd);
    std::ofstream(one, std::ios::binary) << gpl;
    std::ofstream(four, std::ios::binary) << gpl << gpl << gpl << gpl;

    double peak_one = 0;
    double peak_four = 0;
    for (auto _ : state) {
        peak_one = peak_megabytes(one);
        peak_four = peak_megabytes(four);
    }
    std::remove(one);
    std::remove(four);
    if (peak_one <= 0 || peak_four <= 0) {
        state.SkipWithError("orvalo-say failed");
        return;
    }
    state.counters["peak_one_MB"] = peak_one;
    state.counters["peak_four_MB"] = peak_four;
    state.counters["four_over_one"] = peak_four / peak_one;
}
BENCHMARK(BM_SayPeakMemoryFourCopiesOverOne)->Iterations(1)->Unit(benchmark::kSecond);
#endif

} // namespace
