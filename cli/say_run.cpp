// orvalo-say's run. The output is opened (a temporary file beside the
// target) before any speech is made, so a bad path fails at once; samples
// are written as they are pulled, so memory does not grow with the audio.
// Outside --lines the whole text is queued with one call, as orvalo does, so
// the samples are orvalo's for the same text and settings.

#include "cli/say_run.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/messages.h"
#include "cli/player.h"
#include "cli/run.h"
#include "cli/say_options.h"
#include "cli/settings.h"
#include "cli/text_file.h"
#include "cli/voice.h"
#include "cli/wav_out.h"
#include "engine/orvalo.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace {

constexpr uint64_t pull_block = 1024;

bool is_terminal(FILE *f) { return isatty(fileno(f)) != 0; }

// ---------------------------------------------------------------------------
// Progress on a terminal: percent of the text, elapsed, time left, and how
// many times faster than real time the speech is made.

using steady = std::chrono::steady_clock;

struct progress_line {
    bool enabled = false;
    bool shown = false;
    double after = 1.0;  // seconds the text must take before the line appears
    steady::time_point start;
    double last = 0;
    uint64_t total_text = 0;
};

// How long a text must take before its progress line appears: one second,
// or the seconds ORVALO_SAY_PROGRESS_AFTER gives (a number 0 or more), which
// lets a check see the line on a text of any length.
double progress_after() {
    const char *text = std::getenv("ORVALO_SAY_PROGRESS_AFTER");
    if (text == nullptr || *text == '\0') return 1.0;
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    return *end == '\0' && seconds >= 0 && seconds < 1e9 ? seconds : 1.0;
}

void print_minutes(FILE *err, double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    std::fprintf(err, "%ld:%02ld", s / 60, s % 60);
}

void draw_progress(progress_line *p, double elapsed, uint64_t pending_text, uint64_t samples, uint32_t rate,
                   FILE *err) {
    p->last = elapsed;
    const double done = 1.0 - static_cast<double>(pending_text) / static_cast<double>(p->total_text);
    std::fprintf(err, "\r%3d%% ", static_cast<int>(done * 100.0));
    print_minutes(err, elapsed);
    std::fputs(" elapsed, ", err);
    if (done > 0.01) {
        print_minutes(err, elapsed * (1.0 - done) / done);
        std::fputs(" left, ", err);
    }
    if (elapsed > 0) std::fprintf(err, "%.1fx real time  ", static_cast<double>(samples) / rate / elapsed);
    std::fflush(err);
    p->shown = true;
}

void update_progress(progress_line *p, uint64_t pending_text, uint64_t samples, uint32_t rate, FILE *err) {
    if (!p->enabled || p->total_text == 0) return;
    const double elapsed = std::chrono::duration<double>(steady::now() - p->start).count();
    // Only a text that takes long enough gets a progress line; once shown it
    // is redrawn four times a second.
    if (elapsed < p->after || (p->shown && elapsed - p->last < 0.25)) return;
    draw_progress(p, elapsed, pending_text, samples, rate, err);
}

// A line that was shown ends at 100%.
void end_progress(progress_line *p, uint64_t samples, uint32_t rate, FILE *err) {
    if (!p->shown) return;
    draw_progress(p, std::chrono::duration<double>(steady::now() - p->start).count(), 0, samples, rate, err);
    std::fputs("\n", err);
    p->shown = false;
}

// ---------------------------------------------------------------------------
// The outputs: the WAV (file, standard output or player) and the marks.

struct outputs {
    wav_output wav;
    bool wav_open = false;
    audio_player player;
    atomic_file marks;
    bool marks_open = false;
    const char *wav_name = nullptr;  // for messages
    const char *marks_path = nullptr;
    uint32_t rate = 8000;
};

void abort_outputs(outputs *out) {
    if (out->wav_open) wav_output_abort(&out->wav);
    out->wav_open = false;
    if (out->player.pid >= 0) finish_player(&out->player);
    if (out->marks_open) atomic_file_abort(&out->marks);
    out->marks_open = false;
}

