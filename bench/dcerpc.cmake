orc_add_bench(bench_dcerpc SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_dcerpc.cpp LIBS orc_dcerpc)
