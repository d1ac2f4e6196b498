# ostrak_folder_library(<target> <folder> [DEPS ...])
# A static library made of every .cpp of one source folder (sub-folders
# included). New sources are picked up at the next build without editing
# CMake files.
function(ostrak_folder_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  if(NOT _srcs)
    set(_srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${_srcs} ${_hdrs})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
    $<INSTALL_INTERFACE:include/ostrak>)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY OSTRAK_FOLDER_LIBS ${target})
  set_property(GLOBAL APPEND PROPERTY OSTRAK_FOLDER_DIRS ${folder})
endfunction()
