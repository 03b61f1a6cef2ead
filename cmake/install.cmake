# What `cmake --install` puts under the prefix, and the same layout in the
# build tree for the bundled voice:
#
#   bin/orvalo, bin/orvalo-say
#   lib/liborvalo.so.1.0.0 (with its soname and dev links), lib/liborvalo.a
#   include/orvalo/orvalo.h, include/orvalo/orvalo_version.h
#   lib/pkgconfig/orvalo.pc, lib/cmake/orvalo/
#   share/orvalo/voices/default/{loader.bin,talker.bin,description}
#   share/man/man1/orvalo.1, orvalo-say.1, share/man/man3/orvalo.3
#   share/doc/orvalo/ (README, licence, the voice's licence and attribution)
#
# The Windows builds install the programs, the voice, the README and the
# licence only.

set(ORVALO_VOICE_DIR share/orvalo/voices/default)
set(ORVALO_VOICE_FILES
  ${ORVALO_ROOT}/talker/bin/loader.bin
  ${ORVALO_ROOT}/talker/bin/talker.bin
  ${ORVALO_ROOT}/talker/description)

# The bundled voice beside the programs in the build tree, so that they find
# it at ../share/orvalo/voices from bin/ as they do once installed.
set(orvalo_staged_voice "")
foreach(f ${ORVALO_VOICE_FILES})
  get_filename_component(name ${f} NAME)
  set(out ${CMAKE_BINARY_DIR}/${ORVALO_VOICE_DIR}/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${f} ${out}
    DEPENDS ${f}
    VERBATIM)
  list(APPEND orvalo_staged_voice ${out})
endforeach()
add_custom_target(orvalo_voice ALL DEPENDS ${orvalo_staged_voice})
foreach(program orvalo orvalo-say)
  if(TARGET ${program})
    add_dependencies(${program} orvalo_voice)
  endif()
endforeach()

# Programs
install(TARGETS orvalo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET orvalo-say)
  install(TARGETS orvalo-say RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${ORVALO_VOICE_FILES} DESTINATION ${ORVALO_VOICE_DIR})

# Documentation
install(FILES ${ORVALO_ROOT}/README.md ${ORVALO_ROOT}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB orvalo_voice_notices ${ORVALO_ROOT}/talker/LICENSE* ${ORVALO_ROOT}/talker/ATTRIBUTION*)
if(orvalo_voice_notices)
  install(FILES ${orvalo_voice_notices} DESTINATION ${CMAKE_INSTALL_DOCDIR}/voice)
endif()

if(WIN32)
  return()
endif()

install(FILES ${ORVALO_ROOT}/cli/orvalo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(EXISTS ${ORVALO_ROOT}/cli/orvalo-say.1)
  install(FILES ${ORVALO_ROOT}/cli/orvalo-say.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${ORVALO_ROOT}/engine/orvalo.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# Libraries, header, pkg-config file and CMake package
set(ORVALO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvalo)
install(TARGETS orvalo_shared orvalo_static EXPORT orvaloTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ORVALO_ROOT}/engine/orvalo.h ${ORVALO_GENERATED_DIR}/orvalo_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvalo)
install(EXPORT orvaloTargets NAMESPACE orvalo:: DESTINATION ${ORVALO_CMAKE_DIR})

include(CMakePackageConfigHelpers)
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvaloConfig.cmake.in
  ${CMAKE_BINARY_DIR}/orvaloConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/orvaloConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/orvaloConfig.cmake ${CMAKE_BINARY_DIR}/orvaloConfigVersion.cmake
  DESTINATION ${ORVALO_CMAKE_DIR})

# The .pc file names its prefix relative to its own folder, so that the
# installed tree (and the tarball) may be moved.
file(RELATIVE_PATH ORVALO_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ORVALO_PC_TO_PREFIX "${ORVALO_PC_TO_PREFIX}")
list(TRANSFORM ORVALO_STATIC_LIBS PREPEND -l OUTPUT_VARIABLE ORVALO_PC_LIBS_PRIVATE)
string(JOIN " " ORVALO_PC_LIBS_PRIVATE ${ORVALO_PC_LIBS_PRIVATE})
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvalo.pc.in ${CMAKE_BINARY_DIR}/orvalo.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/orvalo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