// Opens what the run writes to, before anything is spoken.
int open_outputs(const say_options &opt, outputs *out, FILE *err) {
    if (opt.to_stdout) {
        out->wav_name = "standard output";
        const int error = wav_output_adopt(&out->wav, fileno(stdout), out->rate);
        out->wav_open = true;
        if (error != 0) {
            wav_output_report(err, out->wav_name, error);
            return 1;
        }
    } else if (opt.output_path != nullptr) {
        out->wav_name = opt.output_path;
        const int error = wav_output_open(&out->wav, opt.output_path, out->rate, wav_unknown_count);
        if (error != 0) {
            wav_output_report(err, opt.output_path, error);
            return 1;
        }
        out->wav_open = true;
    } else {
        if (!find_player(&out->player)) {
            std::fprintf(err, "orvalo-say: no audio player found (%s on PATH); use -w FILE to write a WAV file\n",
                         player_names_text);
            return 1;
        }
        const int error = start_player(&out->player);
        if (error != 0) {
            std::fprintf(err, "orvalo-say: cannot start %s: %s\n", out->player.path.c_str(), std::strerror(error));
            return 1;
        }
        out->wav_name = out->player.name;
        out->wav_open = true;
        const int header_error = wav_output_adopt(&out->wav, out->player.fd, out->rate);
        if (header_error != 0) {
            std::fprintf(err, "orvalo-say: %s: %s\n", out->player.name, std::strerror(header_error));
            abort_outputs(out);
            return 1;
        }
    }
    if (opt.marks_path != nullptr) {
        const int error = atomic_file_open(&out->marks, opt.marks_path);
        if (error != 0) {
            wav_output_report(err, opt.marks_path, error);
            abort_outputs(out);
            return 1;
        }
        out->marks_path = opt.marks_path;
        out->marks_open = true;
    }
    return 0;
}

int report_write_error(const outputs &out, int error, FILE *err) {
    if (out.player.pid >= 0) std::fprintf(err, "orvalo-say: %s stopped: %s\n", out.wav_name, std::strerror(error));
    else wav_output_report(err, out.wav_name, error);
    return 1;
}

// Finishes every output; returns the exit status. The marks file is put in
// place only with a complete WAV.
int finish_outputs(outputs *out, FILE *err) {
    int status = 0;
    const int error = wav_output_finish(&out->wav);
    out->wav_open = false;
    if (error != 0) {
        wav_output_abort(&out->wav);
        status = report_write_error(*out, error, err);
    }
    if (out->player.pid >= 0 && !finish_player(&out->player) && status == 0) {
        std::fprintf(err, "orvalo-say: %s failed\n", out->player.name);
        status = 1;
    }
    if (out->marks_open && status != 0) abort_outputs(out);
    if (out->marks_open) {
        out->marks_open = false;
        const int marks_error = atomic_file_commit(&out->marks);
        if (marks_error != 0) {
            wav_output_report(err, out->marks_path, marks_error);
            status = 1;
        }
    }
    return status;
}

// ---------------------------------------------------------------------------
// Speaking.

struct speaker {
    orvalo_instance *engine = nullptr;
    uint32_t rate = 8000;
    uint64_t samples = 0;  // pulled so far
    int marks_error = 0;
};

orvalo_instance *create_engine(const voice_files &voice, const say_options &opt, FILE *err) {
    char message[256] = {};
    orvalo_instance *o = orvalo_create(voice.loader.c_str(), voice.talker.c_str(), message, sizeof message);
    if (o == nullptr) {
        message[sizeof message - 1] = '\0';
        std::fprintf(err, "orvalo-say: cannot start the voice in %s: %s\n", voice.directory.c_str(), message);
        return nullptr;
    }
    // The values were checked against the same ranges the engine keeps, so
    // nothing here is refused.
    apply_settings(orvalo_engine_calls, o, opt.settings, err);
    if (orvalo_get_chunk(o) == 0 && !opt.quiet) print_chunking_off_warning(err);
    return o;
}

