// orvalo-say's argument parsing. Values are read strictly: a value that is
// not a number, or lies outside the setting's range, is a usage error that
// names the option, the value and the range.

#include "cli/say_options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "cli/settings.h"

namespace {

// The other options, besides the engine settings.
enum class say_option_id { file, stdin_text, text, output, to_stdout, voice, voices, marks, lines, split_lines, jobs,
                           quiet, help, version };

// One row for an option that is not an engine setting. An alias of 0 means there is no short form;
// takes_value decides whether parse_one looks for a value before it calls apply_say_option.
struct say_option {
    const char *name;
    char alias;
    bool takes_value;
    say_option_id id;
};

// parse_one prefers an engine setting when both tables match, so a name or letter added here must
// not already belong to a setting.
const say_option say_option_table[] = {
    {"--file", 'f', true, say_option_id::file},
    {"--stdin", 0, false, say_option_id::stdin_text},
    {"--text", 't', true, say_option_id::text},
    {"--output", 'w', true, say_option_id::output},
    {"--stdout", 0, false, say_option_id::to_stdout},
    {"--voice", 'v', true, say_option_id::voice},
    {"--voices", 0, false, say_option_id::voices},
    {"--marks", 0, true, say_option_id::marks},
    {"--lines", 'l', false, say_option_id::lines},
    {"--split-lines", 0, false, say_option_id::split_lines},
    {"--jobs", 'j', true, say_option_id::jobs},
    {"--quiet", 'q', false, say_option_id::quiet},
    {"--help", 'h', false, say_option_id::help},
    {"--version", 0, false, say_option_id::version},
};

// A number that is the whole of text, as the row's kind reads it.
bool read_strict(const setting_option &row, const char *text, double *value) {
    // from_chars stops at the first character it cannot use, so the p != end tests below are what
    // refuse trailing text: "1.3x" stops at the x. It also skips no white space and takes no plus
    // sign, so " 5" and "+5" are refused.
    const char *end = text + std::strlen(text);
    if (row.kind == value_kind::real) {
        double v = 0;
        const auto [p, error] = std::from_chars(text, end, v, std::chars_format::general);
        // from_chars also accepts "inf" and "nan" as numbers, hence the separate test for a finite
        // value.
        if (error != std::errc() || p != end || !std::isfinite(v)) return false;
        *value = v;
        return true;
    }
    int64_t v = 0;
    const auto [p, error] = std::from_chars(text, end, v);
    // An integer too large for 64 bits is still a number, so it should get the range message and
    // not the "not a number" one. For this error from_chars leaves v alone but moves p past all
    // the digits, so p == end still tells "99999999999999999999" from the same digits followed by
    // a letter.
    if (error == std::errc::result_out_of_range && p == end) {
        *value = text[0] == '-' ? -1e300 : 1e300;  // reported as out of range
        return true;
    }
    if (error != std::errc() || p != end) return false;
    *value = static_cast<double>(v);
    return true;
}

// Returns 0 once the value is stored, or 2 after printing why not; on failure the field in opt
// keeps its earlier value. The text in shown is the option's long name even when the user typed
// the letter.
int store_setting_strictly(const setting_option &row, const char *shown, const char *value, cli_options *opt,
                           FILE *err) {
    double v = 0;
    if (!read_strict(row, value, &v)) {
        std::fprintf(err, "orvalo-say: %s: '%s' is not a number (%s)\n", shown, value, row.range_text);
        return 2;
    }
    // The range test has to come before the casts below, because converting a double that the
    // target type cannot hold, such as 1e300, is undefined.
    if (!setting_in_range(row, v)) {
        std::fprintf(err, "orvalo-say: %s: %s is out of range (%s)\n", shown, value, row.range_text);
        return 2;
    }
    switch (row.kind) {
    case value_kind::integer: opt->*row.integer_field = static_cast<int64_t>(v); break;
    case value_kind::unsigned32: opt->*row.unsigned_field = static_cast<uint32_t>(v); break;
    case value_kind::real: opt->*row.real_field = v; break;
    case value_kind::none: break;
    }
    return 0;
}

// Value is null for the options that take none. The pointers are kept without copying the text, so
// the argument strings must outlive opt. A repeated option replaces the earlier value, except
// --text, which adds another word. The options that ask for information return their own action,
// which ends parsing.
say_action apply_say_option(say_option_id id, const char *value, say_options *opt, FILE *err) {
    switch (id) {
    case say_option_id::file: opt->text_file = value; break;
    case say_option_id::stdin_text: opt->read_stdin = true; break;
    case say_option_id::text: opt->words.push_back(value); break;
    case say_option_id::output: opt->output_path = value; break;
    case say_option_id::to_stdout: opt->to_stdout = true; break;
    case say_option_id::voice: opt->voice = value; break;
    case say_option_id::voices: return say_action::list_voices;
    case say_option_id::marks: opt->marks_path = value; break;
    case say_option_id::lines: opt->lines = true; break;
    case say_option_id::split_lines: opt->split_lines = true; break;
    case say_option_id::jobs: {
        const char *end = value + std::strlen(value);
        long n = 0;
        const auto [p, error] = std::from_chars(value, end, n);
        // The whole value must be a number from 1 to 64: "0", "65", "4x" and an empty value all
        // get the same message, and jobs is left as it was.
        if (error != std::errc() || p != end || n < 1 || n > 64) {
            std::fprintf(err, "orvalo-say: --jobs: '%s' is not a number of workers (1-64)\n", value);
            return say_action::usage_error;
        }
        opt->jobs = n;
        break;
    }
    case say_option_id::quiet: opt->quiet = true; break;
    case say_option_id::help: return say_action::help;
    case say_option_id::version: return say_action::version;
    }
    return say_action::run;
}

// One option, by its long name or its letter; value is what follows "=" or
// the letter (null when nothing does). *used tells whether the next argument
// was taken as the value.
say_action parse_one(const char *arg, const char *attached, char letter, const char *next, bool *used,
                     say_options *opt, FILE *err) {
    // A letter other than 0 means the short form, and arg is then null; otherwise arg holds the
    // long name without any "=value" part.
    const setting_option *setting = letter != 0 ? find_setting_alias(letter) : find_setting(arg);
    const say_option *other = nullptr;
    for (const say_option &row : say_option_table) {
        // Letter is not 0 when aliases are compared, so rows without a short form cannot match.
        if (letter != 0 ? row.alias == letter : std::strcmp(row.name, arg) == 0) other = &row;
    }
    // Messages use the long name from the table, so -r and --rate produce the same text.
    const char *shown = setting != nullptr ? setting->name : other != nullptr ? other->name : nullptr;
    if (shown == nullptr) {
        if (letter != 0) std::fprintf(err, "orvalo-say: unknown option -%c (see --help)\n", letter);
        else std::fprintf(err, "orvalo-say: unknown option %s (see --help)\n", arg);
        return say_action::usage_error;
    }
    const bool takes_value = setting != nullptr ? setting->kind != value_kind::none : other->takes_value;
    if (!takes_value) {
        // Only the long form can fail here, as in --quiet=1. For a letter, the caller passes
        // attached text only when that letter takes a value.
        if (attached != nullptr && letter == 0) {
            std::fprintf(err, "orvalo-say: %s takes no value\n", shown);
            return say_action::usage_error;
        }
        if (setting != nullptr) {
            // A switch without a flag field works by setting its integer field to 0; this is how
            // --no-chunk is kept.
            if (setting->flag_field != nullptr) opt->settings.*setting->flag_field = true;
            else opt->settings.*setting->integer_field = 0;
            return say_action::run;
        }
        return apply_say_option(other->id, nullptr, opt, err);
    }
    const char *value = attached;
    if (value == nullptr) {
        if (next == nullptr) {
            std::fprintf(err, "orvalo-say: %s needs a value\n", shown);
            return say_action::usage_error;
        }
        // The next argument is taken even when it starts with a dash, so a negative number reaches
        // the range check instead of being read as an option. Setting *used makes the caller skip
        // that argument.
        value = next;
        *used = true;
    }
    if (setting != nullptr)
        return store_setting_strictly(*setting, shown, value, &opt->settings, err) == 0 ? say_action::run
                                                                                       : say_action::usage_error;
    return apply_say_option(other->id, value, opt, err);
}

}  // namespace

