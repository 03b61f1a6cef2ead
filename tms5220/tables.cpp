// The coefficient sets of the chip variants, and which variant uses which.
#include "tms5220/internal.h"

namespace {

using energy_table = std::array<uint16_t, 64>;
using pitch_table = std::array<uint16_t, 64>;
using k_table = std::array<int32_t, 64>;
using chirp_table = std::array<int16_t, 52>;

// The widths add up to 39, so a full voiced frame with 6-bit pitch takes 4 + 1 + 6 + 39 = 50 bits,
// and an unvoiced one, which stops after K4, takes 29. A width also fixes how many entries of its
// K table can be reached: 32, 16 or 8.
constexpr std::array<int32_t, 10> k_widths = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
// Indexed by period, but period 0 comes last in a frame, and its shift of 0 closes whatever gap is
// left. Energy going from 0 to 114 passes through 14, 26, 37, 56, 70, 92 and 103 in periods 1 to
// 7, then reaches 114.
constexpr std::array<int8_t, 8> interp_shifts = {0, 3, 3, 3, 2, 2, 1, 1};

// Index 15 is the stop code, and its level of 0 makes the last frame fade out. The 4-bit field
// cannot reach the zero-filled entries after it.
constexpr energy_table energy_standard = {0, 1, 2, 3, 4, 6, 8, 11, 16, 23, 33, 47, 63, 85, 114, 0};
// Index 1 also has level 0 here, yet read_frame treats only index 0 as silence, so such a frame
// still carries pitch and K fields.
constexpr energy_table energy_variant1 = {0, 0, 1, 1, 2, 3, 5, 7, 10, 15, 21, 30, 43, 61, 86, 0};

// Entries are pitch periods in samples: at 8000 samples a second, 15 gives about 533 Hz and 159
// about 50 Hz. Index 0 marks an unvoiced frame.
constexpr pitch_table pitch_standard = {
    0,   15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,
    30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  44,  46,  48,
    50,  52,  53,  56,  58,  60,  62,  65,  68,  70,  72,  76,  78,  80,  84,  86,
    91,  94,  98,  101, 105, 109, 114, 118, 122, 127, 132, 137, 142, 148, 153, 159};
constexpr pitch_table pitch_variant8_10 = {
    0,   14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,
    29,  30,  31,  32,  34,  36,  38,  40,  41,  43,  45,  48,  49,  51,  54,  55,
    57,  60,  62,  64,  68,  72,  74,  76,  81,  85,  87,  90,  96,  99,  103, 107,
    112, 117, 122, 127, 133, 139, 145, 151, 157, 164, 171, 178, 186, 194, 202, 211};
// Only 32 entries are filled, so this table has to go with a 5-bit pitch field; a 6-bit index
// could land in the zeros behind them.
constexpr pitch_table pitch_variant5 = {
    0,  15, 16, 17, 19, 21, 22, 25, 26, 29, 32,  36,  40,  42,  46,  50,
    55, 60, 64, 68, 72, 76, 80, 84, 86, 93, 101, 110, 120, 132, 144, 159};
constexpr pitch_table pitch_variant4 = {
    0,  16, 18, 19, 21, 24, 26, 28, 31, 35, 37,  42,  44,  47,  50,  53,
    56, 59, 63, 67, 71, 75, 79, 84, 89, 94, 100, 106, 112, 126, 141, 150};
constexpr pitch_table pitch_variant1_3 = {
    0,  41, 43, 45, 47, 49, 51, 53,  55,  58,  60,  63,  66,  70,  73,  76,
    79, 83, 87, 90, 94, 99, 103, 107, 112, 118, 123, 129, 134, 140, 147, 153};

// K values are fractions of 512, since the lattice product is shifted right by 9: -501 stands for
// about -0.98. Entries must stay within -512 to 511, or reduce10 wraps them to the other sign.
constexpr k_table k1_standard = {
    -501, -498, -497, -495, -493, -491, -488, -482, -478, -474, -469,
    -464, -459, -452, -445, -437, -412, -380, -339, -288, -227, -158,
    -81,  -1,   80,   157,  226,  287,  337,  379,  411,  436};
constexpr k_table k2_standard = {
    -328, -303, -274, -244, -211, -175, -138, -99, -59, -18, 24,
    64,   105,  143,  180,  215,  248,  278,  306, 331, 354, 374,
    392,  408,  422,  435,  445,  455,  463,  470, 476, 506};
constexpr k_table k3_standard = {-441, -387, -333, -279, -225, -171, -117, -63,
                                 -9,   45,   98,   152,  206,  260,  314,  368};
constexpr k_table k4_standard = {-328, -273, -217, -161, -106, -50, 5,   61,
                                 116,  172,  228,  283,  339,  394, 450, 506};
constexpr k_table k5_standard = {-328, -282, -235, -189, -142, -96, -50, -3,
                                 43,   90,   136,  182,  229,  275, 322, 368};
constexpr k_table k6_standard = {-256, -212, -168, -123, -79, -35, 10,  54,
                                 98,   143,  187,  232,  276, 320, 365, 409};
constexpr k_table k7_standard = {-308, -260, -212, -164, -117, -69, -21, 27,
                                 75,   122,  170,  218,  266,  314, 361, 409};
constexpr k_table k8_standard = {-256, -161, -66, 29, 124, 219, 314, 409};
constexpr k_table k9_standard = {-256, -176, -96, -15, 65, 146, 226, 307};
constexpr k_table k10_standard = {-205, -132, -59, 14, 87, 160, 234, 307};

// The 21 values are followed by zeros up to entry 51. next_excitation stays on entry 51 once the
// pitch counter passes it, so the rest of a long pitch period gets no excitation.
constexpr chirp_table chirp_standard = {0,  3,  15, 40, 76, 108, 113, 80, 37, 38, 76,
                                        68, 26, 50, 59, 19, 55,  26,  37, 31, 29};

// The other K families and chirps are known only by their first and last
// values; between those they keep the standard values.
constexpr k_table with_ends(k_table t, int32_t used, int32_t first, int32_t last) {
    t[0] = first;
    // The last value belongs at the end of the used entries, not of the array: with 32 used it
    // goes to slot 31, the highest a 5-bit index reaches.
    t[static_cast<std::size_t>(used - 1)] = last;
    return t;
}

constexpr chirp_table with_start(chirp_table t, std::array<int16_t, 5> start) {
    // Entries from 5 on stay as they were, so a chirp built from the standard one continues with
    // 108, 113, 80.
    for (std::size_t i = 0; i < start.size(); ++i) t[i] = start[i];
    return t;
}

constexpr k_table k1_second = with_ends(k1_standard, 32, -501, 437);
constexpr k_table k2_second = with_ends(k2_standard, 32, -376, 506);
constexpr k_table k4_variant4 = with_ends(k4_standard, 16, -289, 506);
constexpr k_table k1_third = with_ends(k1_standard, 32, -501, 498);
constexpr k_table k2_third = with_ends(k2_standard, 32, -349, 506);

constexpr chirp_table chirp_third = with_start(chirp_standard, {0, 43, -44, 51, -77});
constexpr chirp_table chirp_fourth = with_start(chirp_standard, {0, -91, -67, -18, 52});
constexpr chirp_table chirp_fifth = with_start(chirp_standard, {0, 42, -44, 50, -78});

// K1 must come first, because update_parameter picks the table by parameter index minus 2.
constexpr std::array<k_table, 10> k_standard = {k1_standard, k2_standard, k3_standard, k4_standard,
                                                k5_standard, k6_standard, k7_standard, k8_standard,
                                                k9_standard, k10_standard};
constexpr std::array<k_table, 10> k_second = {k1_second,   k2_second,   k3_standard, k4_standard,
                                              k5_standard, k6_standard, k7_standard, k8_standard,
                                              k9_standard, k10_standard};
constexpr std::array<k_table, 10> k_variant4 = {k1_second,   k2_second,   k3_standard, k4_variant4,
                                                k5_standard, k6_standard, k7_standard, k8_standard,
                                                k9_standard, k10_standard};
constexpr std::array<k_table, 10> k_third = {k1_third,    k2_third,    k3_standard, k4_standard,
                                             k5_standard, k6_standard, k7_standard, k8_standard,
                                             k9_standard, k10_standard};

constexpr tms5220_tables make_set(int32_t pitch_bits, const energy_table &energy,
                                  const pitch_table &pitch, const std::array<k_table, 10> &k,
                                  const chirp_table &chirp) {
    // The values are matched to the fields by position. Energy and pitch tables are the same type,
    // so swapping them would still compile.
    return tms5220_tables{10, 4, pitch_bits, k_widths, energy, pitch, k, chirp, interp_shifts};
}

}  // namespace

