// Text normalisation. Each input character is decoded (UTF-8 where a valid
// sequence stands, otherwise the byte alone as Windows-1252 or Latin-1) and
// replaced by its ASCII spelling from the tables below.
#include "engine/normalize.h"

#include <array>

namespace {

// Output of each byte below 0x80; 0 drops the byte. Ctrl-E (Textalker's
// command prefix), carriage return and 0x16 reach Textalker; a tab is a space.
// Line feeds are handled apart.
constexpr std::array<char, 128> ascii_map = [] {
    std::array<char, 128> map{};
    for (int c = 0x20; c < 0x7F; ++c) {
        map[c] = static_cast<char>(c);
    }
    map[0x05] = 0x05;
    map[0x09] = ' ';
    map[0x0D] = 0x0D;
    map[0x16] = 0x16;
    return map;
}();

// U+00A0 to U+00FF, sixteen to a row.
constexpr const char *latin1_map[96] = {
    " ", "!", " cents", " pounds", " currency", " yen", "|", " section",
    "", " copyright", "a", "\"", " not", "", " registered", "",
    " degrees", " plus or minus", " squared", " cubed", "'", " micro", " paragraph", ".",
    "", "1", "o", "\"", " 1/4", " 1/2", " 3/4", "?",
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", " times ", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", " divided by ", "o", "u", "u", "u", "u", "y", "th", "y",
};

// U+0100 to U+017F (Latin Extended-A), sixteen to a row.
constexpr const char *latin_ext_a_map[128] = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "'n", "NG", "ng", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};

// Code points Windows-1252 gives the bytes 0x80 to 0x9F; 0 is unassigned.
constexpr uint16_t windows1252_map[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// ASCII spelling of a code point; "" drops it, null means it has none.
const char *map_code_point(uint32_t cp)
{
    if (cp < 0xA0) {
        return nullptr;
    }
    if (cp < 0x100) {
        return latin1_map[cp - 0xA0];
    }
    if (cp < 0x180) {
        return latin_ext_a_map[cp - 0x100];
    }
    switch (cp) {
    case 0x0192: return "f";
    case 0x02C6: return "";
    case 0x02DC: return "~";
    case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006:
    case 0x2007: case 0x2008: case 0x2009: case 0x200A: return " ";
    case 0x200B: case 0x200C: case 0x200D: return "";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: return "-";
    case 0x2014: case 0x2015: return "--";
    case 0x2018: case 0x2019: case 0x201B: case 0x2032: return "'";
    case 0x201A: return ",";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2020: return " dagger";
    case 0x2021: return " double dagger";
    case 0x2022: case 0x2023: case 0x25AA: case 0x25CF: return "*";
    case 0x2026: return "...";
    case 0x2030: return " per mille";
    case 0x2039: return "<";
    case 0x203A: return ">";
    case 0x2044: return "/";
    case 0x20AC: return " euros";
    case 0x2122: return " trademark";
    case 0x2190: return " left arrow ";
    case 0x2192: case 0x2194: return " to ";
    case 0x2212: return "-";
    case 0x2260: return " not equal to ";
    case 0x2264: return " less than or equal to ";
    case 0x2265: return " greater than or equal to ";
    case 0xFEFF: return "";
    default: return nullptr;
    }
}

constexpr uint8_t line_feed = 0x0A;
constexpr char carriage_return = 0x0D;

// Counts every byte of output and stores those that fit before the NUL.
struct output_sink {
    char *out;
    uint64_t room;
    uint64_t written;
    uint64_t total;
    bool ends_in_carriage_return;
};

inline void put(output_sink &sink, char c)
{
    if (sink.written < sink.room) {
        sink.out[sink.written++] = c;
    }
    ++sink.total;
    sink.ends_in_carriage_return = c == carriage_return;
}

// The line feed at in[i]: its output goes to the sink, and the result is the
// index of the first byte after what it consumed.
uint64_t take_line_feed(const uint8_t *in, uint64_t count, uint64_t i, output_sink &sink)
{
    if (sink.ends_in_carriage_return) {
        return i + 1;
    }
    // The last line feed of a run joined by spaces and tabs only.
    uint64_t last = i;
    for (uint64_t j = i + 1; j < count && (in[j] == line_feed || in[j] == ' ' || in[j] == '\t'); ++j) {
        if (in[j] == line_feed) {
            last = j;
        }
    }
    put(sink, last == i ? ' ' : carriage_return);
    return last + 1;
}

// Length of the UTF-8 sequence that starts at in[0] when it is taken whole,
// with its value in *cp; 0 when the lead byte must stand alone.
uint64_t decode_utf8(const uint8_t *in, uint64_t available, uint32_t *cp)
{
    static constexpr uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
    const uint8_t lead = in[0];
    const uint64_t extra = lead >= 0xF0 ? 3 : (lead >= 0xE0 ? 2 : 1);
    if (available <= extra) {
        return 0;
    }
    uint32_t value = lead & (0x3Fu >> extra);
    for (uint64_t k = 1; k <= extra; ++k) {
        const uint8_t b = in[k];
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (b & 0x3Fu);
    }
    if (value < smallest[extra] || value > 0x10FFFF) {
        return 0;
    }
    *cp = value;
    return extra + 1;
}

} // namespace

uint64_t normalize_text(const uint8_t *in, uint64_t count, char *out, uint64_t size,
                        const char *replacement, bool after_carriage_return)
{
    output_sink sink{out, (out != nullptr && size > 0) ? size - 1 : 0, 0, 0, after_carriage_return};
    const char stand_in = replacement != nullptr ? replacement[0] : ' ';
    if (in == nullptr) {
        count = 0;
    }

    uint64_t i = 0;
    while (i < count) {
        const uint8_t c = in[i];
        if (c == line_feed) {
            i = take_line_feed(in, count, i, sink);
            continue;
        }
        if (c < 0x80) {
            const char mapped = ascii_map[c];
            if (mapped != 0) {
                put(sink, mapped);
            }
            ++i;
            continue;
        }

        // A lead byte whose sequence is not taken keeps its Latin-1 value.
        uint32_t cp = c;
        uint64_t used = 1;
        if (c >= 0xC0 && c <= 0xF7) {
            const uint64_t taken = decode_utf8(in + i, count - i, &cp);
            if (taken != 0) {
                used = taken;
            }
        } else if (c < 0xA0) {
            cp = windows1252_map[c - 0x80];
        }
        i += used;

        const char *text = map_code_point(cp);
        if (text == nullptr) {
            if (stand_in != 0) {
                put(sink, stand_in);
            }
            continue;
        }
        for (; *text != 0; ++text) {
            put(sink, *text);
        }
    }

    if (out != nullptr && size > 0) {
        out[sink.written] = 0;
    }
    return sink.total;
}
