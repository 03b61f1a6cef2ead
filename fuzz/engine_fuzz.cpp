// The whole engine with our own Textalker images: the input is a little
// program of engine calls (speak random bytes, read, poll marks, change a
// setting, reset), run on a fresh instance. Invariants:
// - nothing crashes or leaks, and our images never overrun or crash;
// - orvalo_read never returns more than asked (and writes no further: the
//   block is allocated to the exact size) and returns 0 only when nothing is
//   pending; orvalo_available falls short only when nothing is pending;
// - marks come out in the order of the text, each one a mark command that
//   stands in the spoken bytes, at sample positions that never go back and
//   never lie beyond the samples read since create or reset;
// - orvalo_failed stays 0;
// - the malformed count only grows (until it is cleared), the overrun count
//   never shrinks;
// - orvalo_reset leaves no text, samples or marks behind.
// The texts of one input are capped at a few hundred bytes in total, so that
// an input stays cheap. Speech starts at the fastest speed and frame rate to
// keep the audio short; the setter calls may slow it down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/instance.h"
#include "engine/orvalo.h"
#include "engine/scheduler.h"
#include "fuzz/fuzz_images.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t text_budget = 320;

// Reads the input as a stream of bytes; past the end every byte is 0.
struct input_reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | byte();
        return v;
    }
};

// The mark numbers of every Ctrl-D mark command that the bytes spoken so far
// could hold, in text order: each 0x04, blanks, a number with at most one
// point that is a whole number up to 1,000,000, then I or i. Every mark the
// engine reports must be the next of these or a later one; the list may hold
// more than the engine reports (doubled 0x04, a reset, a full queue).
std::vector<int32_t> mark_commands(const std::string &text) {
    std::vector<int32_t> marks;
    for (size_t p = 0; p < text.size(); ++p) {
        if (text[p] != 0x04) continue;
        size_t q = p + 1;
        while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
        double v = 0.0;
        uint64_t end = q;
        const bool any = parse_command_number(reinterpret_cast<const uint8_t *>(text.data()), text.size(), &end, &v);
        q = static_cast<size_t>(end);
        if (!any || q >= text.size() || (text[q] != 'I' && text[q] != 'i')) continue;
        if (v < 0.0 || v > 1000000.0 || v != static_cast<double>(static_cast<int32_t>(v))) continue;
        marks.push_back(static_cast<int32_t>(v));
    }
    return marks;
}

struct session {
    orvalo_instance *o;
    std::string spoken;
    size_t mark_cursor = 0;
    uint32_t malformed = 0;
    uint32_t overruns = 0;
    uint64_t samples_read = 0;
    uint64_t last_position = 0;

    void check_counts() {
        const uint32_t m = orvalo_malformed_count(o);
        fuzz_check(m >= malformed);
        malformed = m;
        const uint32_t r = orvalo_overrun_count(o);
        fuzz_check(r >= overruns);
        overruns = r;
        fuzz_check(r == 0);
        fuzz_check(!o->emulation_failed);
        fuzz_check(orvalo_failed(o) == 0);
    }

    void take_marks(bool with_number) {
        int32_t mark = -1;
        uint64_t position = 0;
        while (with_number ? orvalo_next_mark_at(o, &mark, &position) == 1 : orvalo_next_mark(o, nullptr) == 1) {
            if (!with_number) continue;
            fuzz_check(position >= last_position && position <= samples_read);
            last_position = position;
            const std::vector<int32_t> marks = mark_commands(spoken);
            while (mark_cursor < marks.size() && marks[mark_cursor] != mark) ++mark_cursor;
            fuzz_check(mark_cursor < marks.size());
            ++mark_cursor;
        }
    }

    // One read of up to max samples into a block of exactly that size.
    uint64_t read(uint64_t max) {
        auto *block = static_cast<int16_t *>(std::malloc(max * sizeof(int16_t)));
        if (block == nullptr) return 0;
        const uint64_t n = orvalo_read(o, block, max);
        std::free(block);
        fuzz_check(n <= max);
        samples_read += n;
        if (n == 0) fuzz_check(orvalo_pending_text(o) == 0 && orvalo_buffered(o) == 0);
        check_counts();
        take_marks(true);
        return n;
    }

    void drain() {
        while (read(1024) > 0) {
        }
    }
};

