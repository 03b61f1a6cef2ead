// One utterance to samples: bring Textalker's settings up to date, feed the
// bytes and a carriage return, let the chip finish, trim the silence in
// front of the speech and convert to the output rate.
#include "engine/render.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/feed.h"
#include "engine/resample.h"

namespace {

// The sample count found on entry is the fixed point of a rendering: feeding and waiting add
// samples behind it, trimming and conversion rework only what follows it, and a failed allocation
// cuts the store back to it. Settings travel both ways, since changed ones go out as Ctrl-E
// sequences ahead of the text and sequences inside the text are read back into the record.
// Trimming has to precede conversion, because it relies on talk flags that conversion overwrites
// and counts its margin in samples at the chip's rate.
constexpr uint32_t wait_cycles = 127;
constexpr uint32_t wait_limit = 4000000;
constexpr int loud_threshold = 150;
// At 8000 samples a second, 40 samples are 5 ms of lead-in, so a soft onset below the threshold is
// not cut off.
constexpr uint64_t kept_before_speech = 40;

void send_sequence(orvalo_instance *o, unsigned value, char letter) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\x05%u%c", value, letter);
    feed_string(o, buf);
}

void send_prologue(orvalo_instance *o) {
    send_sequence(o, o->pitch, o->fp_mode ? 'F' : 'P');
    send_sequence(o, o->volume, 'V');
    send_sequence(o, o->word_delay, 'D');
    send_sequence(o, o->repeat_filter, 'R');
    // The literals are split because C and E are hexadecimal digits: unsplit, "\x05C" would be the
    // single byte 0x5C.
    feed_string(o, o->compressed ? "\x05" "C" : "\x05" "E");
    o->settings_dirty = 0;
}

uint32_t capped(uint32_t value, uint32_t cap) { return value > cap ? cap : value; }

// Keeps the engine's copy of Textalker's settings in step with the Ctrl-E
// sequences the utterance carries itself.
void track_sequences(orvalo_instance *o, const uint8_t *bytes, uint64_t count) {
    if (count < 2) return;
    uint64_t k = 0;
    while (k + 1 < count) {
        if (bytes[k] != 0x05) {
            ++k;
            continue;
        }
        uint64_t at = k + 1;
        uint32_t value = 0;
        bool digits = false;
        while (at < count && bytes[at] >= '0' && bytes[at] <= '9') {
            // Digits stop counting once the value passes 9999, so it stays at or below 99999 and
            // cannot overflow. 123456 is held as 12345, which the caps below reduce just the same.
            if (value <= 9999) value = value * 10 + static_cast<uint32_t>(bytes[at] - '0');
            digits = true;
            ++at;
        }
        if (at >= count) return;
        uint8_t letter = bytes[at];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<uint8_t>(letter - 'a' + 'A');
        switch (letter) {
        case 'A': o->nsa_mode = 2; break;
        case 'C': o->compressed = 1; break;
        case 'D': if (digits) o->word_delay = capped(value, 15); break;
        case 'E': o->compressed = 0; break;
        case 'F':
            // A letter without digits changes the mode and keeps the pitch; 70F stores pitch 63.
            if (digits) o->pitch = capped(value, 63);
            o->fp_mode = 1;
            break;
        case 'L': o->lw_mode = 1; break;
        case 'N': o->nsa_mode = 0; break;
        case 'P':
            if (digits) o->pitch = capped(value, 63);
            o->fp_mode = 0;
            break;
        case 'R': if (digits) o->repeat_filter = capped(value, 99); break;
        case 'S': o->nsa_mode = 1; break;
        case 'V': if (digits) o->volume = capped(value, 15); break;
        case 'W': o->lw_mode = 0; break;
        default: break;
        }
        k = at + 1;
    }
}

void feed_single(orvalo_instance *o, uint8_t c) {
    feed_string(o, "\x05L\x05" "A");
    feed_char(o, c);
    const char nsa = o->nsa_mode == 2 ? 'A' : (o->nsa_mode != 0 ? 'S' : 'N');
    // The states to return to come from the record, not from the machine, so track_sequences must
    // have kept them in step. With nsa_mode 1 and lw_mode 0 this sends S, then W.
    const char restore[5] = {0x05, nsa, 0x05, o->lw_mode ? 'L' : 'W', 0};
    feed_string(o, restore);
}

void wait_for_chip(orvalo_instance *o) {
    uint32_t calls = 0;
    while (calls < wait_limit && tms5220_talk_status(&o->chip)) {
        advance_cycles(o, wait_cycles);
        ++calls;
    }
    if (calls == wait_limit) ++o->overrun_count;
}

// Widening to int first lets -32768 become 32768, which int16_t cannot hold.
int magnitude(int16_t s) { return s < 0 ? -static_cast<int>(s) : s; }

void trim_leading_silence(orvalo_instance *o, uint64_t start) {
    uint64_t j = start;
    while (j < o->sample_count && !(magnitude(o->samples[j]) > loud_threshold && o->talk_flags[j])) ++j;
    // An utterance with no loud talking sample is kept whole. With start 1000, the first loud
    // sample at 1300 and a count of 5000, samples from 1260 on move down to 1000 and the count
    // becomes 4740.
    if (j == o->sample_count || j - start <= kept_before_speech) return;
    const uint64_t from = j - kept_before_speech;
    const uint64_t moved = o->sample_count - from;
    std::memmove(o->samples + start, o->samples + from, static_cast<size_t>(moved) * sizeof(int16_t));
    std::memmove(o->talk_flags + start, o->talk_flags + from, static_cast<size_t>(moved));
    o->sample_count = start + moved;
}

void convert_rate(orvalo_instance *o, uint64_t start) {
    const uint32_t source_rate = static_cast<uint32_t>(8000.0 * o->clock + 0.5);
    if (source_rate == o->rate || o->sample_count <= start) return;
    uint64_t converted = 0;
    const double phase_before = o->resample_phase;
    int16_t *block = resample_linear(o->samples + start, o->sample_count - start, source_rate, o->rate,
                                     &o->resample_phase, &converted);
    if (block && start + converted >= start && sample_store_reserve(o, start + converted)) {
        std::memcpy(o->samples + start, block, static_cast<size_t>(converted) * sizeof(int16_t));
        // The old flags no longer line up with the converted samples, so each new one is marked as
        // talking.
        std::memset(o->talk_flags + start, 1, static_cast<size_t>(converted));
        o->sample_count = start + converted;
    } else {
        // Samples at the source rate would play at the wrong speed and pitch
        // under the output rate, so the utterance is dropped whole and
        // nothing of it is owed.
        o->resample_phase = phase_before;
        o->sample_count = start;
        ++o->allocation_failures;
    }
    std::free(block);
}

}  // namespace

void render_utterance(orvalo_instance *o, const uint8_t *bytes, uint64_t count) {
    // The prologue goes first so that sequences in the text override it, in Textalker and in the
    // record alike.
    if (o->settings_dirty) send_prologue(o);
    track_sequences(o, bytes, count);
    const uint64_t start = o->sample_count;
    const uint64_t failures_before = o->allocation_failures;
    if (count == 1) {
        feed_single(o, bytes[0]);
    } else {
        for (uint64_t i = 0; i < count; ++i) feed_char(o, bytes[i]);
    }
    feed_char(o, 0x0D);
    wait_for_chip(o);
    // A sample the store had no room for leaves a gap: none of the utterance
    // is kept.
    if (o->allocation_failures != failures_before) o->sample_count = start;
    if (o->sample_count <= start) return;
    trim_leading_silence(o, start);
    convert_rate(o, start);
}
