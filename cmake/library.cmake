# The engine as an installable library: liborvalo.so (soname liborvalo.so.1)
# and liborvalo.a, both from one set of plain objects. The objects are built
# without link-time optimisation, so that any GCC and clang link them, and
# with hidden visibility; the shared library's version script keeps only the
# orvalo_ calls in its dynamic symbol table.
#
# The program and the tests link orvalo_lib instead, which may carry
# link-time optimisation.
get_target_property(ORVALO_LIBRARY_SOURCES orvalo_lib SOURCES)

add_library(orvalo_objects OBJECT ${ORVALO_LIBRARY_SOURCES})
target_include_directories(orvalo_objects PRIVATE ${ORVALO_ROOT} ${ORVALO_GENERATED_DIR})
set_target_properties(orvalo_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  INTERPROCEDURAL_OPTIMIZATION OFF)
if(NOT WIN32)
  set_target_properties(orvalo_objects PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endif()
# GCC gives inline variables a binding that objcopy cannot make local (below);
# plain weak symbols it can.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(orvalo_objects PRIVATE -fno-gnu-unique)
endif()

# The Windows builds ship the program only; the libraries stay out of them.
if(WIN32)
  set(orvalo_library_all EXCLUDE_FROM_ALL)
endif()

add_library(orvalo_shared SHARED ${orvalo_library_all} $<TARGET_OBJECTS:orvalo_objects>)

# The static library holds the objects linked into one, in which every name
# but the orvalo_ calls is then made local, so that a program linking it sees
# the calls only and its own names (cpu, op_table, ...) cannot clash with the
# engine's.
if(NOT WIN32 AND NOT APPLE AND CMAKE_LINKER AND CMAKE_OBJCOPY)
  set(orvalo_prelinked ${CMAKE_CURRENT_BINARY_DIR}/orvalo_static.o)
  add_custom_command(OUTPUT ${orvalo_prelinked}
    COMMAND ${CMAKE_LINKER} -r -o ${orvalo_prelinked} $<TARGET_OBJECTS:orvalo_objects>
    COMMAND ${CMAKE_OBJCOPY} --wildcard --keep-global-symbol=orvalo_* ${orvalo_prelinked}
    DEPENDS orvalo_objects $<TARGET_OBJECTS:orvalo_objects>
    COMMENT "Linking the static library's objects into one"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_library(orvalo_static STATIC ${orvalo_library_all} ${orvalo_prelinked})
  set_target_properties(orvalo_static PROPERTIES LINKER_LANGUAGE C)
else()
  add_library(orvalo_static STATIC ${orvalo_library_all} $<TARGET_OBJECTS:orvalo_objects>)
endif()
set_target_properties(orvalo_shared PROPERTIES
  OUTPUT_NAME orvalo
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME orvalo
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set_target_properties(orvalo_static PROPERTIES
  OUTPUT_NAME orvalo
  EXPORT_NAME orvalo_static
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
if(NOT WIN32 AND NOT APPLE)
  set(orvalo_map ${CMAKE_CURRENT_LIST_DIR}/liborvalo.map)
  target_link_options(orvalo_shared PRIVATE "LINKER:--version-script=${orvalo_map}")
  # Every reference resolved at link time, except in instrumented builds,
  # whose sanitizer runtime comes with the program that loads the library.
  if(NOT ORVALO_SANITIZE AND NOT ORVALO_FUZZ)
    target_link_options(orvalo_shared PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET orvalo_shared APPEND PROPERTY LINK_DEPENDS ${orvalo_map})
endif()

# The math library and the C++ runtime, which a program linking the static
# library must add when its own link driver is the C one.
include(CheckLibraryExists)
check_library_exists(m cos "" ORVALO_HAVE_LIBM)
set(ORVALO_STATIC_LIBS "")
if(ORVALO_HAVE_LIBM)
  list(APPEND ORVALO_STATIC_LIBS m)
endif()

foreach(t orvalo_shared orvalo_static)
  target_include_directories(${t} INTERFACE
    $<BUILD_INTERFACE:${ORVALO_ROOT}>
    $<BUILD_INTERFACE:${ORVALO_GENERATED_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
target_link_libraries(orvalo_shared PRIVATE ${ORVALO_STATIC_LIBS})
target_link_libraries(orvalo_static INTERFACE ${ORVALO_STATIC_LIBS})
