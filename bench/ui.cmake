if(TARGET orc_ui)
  find_package(Qt6 COMPONENTS Widgets)
  orc_add_bench(bench_ui SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_ui.cpp LIBS orc_ui)
endif()
