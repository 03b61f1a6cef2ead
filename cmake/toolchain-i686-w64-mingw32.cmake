# Cross build for 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686).
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
#         -DORVALO_TESTS=OFF -DORVALO_BENCH=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ORVALO_MINGW_TRIPLE i686-w64-mingw32)
# The x87 unit keeps intermediates in 80 bits, so the cycle accumulator, the
# chip's step phase and the resampler would round differently from the
# 64-bit builds. SSE2 arithmetic rounds every double operation to 64 bits,
# as x86-64 does, and the samples come out the same.
set(ORVALO_MINGW_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
