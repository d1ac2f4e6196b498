# ostrak_folder_library(<target> <folder> [DEPS ...])
# A static library made of every .cpp of one source folder (sub-folders
# included). New sources are picked up at the next build without editing
# CMake files.
#
# Folder libraries are unity builds (OSTRAK_UNITY, on by default): their
# .cpp files are compiled OSTRAK_UNITY_BATCH at a time as one unit, so names
# at namespace scope of one .cpp (anonymous namespaces and statics included)
# must not clash with those of another .cpp of the same folder. A file that
# cannot share a unit goes into OSTRAK_UNITY_EXCLUDE (paths from the source
# root) and is compiled alone. All of them take the library kind's
# precompiled header (cmake/OstrakPch.cmake).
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
  ostrak_library_build(${target})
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
    ostrak_library_build(ostrak_platform)
    set_target_properties(ostrak_platform PROPERTIES
      DEFINE_SYMBOL ""
      OUTPUT_NAME ostrakplatform
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR})
    set_property(GLOBAL APPEND PROPERTY OSTRAK_FOLDER_LIBS ostrak_platform)
  endif()
endmacro()

option(OSTRAK_UNITY "Compile the folder libraries as unity builds" ON)
set(OSTRAK_UNITY_BATCH 8 CACHE STRING "Source files per unit of a unity build")
# Files compiled on their own even in a unity build (paths from the source
# root), e.g. a file whose names clash with another file's and that cannot
# be changed yet.
set(OSTRAK_UNITY_EXCLUDE "")
# The form without company sees the session globals of formsvc/GnSesion.h,
# which the process form's unit (sorted after it) must not.
list(APPEND OSTRAK_UNITY_EXCLUDE ancestors/UGNNRMSE.cpp)

# The build settings every folder library shares (its sanitized copy under
# tests/ too): unity build and the library kind's precompiled header.
# ostrak_library_build(<target> [<pch kind>])   kind defaults to "lib"
function(ostrak_library_build target)
  set(_kind lib)
  if(ARGC GREATER 1)
    set(_kind ${ARGV1})
  endif()
  if(OSTRAK_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${OSTRAK_UNITY_BATCH})
    # A .cpp included into a unity unit counts as a header to GCC, which then
    # warns about every class of it that holds a type of its own anonymous
    # namespace; within one .cpp that is what such a namespace is for.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    foreach(_f IN LISTS OSTRAK_UNITY_EXCLUDE)
      set_property(SOURCE ${CMAKE_SOURCE_DIR}/${_f} TARGET_DIRECTORY ${target}
                   PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  ostrak_use_pch(${target} ${_kind})
endfunction()
