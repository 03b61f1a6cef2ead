// The utterance scheduler. Queued text is collected up to the next Ctrl-D
// driver command into the utterance buffer (normalised unless raw), and
// rendered one line, or one chunk of a long line, per call. Commands act
// between utterances, so the text before a command speaks at the old
// settings.
#include "engine/scheduler.h"

#include <cstdlib>
#include <cstring>

#include "engine/alloc.h"
#include "engine/chunk.h"
#include "engine/normalize.h"
#include "engine/queues.h"
#include "engine/render.h"

namespace {

constexpr uint8_t command_byte = 0x04;
constexpr uint8_t carriage_return = 0x0D;
constexpr double max_command_integer = 1000000.0;

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }
bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

bool is_command_integer(double v) {
    return v >= 0.0 && v <= max_command_integer && v == static_cast<double>(static_cast<int32_t>(v));
}

// A command that takes an integer: the bare letter restores its default,
// a number must be a whole value the setter accepts.
bool set_integer(orvalo_instance *o, int (*setter)(orvalo_instance *, uint32_t), bool has_number, double value,
                 uint32_t bare_default) {
    if (!has_number) return setter(o, bare_default) == 0;
    return is_command_integer(value) && setter(o, static_cast<uint32_t>(value)) == 0;
}

bool command_at(const orvalo_instance *o, uint64_t pos) {
    return o->text[pos] == command_byte && (pos + 1 >= o->text_len || o->text[pos + 1] != command_byte);
}

uint64_t skip_blanks(const orvalo_instance *o, uint64_t pos) {
    while (pos < o->text_len && is_blank(o->text[pos])) ++pos;
    return pos;
}

// Renders one line or chunk from the utterance buffer; false when the buffer
// is used up.
bool render_next_piece(orvalo_instance *o) {
    const uint8_t *u = o->utterance;
    while (o->utterance_pos < o->utterance_len) {
        if (u[o->utterance_pos] == carriage_return) {
            ++o->utterance_pos;
            continue;
        }
        const uint64_t line = o->utterance_pos;
        // A long line is rendered a chunk per call; its end is found once.
        uint64_t end = o->line_end;
        if (end <= line || end > o->utterance_len) {
            const void *cr = std::memchr(u + line, carriage_return, static_cast<size_t>(o->utterance_len - line));
            end = cr ? static_cast<uint64_t>(static_cast<const uint8_t *>(cr) - u) : o->utterance_len;
            o->line_end = end;
        }
        const uint64_t length = end - line;
        const uint64_t after_line = end < o->utterance_len ? end + 1 : end;

        uint64_t piece = line;
        uint64_t piece_length = length;
        uint64_t next = after_line;
        if (o->chunk != 0 && o->chunk < length) {
            segment seg{};
            if (chunk_line(u + line, length, o->chunk, &seg, 1) == 0) {
                o->utterance_pos = after_line;
                continue;
            }
            piece = line + seg.start;
            piece_length = seg.length;
            next = piece + piece_length;
        }
        drop_read_samples(o);
        const uint64_t before = o->sample_count;
        render_utterance(o, u + piece, piece_length);
        o->utterance_pos = next;
        place_marks(o, piece, piece + piece_length, before, o->sample_count);
        return true;
    }
    return false;
}

// Grows a byte buffer to exactly needed bytes when it is smaller.
bool reserve_exact(allocation_site site, uint8_t **buffer, uint64_t *cap, uint64_t needed) {
    if (*cap >= needed) return true;
    if (needed > SIZE_MAX) return false;
    void *grown = engine_realloc(site, *buffer, static_cast<size_t>(needed));
    if (!grown) return false;
    *buffer = static_cast<uint8_t *>(grown);
    *cap = needed;
    return true;
}

