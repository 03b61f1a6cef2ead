// The committed talker images: what the boot looks for in them, and that
// they are what the sources assemble to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "engine/boot.h"
#include "tests/talker/images.h"

namespace fs = std::filesystem;
using namespace talker_test;

namespace {

const uint8_t trampoline_head[] = {0x48, 0xAD, 0x8B, 0xC0, 0x4C};  // PHA; LDA $C08B; JMP

TEST(TalkerImages, LoaderNamesTheTalkerPageAndItsVersion) {
    const std::vector<uint8_t> loader = read_file(loader_path);
    ASSERT_GE(loader.size(), 16u) << loader_path;
    EXPECT_LE(loader.size(), 8192u) << "only the first 8192 bytes are loaded";
    EXPECT_EQ(find_entry_page(loader.data(), static_cast<uint32_t>(loader.size())), talker_base);
    char version[16];
    read_version_text(loader.data(), static_cast<uint32_t>(loader.size()), version);
    EXPECT_STREQ(version, "0.1-orvalo");
    // The loader must not reach the install hook it plants, nor be covered
    // by the talker image.
    EXPECT_LE(loader_base + loader.size(), 0xBA69u);
}

TEST(TalkerImages, TalkerImageStartsWithItsHooksAndCarriesTheLoader) {
    const std::vector<uint8_t> image = read_file(talker_path);
    const std::vector<uint8_t> loader = read_file(loader_path);
    ASSERT_GE(image.size(), 4096u) << talker_path;
    // The image stops below the stream buffer, and since the boot loads it
    // over the loader image and then runs what lies at $9300, it carries
    // the loader's own bytes there.
    EXPECT_LE(talker_base + image.size(), stream_buffer);
    ASSERT_GE(talker_base + image.size(), loader_base + loader.size());
    EXPECT_TRUE(std::equal(loader.begin(), loader.end(), image.begin() + (loader_base - talker_base)));
    ASSERT_TRUE(std::equal(std::begin(trampoline_head), std::end(trampoline_head), image.begin()));
    // Both jumps at the start (output routine, install routine) land inside
    // the image.
    for (size_t at : {size_t{4}, size_t{7}}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(image[at], 0x4C);
        const unsigned target = image[at + 1] | image[at + 2] << 8;
        EXPECT_GE(target, talker_base);
        EXPECT_LT(target, talker_base + image.size());
    }
}

// Runs the words as one shell command, its output kept in log; true when
// it succeeds.
bool run(std::initializer_list<std::string> words, const fs::path &log) {
    std::string command;
    for (const std::string &word : words) {
        command += word;
        command += ' ';
    }
    command += "> \"";
    command += log.string();
    command += "\" 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string quoted(const fs::path &p) {
    std::string q(1, '"');
    q += p.string();
    q += '"';
    return q;
}

// A scratch folder removed with everything in it when the test ends, also
// when an assertion ends it early.
struct scratch_folder {
    fs::path path = fs::temp_directory_path() / ("orvalo-talker-" + std::to_string(std::random_device{}()));
    scratch_folder() { fs::create_directories(path); }
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;
    ~scratch_folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(TalkerImages, RebuildingFromSourceGivesTheCommittedBytes) {
    const scratch_folder scratch;
    const fs::path &tmp = scratch.path;
    const fs::path log = tmp / "log.txt";
    if (!run({"cc65", "--version"}, log) || !run({"ca65", "--version"}, log) || !run({"ld65", "--version"}, log)) {
        GTEST_SKIP() << "cc65/ca65/ld65 are not installed";
    }
    const fs::path talker = fs::path(source_dir) / "talker";
    const fs::path out = tmp / "images";
    ASSERT_TRUE(run({"bash", quoted(talker / "build.sh"), quoted(out)}, log))
        << "talker/build.sh fails; see " << log.string();

    EXPECT_TRUE(read_file((out / "loader.bin").string()) == read_file(loader_path))
        << "talker/bin/loader.bin is stale: copy the built image over it";
    EXPECT_TRUE(read_file((out / "talker.bin").string()) == read_file(talker_path))
        << "talker/bin/talker.bin is stale: copy the built image over it";
}

}  // namespace
