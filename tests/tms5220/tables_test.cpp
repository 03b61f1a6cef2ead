// Coefficient sets: which variant takes which set, known entries of each,
// and the shape every set shares.
#include <gtest/gtest.h>

#include "chip_driver.h"

namespace {

// Variants are told apart by the address of their set, so two sets with equal contents would still
// fail. Variants 3 and 6 must share one object, and so must 8 and 10.
TEST(Tms5220Tables, VariantSelectsItsSet) {
    // The position in the list is the variant number: index 4 expects tms5220_set_variant4, while
    // 0, 7, 9, 11 and 12 expect the standard set.
    const tms5220_tables *expected[13] = {
        &tms5220_standard_set,   &tms5220_set_variant1, &tms5220_set_variant2,    &tms5220_set_variant3_6,
        &tms5220_set_variant4,   &tms5220_set_variant5, &tms5220_set_variant3_6,  &tms5220_standard_set,
        &tms5220_set_variant8_10, &tms5220_standard_set, &tms5220_set_variant8_10, &tms5220_standard_set,
        &tms5220_standard_set,
    };
    for (uint32_t v = 0; v < 13; ++v) EXPECT_EQ(fresh_chip(v).tables, expected[v]) << "variant " << v;
    // A variant number far past the list must fall back to the standard set.
    EXPECT_EQ(fresh_chip(0xFFFFFFFFu).tables, &tms5220_standard_set);
}

TEST(Tms5220Tables, KnownEntries) {
    // The order matters: k1 to k10 have to stay consecutive, because the row of a K table is found
    // by subtracting k1.
    enum member { energy, pitch, k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, chirp };
    struct entry {
        const tms5220_tables *set;
        member table;
        int index;
        int32_t value;
    };
    const tms5220_tables *std_set = &tms5220_standard_set;
    const entry entries[] = {
        {std_set, energy, 1, 1},      {std_set, energy, 14, 114},   {std_set, energy, 15, 0},
        {std_set, pitch, 1, 15},      {std_set, pitch, 29, 44},     {std_set, pitch, 63, 159},
        {std_set, k1, 0, -501},       {std_set, k1, 23, -1},        {std_set, k1, 31, 436},
        {std_set, k2, 0, -328},       {std_set, k2, 31, 506},       {std_set, k3, 8, -9},
        {std_set, k4, 6, 5},          {std_set, k5, 7, -3},         {std_set, k6, 15, 409},
        {std_set, k7, 0, -308},       {std_set, k8, 3, 29},         {std_set, k9, 3, -15},
        {std_set, k10, 7, 307},       {std_set, chirp, 6, 113},     {std_set, chirp, 20, 29},
        {std_set, chirp, 21, 0},
        {&tms5220_set_variant5, pitch, 4, 19},      {&tms5220_set_variant5, pitch, 31, 159},
        {&tms5220_set_variant5, k1, 31, 436},
        {&tms5220_set_variant8_10, pitch, 1, 14},   {&tms5220_set_variant8_10, pitch, 63, 211},
        {&tms5220_set_variant8_10, k1, 31, 437},    {&tms5220_set_variant8_10, k2, 0, -376},
        {&tms5220_set_variant3_6, pitch, 1, 41},    {&tms5220_set_variant3_6, pitch, 31, 153},
        {&tms5220_set_variant3_6, chirp, 2, -44},   {&tms5220_set_variant3_6, chirp, 4, -77},
        {&tms5220_set_variant4, pitch, 29, 126},    {&tms5220_set_variant4, k4, 0, -289},
        {&tms5220_set_variant4, k4, 15, 506},       {&tms5220_set_variant4, chirp, 1, -91},
        {&tms5220_set_variant4, chirp, 4, 52},
        {&tms5220_set_variant2, k1, 31, 498},       {&tms5220_set_variant2, k2, 0, -349},
        {&tms5220_set_variant2, chirp, 1, 42},      {&tms5220_set_variant2, chirp, 4, -78},
        {&tms5220_set_variant1, energy, 1, 0},      {&tms5220_set_variant1, energy, 14, 86},
        {&tms5220_set_variant1, pitch, 2, 43},      {&tms5220_set_variant1, chirp, 3, 50},
    };
    for (const entry &e : entries) {
        const std::size_t i = static_cast<std::size_t>(e.index);
        int32_t got;
        // The final branch takes k1 to k10, so k3 - k1 = 2 reads row k[2]. Chirp entries are cut
        // to their low byte and read as signed, so a stored 212 (0xD4) compares as -44.
        if (e.table == energy)
            got = e.set->energy[i];
        else if (e.table == pitch)
            got = e.set->pitch[i];
        else if (e.table == chirp)
            got = static_cast<int8_t>(e.set->chirp[i] & 0xFF);
        else
            got = e.set->k[static_cast<std::size_t>(e.table - k1)][i];
        // The table prints as its enumerator's number: 0 is energy, 2 is k1 and 12 is chirp.
        EXPECT_EQ(got, e.value) << "table " << e.table << " index " << e.index;
    }
}

TEST(Tms5220Tables, EverySetSharesWidthsShiftsAndShape) {
    const tms5220_tables *sets[] = {&tms5220_standard_set,  &tms5220_set_variant1, &tms5220_set_variant2,
                                    &tms5220_set_variant3_6, &tms5220_set_variant4, &tms5220_set_variant5,
                                    &tms5220_set_variant8_10};
    const int32_t k_widths[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
    const int8_t shifts[8] = {0, 3, 3, 3, 2, 2, 1, 1};
    for (const tms5220_tables *t : sets) {
        EXPECT_EQ(t->k_count, 10);
        EXPECT_EQ(t->energy_bits, 4);
        // Six bits index 64 pitches and five index 32, which is why only these two sets have a
        // known pitch entry at index 63 above.
        EXPECT_EQ(t->pitch_bits, t == &tms5220_standard_set || t == &tms5220_set_variant8_10 ? 6 : 5);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(t->interp_shift[static_cast<std::size_t>(i)], shifts[i]);
        for (std::size_t j = 0; j < 10; ++j) {
            EXPECT_EQ(t->k_bits[j], k_widths[j]);
            const int used = 1 << t->k_bits[j];
            for (int i = 0; i < 64; ++i) {
                const int32_t v = t->k[j][static_cast<std::size_t>(i)];
                // Rows are padded with zeros past the entries their width can index: a 3-bit row
                // uses 0 to 7 and is zero from 8 to 63. The padding must skip the order check
                // below, where a 0 after K1's last 436 would fail.
                if (i >= used) {
                    EXPECT_EQ(v, 0);
                    continue;
                }
                EXPECT_GE(v, -512);
                EXPECT_LE(v, 511);
                // Used entries rise strictly, so a duplicate fails too; entry 0 has no predecessor
                // to compare with.
                if (i > 0) {
                    EXPECT_GT(v, t->k[j][static_cast<std::size_t>(i - 1)]) << "K" << j + 1 << " " << i;
                }
            }
        }
        const int pitches = 1 << t->pitch_bits;
        EXPECT_EQ(t->pitch[0], 0);
        // Starts at 2 because entry 0 is a fixed zero outside the rising run.
        for (std::size_t i = 2; i < static_cast<std::size_t>(pitches); ++i) EXPECT_GT(t->pitch[i], t->pitch[i - 1]);
        // Neighbouring energies may be equal, unlike pitches. The run stops at 14 because entry 15
        // drops back to zero, in the standard set from 114.
        for (std::size_t i = 2; i < 15; ++i) EXPECT_GE(t->energy[i], t->energy[i - 1]);
        EXPECT_EQ(t->energy[15], 0);
        for (int i = 41; i < 52; ++i) EXPECT_EQ(t->chirp[static_cast<std::size_t>(i)], 0);
    }
    // The standard chirp ends sooner than the shared limit of 41: its entry 20 is still 29, and
    // zeros follow from 21.
    for (int i = 21; i < 52; ++i) EXPECT_EQ(tms5220_standard_set.chirp[static_cast<std::size_t>(i)], 0);
}

}  // namespace
