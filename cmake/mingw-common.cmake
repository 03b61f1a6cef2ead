# Shared part of the MinGW-w64 toolchain files: ORVALO_MINGW_TRIPLE names the
# compiler prefix, ORVALO_MINGW_FLAGS adds target-specific compile flags.
#
# The Debian compilers come in a win32 and a posix thread flavour; either
# works, the program uses no threads. Everything is linked statically, so the
# executable needs only the DLLs every Windows has (KERNEL32, msvcrt).
find_program(CMAKE_C_COMPILER NAMES ${ORVALO_MINGW_TRIPLE}-gcc ${ORVALO_MINGW_TRIPLE}-gcc-win32
             ${ORVALO_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${ORVALO_MINGW_TRIPLE}-g++ ${ORVALO_MINGW_TRIPLE}-g++-win32
             ${ORVALO_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ORVALO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVALO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(DEFINED ORVALO_MINGW_FLAGS)
  set(CMAKE_C_FLAGS_INIT "${ORVALO_MINGW_FLAGS}")
  set(CMAKE_CXX_FLAGS_INIT "${ORVALO_MINGW_FLAGS}")
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Run the cross-built test programs under Wine when CMake needs to.
find_program(ORVALO_WINE NAMES wine)
if(ORVALO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVALO_WINE})
endif()
