orc_add_bench(bench_link SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp LIBS orc_link)
target_compile_definitions(bench_link PRIVATE PACKETRON_SIM="$<TARGET_FILE:packetron-sim>")
add_dependencies(bench_link packetron-sim)