// Reads the arguments from left to right into opt, then checks that the choices fit together.
// Returns run when there is something to speak, usage_error after printing one message, or the
// action of an option such as --help. Options and text may be mixed in any order.
say_action parse_say_arguments(int argc, const char *const *argv, say_options *opt, FILE *err) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        // A lone "-" counts as text, not as an option, and after "--" so does every argument,
        // whatever it starts with.
        if (options_ended || arg[0] != '-' || arg[1] == '\0') {
            opt->words.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        bool used = false;
        say_action action;
        if (arg[1] == '-') {
            // --name or --name=value
            const char *equals = std::strchr(arg, '=');
            // Only the name is copied, for the table lookup. The value passed on still points into
            // the argument itself, so the pointer kept in opt stays valid after this string is
            // gone. With "--text=" the value is an empty string, not null, so the next argument is
            // not consumed.
            std::string name = equals != nullptr ? std::string(arg, equals) : std::string(arg);
            action = parse_one(name.c_str(), equals != nullptr ? equals + 1 : nullptr, 0, next, &used, opt, err);
        } else {
            // -x, -xVALUE, or a group of switches such as -lq
            action = say_action::run;
            // Each pass handles one letter. "-lq" sets lines, then quiet; "-r22050" gives 22050 to
            // r and stops; in "-lr 22050" the r comes last and takes the next argument. An action
            // other than run ends the group at once.
            for (const char *p = arg + 1; *p != '\0' && action == say_action::run; ++p) {
                const char *rest = p[1] != '\0' ? p + 1 : nullptr;
                // Whether the letter takes a value has to be known before parse_one is called,
                // because that decides if the remaining characters are its value or further
                // switches.
                const setting_option *setting = find_setting_alias(*p);
                bool value_letter = setting != nullptr && setting->kind != value_kind::none;
                for (const say_option &row : say_option_table) {
                    if (row.alias == *p && row.takes_value) value_letter = true;
                }
                // The next argument is offered only to the last letter of the group, so a letter
                // in the middle cannot consume it.
                action = parse_one(nullptr, value_letter ? rest : nullptr, *p, rest == nullptr ? next : nullptr, &used,
                                   opt, err);
                // The rest of the argument, if there was any, was this letter's value and must not
                // be read as more letters.
                if (value_letter) break;
            }
        }
        // Returning here skips both the later arguments and the combination checks below, so
        // --help works even beside options that conflict.
        if (action != say_action::run) return action;
        if (used) ++i;
    }

    // These checks wait until all arguments are read, because either option of a conflicting pair
    // may come first.
    if (opt->to_stdout && opt->output_path != nullptr) {
        std::fputs("orvalo-say: give -w FILE or --stdout, not both\n", err);
        return say_action::usage_error;
    }
    // Any word counts as a second source of text, whether it came from --text or stood alone. "-f
    // -" is accepted because here it is just a file name.
    if (opt->text_file != nullptr && (opt->read_stdin || !opt->words.empty())) {
        std::fputs("orvalo-say: give the text as arguments, with -f FILE or on standard input, not two of them\n",
                   err);
        return say_action::usage_error;
    }
    if (opt->read_stdin && !opt->words.empty()) {
        std::fputs("orvalo-say: give the text as arguments or on standard input, not both\n", err);
        return say_action::usage_error;
    }
    if (opt->split_lines) {
        // The null test must come first, since valid_split_pattern reads its argument at once. An
        // accepted pattern is also what format_split_pattern relies on.
        if (opt->output_path == nullptr || !valid_split_pattern(opt->output_path)) {
            std::fputs("orvalo-say: --split-lines needs -w PATTERN with one %d or %0Nd (and %% for a %)\n", err);
            return say_action::usage_error;
        }
        if (opt->marks_path != nullptr) {
            std::fputs("orvalo-say: --marks cannot be used with --split-lines\n", err);
            return say_action::usage_error;
        }
    } else if (opt->jobs != 1) {
        // Only the stored number is tested, so "-j 1" passes without --split-lines.
        std::fputs("orvalo-say: -j only applies to --split-lines\n", err);
        return say_action::usage_error;
    }
    return say_action::run;
}