double multiplier(input_reader &in) {
    static const double specials[] = {0.0,  0.25, 4.0, 0.2499999, 4.0000001, 1.0, -1.0,
                                      1e300, __builtin_nan(""), __builtin_inf(), 0.75, 2.5};
    const uint8_t pick = in.byte();
    if (pick < 192) return specials[pick % (sizeof specials / sizeof specials[0])];
    return static_cast<double>(in.word() % 5000) / 1000.0;
}

uint32_t setting_value(input_reader &in) {
    const uint8_t pick = in.byte();
    if (pick < 128) return pick % 100;
    if (pick < 160) return pick - 128 + 240;
    static const uint32_t specials[] = {0xFFFFFFFFu, 3999, 4000, 192000, 192001, 11025, 16000, 44100};
    if (pick < 224) return specials[pick % (sizeof specials / sizeof specials[0])];
    return in.word();
}

void change_setting(orvalo_instance *o, input_reader &in) {
    using setter = int (*)(orvalo_instance *, uint32_t);
    static const setter setters[] = {
        orvalo_set_rate,         orvalo_set_frame_rate,  orvalo_set_pitch,       orvalo_set_fp_mode,
        orvalo_set_lw_mode,      orvalo_set_nsa_mode,    orvalo_set_volume,      orvalo_set_word_delay,
        orvalo_set_repeat_filter, orvalo_set_chunk,      orvalo_set_split_at_marks, orvalo_set_raw,
    };
    constexpr unsigned count = sizeof setters / sizeof setters[0];
    const unsigned which = in.byte() % (count + 3);
    if (which < count) {
        setters[which](o, setting_value(in));
    } else if (which == count) {
        orvalo_set_clock(o, multiplier(in));
    } else if (which == count + 1) {
        orvalo_set_speed(o, multiplier(in));
    } else {
        orvalo_set_compressed(o, static_cast<int>(in.word()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char message[256];
    orvalo_instance *o = orvalo_create(our_images().loader.c_str(), our_images().talker.c_str(), message, sizeof message);
    fuzz_check(o != nullptr);
    orvalo_set_speed(o, 4.0);
    orvalo_set_frame_rate(o, 3);

    session s{o, {}};
    input_reader in{data, size};
    size_t budget = text_budget;
    while (!in.done()) {
        switch (in.byte() % 10) {
        case 0:
        case 1:
        case 2: {
            size_t n = in.byte();
            if (n > in.size - in.at) n = in.size - in.at;
            if (n > budget) n = budget;
            budget -= n;
            const std::string text(reinterpret_cast<const char *>(in.data + in.at), n);
            in.at += n;
            const uint64_t before = orvalo_pending_text(o);
            const size_t length = std::strlen(text.c_str());
            fuzz_check(orvalo_speak(o, text.c_str()) == 0);
            // Speaking only queues: nothing is rendered and nothing lost.
            fuzz_check(orvalo_pending_text(o) == before + length);
            s.spoken.append(text.c_str(), length);
            break;
        }
        case 3: {
            const uint8_t b = in.byte();
            s.read(b == 255 ? 65536 : 1 + static_cast<uint64_t>(b) * 8);
            break;
        }
        case 4: {
            const uint64_t minimum = static_cast<uint64_t>(in.byte()) * 100;
            const uint64_t got = orvalo_available(o, minimum);
            fuzz_check(got == orvalo_buffered(o));
            if (got < minimum) fuzz_check(orvalo_pending_text(o) == 0);
            s.check_counts();
            break;
        }
        case 5:
            change_setting(o, in);
            break;
        case 6:
            s.take_marks((in.byte() & 1) != 0);
            break;
        case 7:
            orvalo_reset(o);
            s.samples_read = 0;
            s.last_position = 0;
            fuzz_check(orvalo_pending_text(o) == 0 && orvalo_buffered(o) == 0);
            fuzz_check(orvalo_next_mark(o, nullptr) == 0);
            fuzz_check(orvalo_available(o, 1) == 0);
            break;
        case 8:
            orvalo_clear_malformed_count(o);
            fuzz_check(orvalo_malformed_count(o) == 0);
            s.malformed = 0;
            break;
        default:
            s.drain();
            break;
        }
    }
    s.drain();
    fuzz_check(orvalo_pending_text(o) == 0);

    orvalo_destroy(o);
    fuzz_check(orvalo_read(nullptr, nullptr, 0) == 0 && orvalo_next_mark(nullptr, nullptr) == 0);
    return 0;
}