// Moves one run of text (up to the next command) into the utterance buffer.
// False when memory ran out; the run then stays in the text queue.
bool collect_run(orvalo_instance *o) {
    const uint64_t unread = o->text_len - o->text_pos;
    if (!reserve_exact(allocation_site::scratch, &o->scratch, &o->scratch_cap, unread + 1)) return false;
    uint64_t pos = o->text_pos;
    uint64_t run = 0;
    while (pos < o->text_len) {
        if (o->text[pos] == command_byte) {
            if (pos + 1 < o->text_len && o->text[pos + 1] == command_byte) {
                o->scratch[run++] = command_byte;
                pos += 2;
                continue;
            }
            break;
        }
        o->scratch[run++] = o->text[pos++];
    }
    const bool after_cr = o->last_added_cr != 0;
    const uint64_t added = o->raw ? run : normalize_text(o->scratch, run, nullptr, 0, nullptr, after_cr);
    if (!reserve_exact(allocation_site::utterance, &o->utterance, &o->utterance_cap, o->utterance_len + added + 1)) return false;
    if (o->raw) {
        std::memcpy(o->utterance + o->utterance_len, o->scratch, static_cast<size_t>(run));
    } else {
        normalize_text(o->scratch, run, reinterpret_cast<char *>(o->utterance + o->utterance_len), added + 1,
                       nullptr, after_cr);
    }
    o->utterance_len += added;
    if (added > 0) o->last_added_cr = o->utterance[o->utterance_len - 1] == carriage_return;
    o->utterance[o->utterance_len] = 0;
    o->text_pos = pos;
    return true;
}

// Acts on the command whose 0x04 stands at the read position and moves the
// read position past what the command consumed.
void run_command(orvalo_instance *o) {
    uint64_t pos = skip_blanks(o, o->text_pos + 1);
    double value = 0.0;
    const bool has_number = parse_command_number(o->text, o->text_len, &pos, &value) != 0;
    if (pos >= o->text_len || !is_letter(o->text[pos])) {
        o->text_pos = pos;
        ++o->malformed_count;
        return;
    }
    const uint8_t letter = upper(o->text[pos]);
    o->text_pos = pos + 1;

    bool ok = false;
    switch (letter) {
    case 'B': ok = set_integer(o, orvalo_set_chunk, has_number, value, 80); break;
    case 'C': ok = orvalo_set_clock(o, has_number ? value : 1.0) == 0; break;
    case 'F': ok = set_integer(o, orvalo_set_frame_rate, has_number, value, 0); break;
    case 'I':
        ok = has_number && is_command_integer(value) &&
             push_mark(o, static_cast<int32_t>(value), o->sample_count);
        break;
    case 'R': ok = set_integer(o, orvalo_set_raw, has_number, value, 0); break;
    case 'S': ok = orvalo_set_speed(o, has_number ? value : 1.0) == 0; break;
    default: break;
    }
    if (!ok) ++o->malformed_count;
}

// With split_at_marks off, a well-formed index mark is recorded in front of
// the next prepared byte without ending the utterance. True when the command
// at the read position was such a mark (and has been consumed).
bool take_inline_mark(orvalo_instance *o) {
    uint64_t pos = skip_blanks(o, o->text_pos + 1);
    double value = 0.0;
    if (!parse_command_number(o->text, o->text_len, &pos, &value)) return false;
    if (pos >= o->text_len || upper(o->text[pos]) != 'I' || !is_command_integer(value)) return false;
    o->text_pos = pos + 1;
    if (!add_pending_mark(o, static_cast<int32_t>(value))) ++o->malformed_count;
    return true;
}

}  // namespace

int parse_command_number(const uint8_t *text, uint64_t end, uint64_t *pos, double *value) {
    uint64_t at = *pos;
    double v = 0.0;
    double scale = 0.1;
    bool point = false;
    bool any = false;
    while (at < end) {
        const uint8_t c = text[at];
        if (c >= '0' && c <= '9') {
            if (point) {
                v += (c - '0') * scale;
                scale *= 0.1;
            } else {
                v = v * 10.0 + (c - '0');
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        any = true;
        ++at;
    }
    *pos = at;
    if (!any) return 0;
    *value = v;
    return 1;
}

int schedule_utterance(orvalo_instance *o) {
    for (;;) {
        if (render_next_piece(o)) return 1;

        flush_pending_marks(o);
        o->utterance_len = 0;
        o->utterance_pos = 0;
        o->line_end = 0;

        bool render_now = false;
        while (!render_now && o->text_pos < o->text_len) {
            if (!command_at(o, o->text_pos)) {
                if (!collect_run(o)) {
                    ++o->allocation_failures;
                    break;
                }
                continue;
            }
            if (!o->split_at_marks && take_inline_mark(o)) continue;
            if (o->utterance_len > 0) {
                render_now = true;
                continue;
            }
            run_command(o);
        }
        if (o->utterance_len > 0) continue;
        if (o->pending_next < o->pending_count) flush_pending_marks(o);
        return 0;
    }
}