// constinit makes the compiler build each set, so the tables are ready before any start-up code of
// another source file can ask for them.
constinit const tms5220_tables tms5220_standard_set =
    make_set(6, energy_standard, pitch_standard, k_standard, chirp_standard);
constinit const tms5220_tables tms5220_set_variant8_10 =
    make_set(6, energy_standard, pitch_variant8_10, k_second, chirp_standard);
constinit const tms5220_tables tms5220_set_variant5 =
    make_set(5, energy_standard, pitch_variant5, k_standard, chirp_standard);
constinit const tms5220_tables tms5220_set_variant4 =
    make_set(5, energy_standard, pitch_variant4, k_variant4, chirp_fourth);
constinit const tms5220_tables tms5220_set_variant3_6 =
    make_set(5, energy_standard, pitch_variant1_3, k_second, chirp_third);
constinit const tms5220_tables tms5220_set_variant2 =
    make_set(5, energy_standard, pitch_variant1_3, k_third, chirp_fifth);
// Differs from the variant 2 set in the energy levels alone.
constinit const tms5220_tables tms5220_set_variant1 =
    make_set(5, energy_variant1, pitch_variant1_3, k_third, chirp_fifth);

const tms5220_tables *tms5220_tables_for(uint32_t variant) {
    // The position in this list is the variant number, so entries cannot be reordered; 3 and 6
    // share a set, as do 8 and 10.
    static const tms5220_tables *const by_variant[11] = {
        &tms5220_standard_set,  // 0 names no chip
        &tms5220_set_variant1,   &tms5220_set_variant2,    &tms5220_set_variant3_6,
        &tms5220_set_variant4,   &tms5220_set_variant5,    &tms5220_set_variant3_6,
        &tms5220_standard_set,   &tms5220_set_variant8_10, &tms5220_standard_set,
        &tms5220_set_variant8_10,
    };
    // The result is never null, which lets tms5220_generate take a null table pointer as the sign
    // of a state that was never reset.
    return variant < 11 ? by_variant[variant] : &tms5220_standard_set;
}