// Accepts a pattern with exactly one %d or %0Nd, besides any number of %% pairs. "line-%04d.wav"
// passes; "line.wav" has no conversion, "%d-%d" has two, and "%4d" fails because a width needs the
// leading 0.
bool valid_split_pattern(const char *pattern) {
    int conversions = 0;
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        if (*p == '0') {
            ++p;
            // The width must start with a digit from 1 to 9, so "%0d" and "%00d" are refused.
            if (*p < '1' || *p > '9') return false;
            while (*p >= '0' && *p <= '9') ++p;
        }
        // This also catches a pattern that ends in "%" or inside a width: p then stands on the
        // terminator, which is not 'd', and the function returns before the loop could step beyond
        // it.
        if (*p != 'd') return false;
        ++conversions;
    }
    return conversions == 1;
}

// Builds the output name for number n. The pattern must have passed valid_split_pattern, since the
// conversion letter is skipped here without being checked. "line-%04d.wav" with n = 7 has width 4
// and one digit, so three zeros go in front: "line-0007.wav".
std::vector<char> format_split_pattern(const char *pattern, unsigned long n) {
    std::vector<char> out;
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            out.push_back('%');
            continue;
        }
        unsigned width = 0;
        if (*p == '0') {
            // Afterwards p stands on the 'd', as it does when there is no width, and the outer
            // loop's ++p steps over it.
            for (++p; *p >= '0' && *p <= '9'; ++p) width = width * 10 + static_cast<unsigned>(*p - '0');
        }
        char digits[32];
        const auto r = std::to_chars(digits, digits + sizeof digits, n);
        const size_t length = static_cast<size_t>(r.ptr - digits);
        // Starting at the digit count adds only the zeros still lacking, and none when the number
        // already fills the width: 12345 with width 4 stays 12345. The limit of 64 keeps a huge
        // width from producing an enormous name.
        for (size_t k = length; k < width && k < 64; ++k) out.push_back('0');
        out.insert(out.end(), digits, r.ptr);
    }
    // The terminator is part of the vector, so its data can be used directly as a C string, and
    // its size is one more than the name's length.
    out.push_back('\0');
    return out;
}

