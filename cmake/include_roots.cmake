# Sources name a header by its folder ("scenario/scenario.h"), so one include path at the top
# of the tree would let any file reach any folder. Instead each target sees a folder only
# through an include root of its own: a folder in the build tree holding a single link to the
# source folder. A target that is given (or links a target that exposes) "scenario" finds
# "scenario/..."; any folder its layer may not use is simply not there, and an include of it
# fails to compile.
function(orc_include_folder target scope folder)
  string(REPLACE "/" "_" root_name "${folder}")
  set(root ${CMAKE_BINARY_DIR}/include_roots/${root_name})
  set(link ${root}/${folder})
  if(NOT IS_SYMLINK ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
