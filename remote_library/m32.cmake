# The 32-bit build (-DORC_M32=ON): libPacketron as 32-bit code, a 32-bit packetron-sim
# holding only the library's pipe server, GoogleTest built from Debian's sources, and the
# tests labelled m32. Included by the top-level CMakeLists.txt, which adds nothing else.
foreach(kind C CXX)
  set(CMAKE_${kind}_FLAGS "${CMAKE_${kind}_FLAGS} -m32")
endforeach()
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS "${CMAKE_${kind}_LINKER_FLAGS} -m32")
endforeach()

# A tiny 32-bit program tells whether this machine runs what the build makes. Many kernels
# are built without 32-bit emulation: there everything is still built, but nothing runs, not
# even test discovery, and only the library's ELF class and exports are checked (ctest).
# ORC_M32_RUN=0 in the environment takes that path on a machine that does run 32-bit code.
# A probe that does not even build means the 32-bit toolchain is missing: that is an error,
# as the 32-bit library is part of what we ship.
set(ORC_M32_PROBE_DIR ${CMAKE_BINARY_DIR}/m32_probe)
file(WRITE ${ORC_M32_PROBE_DIR}/probe.cpp [=[
#include <cstdio>
#include <string>
int main() { return std::puts(std::to_string(sizeof(void*) * 8).c_str()) < 0; }
]=])
try_compile(orc_m32_probe_built ${ORC_M32_PROBE_DIR}/build SOURCES ${ORC_M32_PROBE_DIR}/probe.cpp
  CXX_STANDARD 20 COPY_FILE ${ORC_M32_PROBE_DIR}/probe OUTPUT_VARIABLE orc_m32_probe_log NO_CACHE)
if(NOT orc_m32_probe_built)
  file(WRITE ${ORC_M32_PROBE_DIR}/build.log "${orc_m32_probe_log}")
  message(FATAL_ERROR "The 32-bit toolchain is missing: ${CMAKE_CXX_COMPILER} -m32 cannot build "
    "a C++ program (Debian: install gcc-multilib and g++-multilib, as scripts/install-deps.sh "
    "does). Compiler output: ${ORC_M32_PROBE_DIR}/build.log")
endif()
set(ORC_M32_NOT_RUN_FILE ${CMAKE_BINARY_DIR}/m32_not_run.txt)
if("$ENV{ORC_M32_RUN}" STREQUAL "0")
  set(orc_m32_not_run "ORC_M32_RUN=0 is set")
else()
  # Output checked as well as the exit code: when the kernel refuses the program, some
  # launchers hand it to /bin/sh instead.
  execute_process(COMMAND ${ORC_M32_PROBE_DIR}/probe RESULT_VARIABLE orc_m32_probe_rc
    OUTPUT_VARIABLE orc_m32_probe_out ERROR_QUIET)
  if(orc_m32_probe_rc STREQUAL "0" AND orc_m32_probe_out STREQUAL "32\n")
    set(orc_m32_not_run "")
  else()
    set(orc_m32_not_run "this kernel does not run 32-bit programs")
  endif()
endif()
if(orc_m32_not_run)
  set(ORC_M32_RUNS OFF)
  file(WRITE ${ORC_M32_NOT_RUN_FILE} "32-bit tests built, not run: ${orc_m32_not_run}\n")
  message(STATUS "32-bit tests are built but not run: ${orc_m32_not_run}")
else()
  set(ORC_M32_RUNS ON)
  file(REMOVE ${ORC_M32_NOT_RUN_FILE})
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own code is not held to this project's warning flags.
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "-w")
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

enable_testing()
include(GoogleTest)

# Of platform/ only what the library shares with the tool.
include(${CMAKE_SOURCE_DIR}/platform/base_objects.cmake)
add_library(orc_platform STATIC)
target_link_libraries(orc_platform PUBLIC orc_platform_base)

add_subdirectory(${CMAKE_SOURCE_DIR}/remote_library ${CMAKE_BINARY_DIR}/remote_library)

add_library(orc_sim_core STATIC
  ${CMAKE_SOURCE_DIR}/simulator/config.cpp
  ${CMAKE_SOURCE_DIR}/simulator/call_log.cpp
  ${CMAKE_SOURCE_DIR}/simulator/pipe_server.cpp)
target_link_libraries(orc_sim_core PUBLIC orc_platform Threads::Threads)
orc_include_folder(orc_sim_core PUBLIC simulator)
add_executable(packetron-sim
  ${CMAKE_SOURCE_DIR}/simulator/main.cpp
  ${CMAKE_SOURCE_DIR}/simulator/services_pipe_only.cpp)
target_link_libraries(packetron-sim PRIVATE orc_sim_core orc_version)

# The same helper as tests/CMakeLists.txt, for the tests labelled m32 only.
function(orc_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT "m32" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  orc_include_folder(${name} PRIVATE tests)
  # Discovery runs the program at build time, so it only happens where 32-bit code runs.
  if(ORC_M32_RUNS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/remote_library ${CMAKE_BINARY_DIR}/tests/remote_library)
