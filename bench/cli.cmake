if(TARGET orchelon-cli AND TARGET packetron-sim)
  orc_add_bench(bench_cli_run SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_cli_run.cpp LIBS orc_execution orc_scenario)
  target_compile_definitions(bench_cli_run PRIVATE PACKETRON_SIM="$<TARGET_FILE:packetron-sim>"
                                                   ORCHELON_CLI="$<TARGET_FILE:orchelon-cli>")
  add_dependencies(bench_cli_run packetron-sim orchelon-cli)
endif()