// Writes the marks reached so far as mark<TAB>sample<TAB>seconds lines.
void write_marks(speaker *s, outputs *out) {
    int32_t mark = 0;
    uint64_t at = 0;
    while (orvalo_next_mark_at(s->engine, &mark, &at) != 0) {
        if (!out->marks_open || s->marks_error != 0) continue;
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%d\t%s\t%s\n", static_cast<int>(mark), format_count(at).text,
                                    format_seconds(at, s->rate).text);
        s->marks_error = atomic_file_write(&out->marks, line, static_cast<size_t>(n));
    }
}

// Pulls every queued sample into the output. Returns the errno of a failed
// write, or 0.
int pull_all(speaker *s, outputs *out, progress_line *progress, FILE *err) {
    int16_t block[pull_block];
    for (;;) {
        const uint64_t n = orvalo_read(s->engine, block, pull_block);
        if (n == 0) break;
        const int error = wav_output_append(&out->wav, block, n);
        if (error != 0) return error;
        s->samples += n;
        write_marks(s, out);
        update_progress(progress, orvalo_pending_text(s->engine), s->samples, s->rate, err);
    }
    write_marks(s, out);
    return 0;
}

// An allocation failure dropped text or an utterance: the audio is
// incomplete and must not be kept as a success.
bool report_lost_memory(const speaker &s, FILE *err) {
    if ((orvalo_failed(s.engine) & ORVALO_FAILED_MEMORY) == 0) return false;
    std::fputs("orvalo-say: out of memory while speaking: the audio would be incomplete\n", err);
    return true;
}

// After the audio: the trouble warnings, and whether the 6502 stopped on a
// wild jump, which leaves the rest of the text unspoken.
int check_engine(const speaker &s, const say_options &opt, FILE *err) {
    if (!opt.quiet) print_trouble_warnings(err, orvalo_malformed_count(s.engine), orvalo_overrun_count(s.engine));
    if (report_lost_memory(s, err)) return 1;
    if (orvalo_speak(s.engine, "") != 0) {
        std::fputs("orvalo-say: the voice's program crashed; the text was not spoken to its end\n", err);
        return 1;
    }
    return 0;
}

// The whole text in one call; show_progress allows the progress line.
int speak_text(speaker *s, const char *text, outputs *out, const say_options &opt, bool show_progress, FILE *err) {
    if (orvalo_speak(s->engine, text) != 0) {
        if (!report_lost_memory(*s, err)) std::fputs("orvalo-say: the voice could not take the text\n", err);
        return 1;
    }
    progress_line progress;
    progress.enabled = show_progress && !opt.quiet && is_terminal(stderr);
    progress.after = progress_after();
    progress.start = steady::now();
    progress.total_text = orvalo_pending_text(s->engine);
    const int error = pull_all(s, out, &progress, err);
    if (error != 0) {
        if (progress.shown) std::fputs("\n", err);
        return report_write_error(*out, error, err);
    }
    end_progress(&progress, s->samples, s->rate, err);
    return check_engine(*s, opt, err);
}

// Lines from a stream (read as they arrive) or from a text in memory.
struct line_reader {
    FILE *in = nullptr;
    const char *text = nullptr;
    bool failed = false;
    bool too_long = false;  // a line past the text cap (an endless one, such as /dev/zero's)
};

