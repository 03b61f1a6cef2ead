// The engine's allocations after create, each named by what it holds. Test
// builds compiled with ORVALO_ALLOCATION_FAILURES can refuse any of them, one
// site and one occurrence at a time; the product build calls std::realloc
// and nothing else.
#pragma once

#include <cstddef>
#include <cstdlib>

enum class allocation_site { text_queue, scratch, utterance, sample_store, resampler };

#ifdef ORVALO_ALLOCATION_FAILURES
// Asked before each allocation when set; true makes the allocation fail.
inline bool (*allocation_refused)(allocation_site site) = nullptr;
#endif

// std::realloc (std::malloc for a null block), unless a test refuses it.
inline void *engine_realloc(allocation_site site, void *block, size_t size) {
#ifdef ORVALO_ALLOCATION_FAILURES
    if (allocation_refused != nullptr && allocation_refused(site)) return nullptr;
#else
    (void)site;
#endif
    return std::realloc(block, size);
}
