# The 32-bit build (-DORC_M32=ON): libPacketron as 32-bit code, a 32-bit packetron-sim
# holding only the library's pipe server, GoogleTest built from Debian's sources, and the
# tests labelled m32. Included by the top-level CMakeLists.txt, which adds nothing else.
foreach(kind C CXX)
  set(CMAKE_${kind}_FLAGS "${CMAKE_${kind}_FLAGS} -m32")
endforeach()
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS "${CMAKE_${kind}_LINKER_FLAGS} -m32")
endforeach()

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

add_library(orc_platform STATIC
  ${CMAKE_SOURCE_DIR}/platform/debug_output_linux.cpp
  ${CMAKE_SOURCE_DIR}/platform/files_linux.cpp
  ${CMAKE_SOURCE_DIR}/platform/runtime_dir_linux.cpp
  ${CMAKE_SOURCE_DIR}/platform/local_pipe_linux.cpp
  ${CMAKE_SOURCE_DIR}/platform/named_semaphore_linux.cpp
  ${CMAKE_SOURCE_DIR}/platform/named_marker_linux.cpp)
target_link_libraries(orc_platform PUBLIC Threads::Threads)

add_subdirectory(${CMAKE_SOURCE_DIR}/remote_library ${CMAKE_BINARY_DIR}/remote_library)

add_library(orc_sim_core STATIC
  ${CMAKE_SOURCE_DIR}/simulator/config.cpp
  ${CMAKE_SOURCE_DIR}/simulator/call_log.cpp
  ${CMAKE_SOURCE_DIR}/simulator/pipe_server.cpp)
target_link_libraries(orc_sim_core PUBLIC orc_platform Threads::Threads)
add_executable(packetron-sim
  ${CMAKE_SOURCE_DIR}/simulator/main.cpp
  ${CMAKE_SOURCE_DIR}/simulator/services_pipe_only.cpp)
target_link_libraries(packetron-sim PRIVATE orc_sim_core)

# The same helper as tests/CMakeLists.txt, for the tests labelled m32 only.
function(orc_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(NOT "m32" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/remote_library ${CMAKE_BINARY_DIR}/tests/remote_library)
