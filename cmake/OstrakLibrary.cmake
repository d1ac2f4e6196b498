# ostrak_folder_library(<target> <folder> [DEPS ...])
# A static library made of every .cpp of one source folder (sub-folders
# included). New sources are picked up at the next build without editing
# CMake files.
#
# A folder under platform/ is the exception: its sources go into the one
# shared platform library, ostrak_platform, so that a process holds one
# application object, one dialog service and one class registry however many
# libraries of the suite it loads. <target> then stays as a link name only (an
# INTERFACE library over ostrak_platform); its DEPS other than the platform's
# own link names become public dependencies of ostrak_platform.
function(ostrak_folder_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  if(folder MATCHES "^platform/")
    ostrak_platform_library()
    target_sources(ostrak_platform PRIVATE ${_srcs} ${_hdrs})
    foreach(_dep IN LISTS ARG_DEPS)
      if(NOT _dep MATCHES "^ostrak_")
        target_link_libraries(ostrak_platform PUBLIC ${_dep})
      endif()
    endforeach()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ostrak_platform)
    set_property(GLOBAL APPEND PROPERTY OSTRAK_FOLDER_LIBS ${target})
    set_property(GLOBAL APPEND PROPERTY OSTRAK_FOLDER_DIRS ${folder})
    return()
  endif()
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

# The shared platform library, made on first use by a platform folder.
# Symbols keep default visibility: the suite's libraries, the host, the
# tests and the stand-ins all link against it.
macro(ostrak_platform_library)
  if(NOT TARGET ostrak_platform)
    add_library(ostrak_platform SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    target_include_directories(ostrak_platform PUBLIC
      $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
      $<INSTALL_INTERFACE:include/ostrak>)
    # No <target>_EXPORTS define: the objects compile as they would for a
    # static library and share the compiler cache with one.
    set_target_properties(ostrak_platform PROPERTIES
      DEFINE_SYMBOL ""
      OUTPUT_NAME ostrakplatform
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR})
    set_property(GLOBAL APPEND PROPERTY OSTRAK_FOLDER_LIBS ostrak_platform)
  endif()
endmacro()
