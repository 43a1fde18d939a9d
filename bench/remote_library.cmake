orc_add_bench(bench_remote_library
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_remote_library.cpp
  LIBS Packetron orc_platform)
target_compile_definitions(bench_remote_library PRIVATE PACKETRON_SIM="$<TARGET_FILE:packetron-sim>")
orc_include_folder(bench_remote_library PRIVATE remote_library)
add_dependencies(bench_remote_library packetron-sim)
