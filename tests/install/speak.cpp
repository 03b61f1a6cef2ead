// A C++ program using the installed library: speaks a text with a voice
// folder and writes a WAV file, then reads the file back and checks its
// header against the samples it pulled.
//
//     speak_cxx VOICE_DIR RATE TEXT OUT.wav
#include <orvalo/orvalo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The whole WAV is built in memory and written in one call, once the engine has been drained and
// released. put appends integers low byte first and get32 reads them back, so header and samples
// share one byte order on any host. The byte count computed after the last read feeds both size
// fields and the later comparison with the file.
static_assert(ORVALO_VERSION_MAJOR == 1, "built against an orvalo header of another major version");

namespace {

// Lets unique_ptr release the instance through the library's own call, also on the early returns
// in main.
struct destroy {
    void operator()(orvalo_instance *o) const { orvalo_destroy(o); }
};
using instance = std::unique_ptr<orvalo_instance, destroy>;

// Appends the low bytes of v, lowest first: 0x1234 with bytes = 2 adds 34 then 12.
void put(std::vector<unsigned char> &out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Starts at the highest byte and shifts it up as lower ones join. The caller must make sure that
// at + 3 is inside the vector.
std::uint32_t get32(const std::vector<unsigned char> &in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | in[at + static_cast<std::size_t>(i)];
    return v;
}

int fail(const std::string &what) {
    std::cerr << "speak_cxx: " << what << '\n';
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) return fail("usage: speak_cxx VOICE_DIR RATE TEXT OUT.wav");
    const std::string voice = argv[1];
    char msg[256];
    instance o(orvalo_create((voice + "/loader.bin").c_str(), (voice + "/talker.bin").c_str(), msg, sizeof msg));
    if (!o) return fail(msg);
    if (orvalo_set_rate(o.get(), static_cast<std::uint32_t>(std::stoul(argv[2]))) != 0) return fail("rate refused");
    const std::uint32_t rate = orvalo_get_rate(o.get());
    if (orvalo_speak(o.get(), argv[3]) != 0) return fail("orvalo_speak failed");

    std::vector<std::int16_t> samples;
    std::int16_t block[1024];
    while (std::uint64_t n = orvalo_read(o.get(), block, 1024)) samples.insert(samples.end(), block, block + n);
    if (orvalo_failed(o.get()) != 0) return fail("the engine lost output");
    // The samples are already copied out and the failure flag has been read, so nothing below
    // needs the instance.
    o.reset();

    const auto bytes = static_cast<std::uint32_t>(2 * samples.size());
    std::vector<unsigned char> wav;
    // The first letter of each tag selects the fields after it; WAVE matches none and is followed
    // directly by the format chunk. The parts add up to 12 + 24 + 8 = 44 header bytes.
    for (const char *tag : {"RIFF", "WAVE", "fmt ", "data"}) {
        wav.insert(wav.end(), tag, tag + 4);
        if (tag[0] == 'R') put(wav, 36 + bytes, 4);
        if (tag[0] == 'f') {
            put(wav, 16, 4);
            put(wav, 1, 2);
            put(wav, 1, 2);
            put(wav, rate, 4);
            put(wav, 2 * rate, 4);
            put(wav, 2, 2);
            put(wav, 16, 2);
        }
        if (tag[0] == 'd') put(wav, bytes, 4);
    }
    for (std::int16_t s : samples) put(wav, static_cast<std::uint16_t>(s), 2);
    {
        std::ofstream out(argv[4], std::ios::binary);
        out.write(reinterpret_cast<const char *>(wav.data()), static_cast<std::streamsize>(wav.size()));
        // Flushing brings a pending write error out while it can still be reported; the end of
        // this block then closes the file before it is reopened.
        if (!out.flush()) return fail("cannot write the output file");
    }

    // Read back: a PCM mono 16-bit header whose sizes match the samples.
    std::ifstream in(argv[4], std::ios::binary);
    const std::vector<unsigned char> r{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The size test comes first because the later operands index up to byte 43.
    if (r.size() < 44 || std::memcmp(r.data(), "RIFF", 4) != 0 || std::memcmp(r.data() + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(r.data() + 36, "data", 4) != 0 || get32(r, 16) != 16 || r[20] != 1 || r[22] != 1 ||
        r[34] != 16 || get32(r, 24) != rate)
        return fail("bad WAV header");
    if (get32(r, 40) != bytes || get32(r, 4) != 36 + bytes || r.size() != 44 + std::size_t{bytes})
        return fail("WAV sizes do not match the samples");
    // At 8000 Hz this demands at least 2000 samples, so a well-formed but nearly empty file still
    // fails.
    if (samples.size() < rate / 4) return fail("less than a quarter second of speech");
    std::cout << samples.size() << " samples at " << rate << " Hz, library " << ORVALO_VERSION_MAJOR << '.'
              << ORVALO_VERSION_MINOR << '.' << ORVALO_VERSION_PATCH << '\n';
    return 0;
}
