/*
 * Boots the engine from small loader and speech images and checks the state that creation leaves
 * behind, or the message it gives on refusal. Most tests go through create(), which writes both
 * images to temporary files and passes their paths to orvalo_create; the trampoline and version
 * scanners are also called directly on byte arrays. The 6502 core is shared by the whole process
 * and allows one instance at a time, so a test must destroy its instance before the next creation
 * can succeed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cpu6502/cpu.h"
#include "engine/boot.h"
#include "engine/instance.h"
#include "fixture.h"

using fixture::bytes;

namespace {

struct create_result {
    orvalo_instance *instance;
    std::string message;
};

// The caller owns the returned instance and must destroy it. Both temp_file objects live until
// orvalo_create has returned, so the paths hold for the whole boot.
create_result create(const bytes &loader, const bytes &textalker, const std::string &tag) {
    const fixture::temp_file lp = fixture::write_file(tag + "_loader", loader);
    const fixture::temp_file tp = fixture::write_file(tag + "_obj", textalker);
    // The initial text shows up in the comparison if creation fails without writing a message.
    char message[256] = "untouched";
    orvalo_instance *o = orvalo_create(lp.c_str(), tp.c_str(), message, sizeof message);
    return {o, o ? std::string() : std::string(message)};
}

// A loader that jumps over its trampoline to code at $9310.
bytes loader_with_code(const bytes &code) {
    // JMP $9310, then the trampoline: PHA, LDA $C08B, JMP $B000. Its last byte, 0xB0, is the entry
    // page that the boot looks for.
    bytes image = {0x4C, 0x10, 0x93, 0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x00, 0xB0};
    // The image sits at $9300, so offset 0x10 is the jump's target, $9310. Code longer than 48
    // bytes would be cut by the resize to 64.
    fixture::put(image, 0x10, code);
    image.resize(64, 0x00);
    return image;
}

}  // namespace

TEST(Boot, BootsTheStandInAndFeedsCtrlET) {
    create_result r = create(fixture::loader(), fixture::textalker(), "good");
    ASSERT_NE(r.instance, nullptr) << r.message;
    EXPECT_STREQ(orvalo_textalker_version(r.instance), "1.0");
    EXPECT_EQ(r.instance->output_routine, 0xB000);
    EXPECT_EQ(r.instance->entry_page, 0xB000);
    // Ctrl-E is byte 0x05. The escape ends before the T, which is no hex digit, so two bytes are
    // expected.
    EXPECT_EQ(fixture::received(r.instance), "\x05T");
    EXPECT_EQ(orvalo_buffered(r.instance), 0u);
    EXPECT_EQ(r.instance->settings_dirty, 1);
    EXPECT_EQ(r.instance->emulation_failed, 0);
    orvalo_destroy(r.instance);
}

TEST(Boot, SecondCreateFailsAndLeavesTheFirstAlone) {
    create_result first = create(fixture::loader(), fixture::textalker(), "single");
    ASSERT_NE(first.instance, nullptr);
    // Both images are good, so the refusal can only come from the first instance being alive.
    create_result second = create(fixture::loader(), fixture::textalker(), "single2");
    EXPECT_EQ(second.instance, nullptr);
    EXPECT_EQ(second.message, "an orvalo instance already exists (the 6502 core is a singleton)");
    // The failed creation must not clear or replace the global pointer while it cleans up after
    // itself.
    EXPECT_EQ(current_instance, first.instance);
    EXPECT_STREQ(orvalo_textalker_version(first.instance), "1.0");
    orvalo_destroy(first.instance);
    EXPECT_EQ(current_instance, nullptr);

    create_result again = create(fixture::loader(), fixture::textalker(), "single3");
    EXPECT_NE(again.instance, nullptr);
    orvalo_destroy(again.instance);
}

TEST(Boot, RefusesBadImagesWithTheirMessages) {
    // One byte short of the 16 that SixteenByteLoaderIsAcceptedWithUnknownVersion gets through.
    bytes tiny_loader(15, 0x60);
    bytes no_trampoline(64, 0x60);
    bytes page_zero = {0x60, 0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x00, 0x00};
    page_zero.resize(64, 0);
    // The trampoline starts at offset 10, so its page byte would be at offset 16, one past the
    // end. At 16 bytes the image still passes the size check and has to fail in the scan.
    bytes page_past_end = {0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x00};  // page byte cut off
    bytes small_textalker(4095, 0);
    // The trampoline is intact, so the image passes the checks and fails only once its code runs.
    bytes wild_loader = loader_with_code({0x4C, 0x00, 0x03});  // JMP $0300
    bytes no_hook = fixture::textalker();
    fixture::put(no_hook, 0x0A69, {0x60});  // install returns without touching CSWL

    struct row {
        const char *name;
        bytes loader;
        bytes textalker;
        const char *message;
    } rows[] = {
        {"tiny", tiny_loader, fixture::textalker(), "loader image is too small to be valid"},
        {"notramp", no_trampoline, fixture::textalker(), "loader contains no Textalker entry trampoline"},
        {"page0", page_zero, fixture::textalker(), "loader contains no Textalker entry trampoline"},
        {"pastend", page_past_end, fixture::textalker(), "loader contains no Textalker entry trampoline"},
        {"smallobj", fixture::loader(), small_textalker, "Textalker image is too small to be valid"},
        {"wild", wild_loader, fixture::textalker(), "Textalker's loader crashed (wild jump)"},
        {"nohook", fixture::loader(), no_hook, "Textalker did not install itself (no entry trampoline at CSWL)"},
    };
    for (const row &r : rows) {
        create_result got = create(r.loader, r.textalker, r.name);
        EXPECT_EQ(got.instance, nullptr) << r.name;
        EXPECT_EQ(got.message, r.message) << r.name;
        // A refused boot has to release the single slot, or the next row would get the message
        // about an existing instance.
        EXPECT_EQ(current_instance, nullptr) << r.name;
        orvalo_destroy(got.instance);
    }
}

TEST(Boot, MissingFilesAndShortMessageBuffers) {
    const fixture::temp_file obj = fixture::write_file("present_obj", fixture::textalker());
    const fixture::temp_file lod = fixture::write_file("present_loader", fixture::loader());
    char message[256];
    EXPECT_EQ(orvalo_create("/nonexistent/loader.bin", obj.c_str(), message, sizeof message), nullptr);
    EXPECT_STREQ(message, "cannot open loader image");
    EXPECT_EQ(orvalo_create(lod.c_str(), "/nonexistent/obj.bin", message, sizeof message), nullptr);
    EXPECT_STREQ(message, "cannot open Textalker image");

    char shortbuf[7];
    // The filler makes a missing terminator visible: six letters of the message and the zero byte
    // fill the seven bytes exactly.
    std::memset(shortbuf, 'x', sizeof shortbuf);
    EXPECT_EQ(orvalo_create("/nonexistent/loader.bin", obj.c_str(), shortbuf, sizeof shortbuf), nullptr);
    EXPECT_STREQ(shortbuf, "cannot");
    EXPECT_EQ(orvalo_create("/nonexistent/loader.bin", obj.c_str(), nullptr, 0), nullptr);
}

TEST(Boot, SixteenByteLoaderIsAcceptedWithUnknownVersion) {
    // RTS, a trampoline for page 0xB0, then the word VERSION in the last eight bytes. The version
    // scan leaves out the last 16 bytes, here the whole image, so the word is not found.
    bytes sixteen = {0x60, 0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x00, 0xB0, 'V', 'E', 'R', 'S', 'I', 'O', 'N', ' '};
    create_result r = create(sixteen, fixture::textalker(), "sixteen");
    ASSERT_NE(r.instance, nullptr) << r.message;
    EXPECT_STREQ(orvalo_textalker_version(r.instance), "unknown");
    orvalo_destroy(r.instance);
}

TEST(Boot, LaterTrampolineWinsOverPageZero) {
    // Two trampolines, at offsets 1 and 8. The first names page 0 and is passed over; the second
    // has its page byte, 0x7A, at offset 14. Dropping that last byte leaves no usable trampoline,
    // and the result is 0.
    bytes image = {0x60, 0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x00, 0x00, 0x48, 0xAD, 0x8B, 0xC0, 0x4C, 0x00, 0x7A};
    EXPECT_EQ(find_entry_page(image.data(), static_cast<uint32_t>(image.size())), 0x7A00);
    EXPECT_EQ(find_entry_page(image.data(), static_cast<uint32_t>(image.size() - 1)), 0);
}

TEST(Boot, VersionTextCases) {
    // Sets bit 7 of each character; the reader must give the same plain text for both forms.
    auto high = [](const std::string &s) {
        bytes b;
        for (char c : s) b.push_back(static_cast<uint8_t>(c) | 0x80);
        return b;
    };
    auto plain = [](const std::string &s) { return bytes(s.begin(), s.end()); };
    // Twenty zeros keep the word clear of the last 16 bytes, which are not scanned.
    auto padded = [](bytes b) {
        b.resize(b.size() + 20, 0);
        return b;
    };
    // After VERSION one separator is skipped and the text runs to the next space or zero. After a
    // reversed NOISREV the version is read backwards from the text before it, so "1.2" gives
    // "2.1". Fifteen characters and the terminator fill the 16-byte output, which cuts the long
    // number after its second 5.
    struct row {
        bytes image;
        const char *version;
    } rows[] = {
        {padded(high("VERSION 1.2")), "1.2"},
        {padded(plain("xxVERSION:A3 more")), "A3"},
        {padded(plain("VERSION 12345678901234567890")), "123456789012345"},
        {padded(plain("1.2 NOISREV")), "2.1"},
        {padded(plain("NOISREV")), ""},
        {padded(plain("xNOISREV")), ""},
        {padded(plain("no word here at all")), "unknown"},
        {padded(plain("VERSION ")), ""},
    };
    for (const row &r : rows) {
        char out[16];
        read_version_text(r.image.data(), static_cast<uint32_t>(r.image.size()), out);
        EXPECT_STREQ(out, r.version);
    }
    // VERSION within the last 16 bytes of the loader is not scanned.
    bytes late = plain("0123VERSION 9.9");
    // At 20 bytes the word starts at offset 4, which is 20 less 16: the first position the scan
    // leaves out.
    late.resize(20, 0);
    char out[16];
    read_version_text(late.data(), static_cast<uint32_t>(late.size()), out);
    EXPECT_STREQ(out, "unknown");
}

TEST(Boot, LoaderLoopingForeverCostsTheStepLimitAndBootGoesOn) {
    bytes looping = loader_with_code({0x4C, 0x10, 0x93});  // JMP * at $9310
    const uint32_t before = cpu_instructions;
    create_result r = create(looping, fixture::textalker(), "loop");
    ASSERT_NE(r.instance, nullptr) << r.message;
    // The endless loop uses up two million instructions before the boot moves on. The upper bound
    // leaves fewer than a thousand for everything else the boot runs.
    EXPECT_GE(cpu_instructions - before, 2000000u);
    EXPECT_LT(cpu_instructions - before, 2001000u);
    orvalo_destroy(r.instance);
}

TEST(Boot, InstallThatCrashesAfterHookingSetsTheFailureFlag) {
    bytes crashing = fixture::textalker();
    // LDA #$00, STA $36, LDA #$B0, STA $37, JMP $0300. The hook at CSWL points to $B000 before the
    // wild jump, so the check for an installed hook passes and creation still returns an instance.
    fixture::put(crashing, 0x0A69, {0xA9, 0x00, 0x85, 0x36, 0xA9, 0xB0, 0x85, 0x37, 0x4C, 0x00, 0x03});
    create_result r = create(fixture::loader(), crashing, "crash");
    ASSERT_NE(r.instance, nullptr) << r.message;
    EXPECT_EQ(r.instance->emulation_failed, 1);
    EXPECT_EQ(orvalo_speak(r.instance, "hello"), -1);
    // The refused call still leaves its five characters in the queue, so -1 here does not mean
    // that the text was discarded.
    EXPECT_EQ(orvalo_pending_text(r.instance), 5u);
    orvalo_destroy(r.instance);
}
