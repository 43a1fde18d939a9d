# The platform sources libPacketron shares with the tool (debugger output, files, runtime
# folder, local pipes, named semaphores and markers), compiled once: orc_platform archives
# these objects and the library links them. Kept apart so that the 32-bit build
# (remote_library/m32.cmake) makes the same set without the rest of platform/. Hidden
# visibility, as the library wants: nothing here is meant to be seen from outside it.
add_library(orc_platform_base OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/debug_output_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime_dir_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_pipe_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/named_semaphore_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/named_marker_linux.cpp
)
set_target_properties(orc_platform_base PROPERTIES
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(orc_platform_base PUBLIC Threads::Threads)
orc_include_folder(orc_platform_base PUBLIC platform)
