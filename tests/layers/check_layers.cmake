# cmake -DBUILD_DIR=... -DEXPECTED=probe.cpp=header;... -P check_layers.cmake
# The allowed probes must build; each refused probe must fail on its own include.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probes_allowed
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a target's own headers do not build with its include folders:\n${out}")
endif()

# -k 0: every refused probe is tried, not only up to the first failure.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probes_refused -- -k 0
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "every refused include built:\n${out}")
endif()
set(failures "")
foreach(pair ${EXPECTED})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 header)
  string(REGEX REPLACE "([.+])" "\\\\\\1" source_re "${source}")
  string(REGEX REPLACE "([.+])" "\\\\\\1" header_re "${header}")
  if(NOT out MATCHES "/${source_re}:1:[0-9]+: fatal error: ${header_re}: No such file or directory")
    string(APPEND failures "  ${source} (#include \"${header}\") was not refused for want of the header\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "includes the layers forbid were not refused:\n${failures}\nbuild output:\n${out}")
endif()
list(LENGTH EXPECTED count)
message(STATUS "${count} includes across the layers refused")
