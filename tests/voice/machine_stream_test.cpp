// The voice compiled for the 6502 and run in the machine composes, byte
// for byte, the frame stream that the same C code composes on the host:
// catches faults of the 6502 build (its assembly parts, cc65's integer
// rules) that the host tests cannot see.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/instance.h"
#include "engine/orvalo.h"
#include "tests/talker/images.h"

extern "C" {
#include "talker/voice/voice.h"
}

namespace {

TEST(MachineStream, SixFiveOhTwoComposesWhatTheHostComposes) {
    const char *const lines[] = {
        "Hello, this is a test.",
        "Is it raining again? Yes!",
        "It costs $4.99, or 12 euros at 9:30 on March 3rd, 1990.",
        "Dr. Smith met Henry VIII and the FBI on Main St. near NASA.",
        "The quick brown fox jumps over the lazy dog while 250,000 people watch.",
        // words read by the rules, their edge classes at work: a first or a
        // last syllable, a Y counted as a vowel or not, no vowel at all
        "Shed, combed, dyed, style, yelp, gyms, spry.",
        "Strengths, rhythm, nth, glazes, eyrie, quaintly.",
        // rules for before and after a word's main stress, respelled stems
        "Photographers reconsidered unfortunate misrepresentations, moving companies.",
    };
    char message[256] = "";
    orvalo_instance *o = orvalo_create(talker_test::loader_path.c_str(), talker_test::talker_path.c_str(),
                                       message, sizeof message);
    ASSERT_NE(o, nullptr) << message;
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        ASSERT_EQ(orvalo_speak(o, (std::string(line) + "\r").c_str()), 0);
        int16_t block[4096];
        while (orvalo_read(o, block, 4096) > 0) {
        }
        voice_defaults();
        voice_speak(reinterpret_cast<const unsigned char *>(line), static_cast<unsigned char>(std::strlen(line)));
        ASSERT_GT(voice_stream_length, 9u);
        const uint8_t *machine = o->memory.main_ram + talker_test::stream_buffer;
        EXPECT_EQ(std::vector<uint8_t>(machine, machine + voice_stream_length),
                  std::vector<uint8_t>(voice_stream, voice_stream + voice_stream_length));
    }
    orvalo_destroy(o);
}

}  // namespace
