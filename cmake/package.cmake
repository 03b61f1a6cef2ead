# Packages made with CPack from a Release build:
#   cpack -G DEB   orvalo_VERSION_ARCH.deb (installs under /usr)
#   cpack -G TGZ   orvalo_VERSION_ARCH.tar.gz, the same tree
#   cpack -G ZIP   orvalo_VERSION_win64.zip / _win32.zip from the Windows builds
set(CPACK_PACKAGE_NAME orvalo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the orvalo developers")
set(CPACK_PACKAGE_CONTACT "orvalo developers <orvalo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text to speech by emulating a 6502 speech program and its LPC chip")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "orvalo runs a 6502 text-to-speech program inside an emulated 6502 machine\n"
  "whose speech port is an emulated LPC speech chip, and writes what the chip\n"
  "says to a WAV file. The package holds the program, the engine as a C\n"
  "library (shared and static, with its header, pkg-config file and CMake\n"
  "package), its own free voice and the manual pages.")
set(CPACK_RESOURCE_FILE_LICENSE ${ORVALO_ROOT}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${ORVALO_ROOT}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(orvalo_package_arch win64)
  else()
    set(orvalo_package_arch win32)
  endif()
else()
  find_program(ORVALO_DPKG dpkg)
  if(ORVALO_DPKG)
    execute_process(COMMAND ${ORVALO_DPKG} --print-architecture
      OUTPUT_VARIABLE orvalo_package_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    string(TOLOWER ${CMAKE_SYSTEM_PROCESSOR} orvalo_package_arch)
  endif()
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${orvalo_package_arch})
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${CPACK_PACKAGE_FILE_NAME})
# The tarball holds the install tree itself, without a folder around it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Registers liborvalo.so.1 with its shlibs file and runs ldconfig on install
# and removal.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

include(CPack)
