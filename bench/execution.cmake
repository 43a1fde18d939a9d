orc_add_bench(bench_execution SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_execution.cpp LIBS orc_execution)
target_compile_definitions(bench_execution PRIVATE PACKETRON_SIM="$<TARGET_FILE:packetron-sim>")
add_dependencies(bench_execution packetron-sim)