// The fixed text goes through fputs, not fprintf, so the percent signs in the pattern help are
// printed as they stand.
void print_say_help(FILE *out) {
    std::fputs("usage: orvalo-say [OPTIONS] [--] [TEXT...]\n"
               "\n"
               "Speaks TEXT (its words joined with spaces), the file given with -f, or\n"
               "standard input, with the emulated Textalker voice. Without -w or --stdout\n"
               "the speech is played through pw-play, paplay or aplay.\n"
               "\n"
               "Text and output:\n"
               "  -f, --file FILE      read the text from FILE; - is standard input\n"
               "      --stdin          read the text from standard input\n"
               "  -t, --text TEXT      the text to speak (as TEXT arguments are)\n"
               "  -w, --output FILE    write a WAV file (replaced only once complete)\n"
               "      --stdout         write the WAV to standard output as it is made\n"
               "  -l, --lines          every input line is its own utterance, spoken as it\n"
               "                       arrives\n"
               "      --split-lines    one WAV per non-blank line; -w takes a pattern with\n"
               "                       one %d or %0Nd (numbered from 1; %% for a %)\n"
               "  -j, --jobs N         speak --split-lines in N worker processes (1-64)\n"
               "      --marks FILE     write index marks as mark<TAB>sample<TAB>seconds\n"
               "  -v, --voice VOICE    a voice name, or a directory (with a /) holding\n"
               "                       loader.bin and talker.bin or obj.bin\n"
               "      --voices         list the voices found\n"
               "  -q, --quiet          print nothing but errors\n"
               "  -h, --help           this help\n"
               "      --version        program and engine versions\n"
               "\n"
               "Speech settings (the same names and units as orvalo's options; the\n"
               "letters follow espeak-ng's, but the units are orvalo's: -s is a speed\n"
               "multiplier, not words per minute, and -a is Textalker's 0-15 volume;\n"
               "defaults in parentheses):\n",
               out);
    // The settings are listed from the table the parser searches, so a new row appears in the help
    // without any change here.
    for (size_t i = 0; i < setting_option_count; ++i) {
        const setting_option &row = setting_options[i];
        // Four spaces take the place of "-x, " in rows without a letter, which keeps the long
        // names in one column.
        std::string left = row.alias != 0 ? std::string("-") + row.alias + ", " : std::string("    ");
        left += row.name;
        if (row.kind != value_kind::none) left += std::string(" ") + row.value_name;
        // The widths are minimums: a longer left part pushes its own row to the right but is not
        // cut off. A row without a range gets an empty column, because passing null for %s is
        // undefined.
        std::fprintf(out, "  %-21s %-15s %s\n", left.c_str(), row.range_text != nullptr ? row.range_text : "",
                     row.help);
    }
    std::fputs("\n"
               "Values may follow as the next argument or after = (--rate=22050, -r22050).\n"
               "A value outside its range is an error. Line feeds inside a paragraph are\n"
               "word breaks; a blank line ends an utterance.\n"
               "\n"
               "Exit status: 0 success, 1 failure (unreadable text, unwritable output,\n"
               "missing voice or player, engine failure), 2 usage error.\n"
               "\n"
               "Examples:\n"
               "  orvalo-say \"Hello, world.\"\n"
               "  echo \"Some text.\" | orvalo-say -w out.wav\n"
               "  orvalo-say -f story.txt -s 1.3 -r 44100 --stdout | sox -t wav - story.flac\n"
               "  orvalo-say -v ~/textalker \"Your own Textalker images.\"\n"
               "  orvalo-say --split-lines -j 4 -f lines.txt -w 'line-%04d.wav'\n",
               out);
}