// The next line of any length, without its line end; false at the end of
// the input or on a read failure (failed is then set).
bool next_line(line_reader *r, std::string *line) {
    line->clear();
    if (r->in == nullptr) {
        if (r->text == nullptr || *r->text == '\0') return false;
        const char *end = std::strchr(r->text, '\n');
        line->assign(r->text, end != nullptr ? end : r->text + std::strlen(r->text));
        r->text = end != nullptr ? end + 1 : r->text + std::strlen(r->text);
    } else {
        for (;;) {
            const int c = std::fgetc(r->in);
            if (c == EOF) {
                r->failed = std::ferror(r->in) != 0;
                if (line->empty() || r->failed) return false;
                break;
            }
            if (c == '\n') break;
            if (line->size() >= text_file_max_bytes) {
                r->failed = r->too_long = true;
                return false;
            }
            line->push_back(static_cast<char>(c));
        }
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

bool is_blank(const std::string &line) { return line.find_first_not_of(" \t\r\f\v") == std::string::npos; }

// Every line its own utterance, spoken as it arrives.
int speak_lines(speaker *s, line_reader *lines, const char *in_name, outputs *out, const say_options &opt,
                FILE *err) {
    std::string line;
    progress_line no_progress;
    while (next_line(lines, &line)) {
        if (is_blank(line)) continue;
        line += '\r';
        // The text may hold a NUL; it ends there, as a text file's does.
        if (orvalo_speak(s->engine, line.c_str()) != 0) {
            if (!report_lost_memory(*s, err)) std::fputs("orvalo-say: the voice could not take the text\n", err);
            return 1;
        }
        // The line's speech goes out before the next line is awaited, so a
        // reader at the other end of a FIFO hears it now.
        int error = pull_all(s, out, &no_progress, err);
        if (error == 0) error = wav_output_flush(&out->wav);
        if (error != 0) return report_write_error(*out, error, err);
    }
    if (lines->too_long) {
        std::fprintf(err, "%s: line too long (more than %u MiB)\n", in_name,
                     static_cast<unsigned>(text_file_max_bytes >> 20));
        return 1;
    }
    if (lines->failed) {
        std::fprintf(err, "%s: read failed\n", in_name);
        return 1;
    }
    return check_engine(*s, opt, err);
}

// ---------------------------------------------------------------------------
// --split-lines: one WAV per non-blank line, each spoken by a fresh engine
// instance, so any worker gives the same file for the same line.

int speak_line_to_file(const voice_files &voice, const say_options &opt, const std::string &line,
                       const char *path, FILE *err) {
    outputs out;
    out.rate = opt.settings.rate != 0 ? opt.settings.rate : 8000;
    say_options one = opt;
    one.output_path = path;
    one.to_stdout = false;
    if (open_outputs(one, &out, err) != 0) return 1;
    speaker s;
    s.engine = create_engine(voice, opt, err);
    if (s.engine == nullptr) {
        abort_outputs(&out);
        return 1;
    }
    s.rate = orvalo_get_rate(s.engine);
    const std::string text = line + '\r';
    // Files made line by line (perhaps by several workers) show no progress.
    int status = speak_text(&s, text.c_str(), &out, opt, false, err);
    orvalo_destroy(s.engine);
    if (status != 0) {
        abort_outputs(&out);
        return status;
    }
    return finish_outputs(&out, err);
}

#ifndef _WIN32
// While workers run, a termination signal that reaches the parent (kill,
// or a terminal's hangup) is passed on to them, and the parent ends with
// that signal once they are gone: the workers remove their temporary files
// and no worker goes on writing files after orvalo-say was stopped.
constexpr int max_workers = 64;
volatile sig_atomic_t worker_pids[max_workers];
volatile sig_atomic_t worker_count = 0;
const int forwarded_signals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction saved_forwarded[3];
bool forwarding[3];

extern "C" void stop_workers_and_die(int signal_number) {
    for (sig_atomic_t i = 0; i < worker_count; ++i) kill(static_cast<pid_t>(worker_pids[i]), signal_number);
    for (sig_atomic_t i = 0; i < worker_count; ++i) {
        while (waitpid(static_cast<pid_t>(worker_pids[i]), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The handler reset itself; the signal is delivered again when it
    // returns and ends the process with the signal's own status.
    raise(signal_number);
}

void forward_termination_signals() {
    worker_count = 0;
    for (int i = 0; i < 3; ++i) {
        sigaction(forwarded_signals[i], nullptr, &saved_forwarded[i]);
        // A signal the caller chose to ignore (nohup) stays ignored.
        forwarding[i] = saved_forwarded[i].sa_handler != SIG_IGN;
        if (!forwarding[i]) continue;
        struct sigaction action {};
        action.sa_handler = stop_workers_and_die;
        sigemptyset(&action.sa_mask);
        for (const int other : forwarded_signals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESETHAND;
        sigaction(forwarded_signals[i], &action, nullptr);
    }
}

// Puts back what the signals did before; a worker takes the defaults
// (its output files install their own handlers).
void stop_forwarding(bool restore) {
    for (int i = 0; i < 3; ++i) {
        if (!forwarding[i]) continue;
        if (restore) {
            sigaction(forwarded_signals[i], &saved_forwarded[i], nullptr);
        } else {
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            sigaction(forwarded_signals[i], &action, nullptr);
        }
    }
    worker_count = 0;
}
#endif

int speak_split(const voice_files &voice, const say_options &opt, const char *text, FILE *err) {
    std::vector<std::string> lines;
    line_reader reader;
    reader.text = text;
    for (std::string line; next_line(&reader, &line);) {
        if (!is_blank(line)) lines.push_back(line);
    }
    long jobs = opt.jobs;
#ifdef _WIN32
    if (jobs > 1) {
        if (!opt.quiet) std::fputs("orvalo-say: note: -j is not available on Windows; speaking with one\n", err);
        jobs = 1;
    }
#endif
    if (jobs > static_cast<long>(lines.size())) jobs = lines.size() > 0 ? static_cast<long>(lines.size()) : 1;
    const auto work = [&](long worker) {
        int status = 0;
        for (size_t i = static_cast<size_t>(worker); i < lines.size(); i += static_cast<size_t>(jobs)) {
            const std::vector<char> path = format_split_pattern(opt.output_path, i + 1);
            if (speak_line_to_file(voice, opt, lines[i], path.data(), err) != 0) status = 1;
        }
        return status;
    };
    if (jobs == 1) return work(0);
#ifndef _WIN32
    std::fflush(err);
    const pid_t parent = getpid();
    std::vector<pid_t> workers;
    int status = 0;
    forward_termination_signals();
    // The signals wait while a worker starts: the parent has its pid on the
    // list before it can pass a signal on, and the worker has dropped the
    // parent's handlers before it can receive one.
    sigset_t termination, previous;
    sigemptyset(&termination);
    for (const int signal_number : forwarded_signals) sigaddset(&termination, signal_number);
    for (long w = 0; w < jobs; ++w) {
        sigprocmask(SIG_BLOCK, &termination, &previous);
        const pid_t pid = fork();
        if (pid == 0) {
            stop_forwarding(false);
            sigprocmask(SIG_SETMASK, &previous, nullptr);
#ifdef __linux__
            // A parent killed outright takes its workers with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
#endif
            const int worker_status = work(w);
            std::fflush(err);
            _exit(worker_status);
        }
        if (pid < 0) {
            sigprocmask(SIG_SETMASK, &previous, nullptr);
            std::fprintf(err, "orvalo-say: cannot start a worker: %s\n", std::strerror(errno));
            status = 1;
            break;
        }
        workers.push_back(pid);
        worker_pids[worker_count] = pid;
        worker_count = worker_count + 1;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    for (const pid_t pid : workers) {
        int worker_status = 0;
        while (waitpid(pid, &worker_status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(worker_status) || WEXITSTATUS(worker_status) != 0) status = 1;
    }
    stop_forwarding(true);
    return status;
#else
    return 1;
#endif
}

// ---------------------------------------------------------------------------

std::string joined(const std::vector<const char *> &words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += ' ';
        text += words[i];
    }
    return text;
}

struct text_source {
    FILE *stream = nullptr;      // standard input or the file, for --lines
    const char *name = nullptr;  // for messages
    bool from_words = false;
};

// A standard stream the caller closed (2>&-) is opened on the null device,
// so that no file opened later takes its number: a warning meant for
// standard error would otherwise land inside the WAV.
void open_missing_standard_streams() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
#endif
}

}  // namespace

int run_say(int argc, const char *const *argv, FILE *out_stream, FILE *err) {
    open_missing_standard_streams();
    say_options opt;
    switch (parse_say_arguments(argc, argv, &opt, err)) {
    case say_action::usage_error: return 2;
    case say_action::help: print_say_help(out_stream); return 0;
    case say_action::version:
        // The program is released with the engine it is built on.
        std::fprintf(out_stream, "orvalo-say %s (orvalo engine %s, API %d)\n", ORVALO_VERSION_STRING,
                     ORVALO_VERSION_STRING, orvalo_api_version());
        return 0;
    case say_action::list_voices:
        if (list_voices(out_stream) == 0) {
            std::fputs("orvalo-say: no voices found; looked in:", err);
            for (const std::string &folder : voice_search_path()) std::fprintf(err, " %s", folder.c_str());
            std::fputs("\n", err);
            return 1;
        }
        return 0;
    case say_action::run: break;
    }

#ifdef _WIN32
    // Text and WAV bytes pass the standard streams unchanged.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif

    // Where the text comes from.
    text_source source;
    if (!opt.words.empty()) {
        source.from_words = true;
    } else if (opt.text_file != nullptr && std::strcmp(opt.text_file, "-") != 0) {
        source.name = opt.text_file;
    } else if (opt.text_file != nullptr || opt.read_stdin || !is_terminal(stdin)) {
        source.stream = stdin;
        source.name = "standard input";
    } else {
        std::fputs("orvalo-say: no text: give TEXT, -f FILE, or pipe text in (see --help)\n", err);
        return 2;
    }
    if (opt.to_stdout && is_terminal(stdout)) {
        std::fputs("orvalo-say: standard output is a terminal; redirect it, or use -w FILE\n", err);
        return 2;
    }

    voice_files voice;
    if (!find_voice(opt.voice != nullptr ? opt.voice : default_voice, &voice, err)) return 1;

    if (opt.split_lines) {
        if (source.from_words) return speak_split(voice, opt, joined(opt.words).c_str(), err);
        char *text = source.stream != nullptr ? read_text_stream(source.stream, source.name, err)
                                              : read_text_file(source.name, err);
        if (text == nullptr) return 1;
        const int status = speak_split(voice, opt, text, err);
        std::free(text);
        return status;
    }

    outputs out;
    out.rate = opt.settings.rate != 0 ? opt.settings.rate : 8000;
    if (open_outputs(opt, &out, err) != 0) return 1;

    FILE *lines_file = nullptr;
    char *text = nullptr;
    std::string words;
    if (source.from_words) {
        words = joined(opt.words);
    } else if (opt.lines) {
        lines_file = source.stream != nullptr ? source.stream : std::fopen(source.name, "rb");
        if (lines_file == nullptr) {
            wav_output_report(err, source.name, errno);
            abort_outputs(&out);
            return 1;
        }
    } else {
        text = source.stream != nullptr ? read_text_stream(source.stream, source.name, err)
                                        : read_text_file(source.name, err);
        if (text == nullptr) {
            abort_outputs(&out);
            return 1;
        }
    }

    speaker s;
    s.engine = create_engine(voice, opt, err);
    int status = 1;
    if (s.engine != nullptr) {
        s.rate = orvalo_get_rate(s.engine);
        if (opt.lines) {
            line_reader reader;
            reader.in = lines_file;
            reader.text = words.c_str();
            status = speak_lines(&s, &reader, source.name, &out, opt, err);
        } else {
            status = speak_text(&s, text != nullptr ? text : words.c_str(), &out, opt, true, err);
        }
        if (status == 0 && s.marks_error != 0) {
            wav_output_report(err, out.marks_path, s.marks_error);
            status = 1;
        }
        orvalo_destroy(s.engine);
    }
    if (lines_file != nullptr && lines_file != stdin) std::fclose(lines_file);
    std::free(text);
    if (status != 0) {
        abort_outputs(&out);
        return status;
    }
    return finish_outputs(&out, err);
}
