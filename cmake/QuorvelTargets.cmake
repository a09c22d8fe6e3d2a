# Helpers that keep every area target built the same way.

# Flags for our own code only; third-party headers come in as SYSTEM.
function(quorvel_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# quorvel_area(<name> DEPS <targets...> [EXCLUDE <file names...>])
# One library per area folder: every .cpp in the calling folder and its
# subfolders becomes part of quorvel_<name>, except the EXCLUDE'd ones
# (program entry points) and subfolders that are targets of their own (they
# hold a CMakeLists.txt). Headers are found as "<area>/<file>.h" from src/.
# A folder without sources yet gives an interface target, so dependants link.
function(quorvel_area name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  file(GLOB_RECURSE own_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(subdir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${subdir}/")
  endforeach()
  if(sources)
    add_library(quorvel_${name} STATIC ${sources})
    target_include_directories(quorvel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorvel_${name} PUBLIC ${ARG_DEPS})
    quorvel_flags(quorvel_${name})
  else()
    add_library(quorvel_${name} INTERFACE)
    target_include_directories(quorvel_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorvel_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# quorvel_test(<area> DEPS <targets...>)
# One test binary per area: every .cpp in tests/<area>/ and its subfolders,
# linked against the shared support library, discovered test by test through
# ctest. Subfolders with a CMakeLists.txt of their own (helper programs the
# tests start) are left out. An area without tests yet builds nothing.
function(quorvel_test area)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  file(GLOB_RECURSE own_lists ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(subdir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${subdir}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" flat ${area})
  set(target ${flat}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE quorvel_test_support ${ARG_DEPS})
  quorvel_flags(${target})
  # The properties reach each test as one flat list, so no value may be a
  # list itself: a second variable would shift every property after it. The
  # test main sets the Qt Quick back end itself.
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen
               TIMEOUT 300
               FIXTURES_REQUIRED quorvel_processes)
endfunction()

# quorvel_soname(<var> <name> [hints...]): the name the dynamic loader knows
# lib<name> by (its SONAME), read from the file the linker would take. A
# library the program loads on its first use is asked for by this name, and
# its version need not be in it (libavif 0.11 is libavif.so.15).
function(quorvel_soname var name)
  find_library(QUORVEL_SONAME_${name}_DATEI NAMES ${name} HINTS ${ARGN} REQUIRED)
  execute_process(COMMAND ${CMAKE_READELF} -dW ${QUORVEL_SONAME_${name}_DATEI} OUTPUT_VARIABLE kopf)
  string(REGEX MATCH "\\(SONAME\\)[^[]*\\[([^]]+)\\]" gefunden "${kopf}")
  set(soname "${CMAKE_MATCH_1}")
  if(NOT soname MATCHES "^lib${name}\\.so\\.[0-9]+$")
    message(FATAL_ERROR "lib${name}'s SONAME not read from ${QUORVEL_SONAME_${name}_DATEI}: ${soname}")
  endif()
  set(${var} ${soname} PARENT_SCOPE)
endfunction()
