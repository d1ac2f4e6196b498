# ostrak_deliverable(<Name>
#     FOLDERS <folder library> ...        the folders the deliverable holds
#     [ARCHIVES <static library> ...]     more code linked in whole, exported only
#                                         when listed: a deliverable's own copy
#                                         (also of a folder another one holds)
#     [STANDS_ON <deliverable> ...]       deliverables it links against
#     [HEADERS <header> ...]              more headers whose names it exports
#     [C_EXPORTS <name> ...]              functions with C linkage, by plain name
#     [PATTERNS <pattern> ...]            more "extern C++" patterns
#     [COPIES <folder library> ...])      folders whose chains it does not follow:
#                                         an archive of ARCHIVES is its own copy
#
# Builds lib<Name>.so into ${OSTRAK_DELIVERABLE_DIR}, as the suite's hosts
# load it: every object of its FOLDERS and ARCHIVES (whole archives), never
# their PUBLIC chains. Whatever those chains reach is linked as a shared
# library instead: the platform library, and a folder held by an earlier
# deliverable through that deliverable (STANDS_ON names it; a folder that no
# deliverable holds stops the configure). Outside libraries (Qt, OpenSSL ...)
# are linked as they are. -Wl,--no-undefined makes a missing piece a link
# error, not a load error.
#
# The exports are the names the headers of FOLDERS (and HEADERS) declare at
# namespace scope, written as a linker version script by
# cmake/ostrak_exports.py ("extern C++" patterns for classes, functions and
# variables, plain names for C_EXPORTS) ending in "local: *;": every other
# symbol, those of the archives included, stays inside the library, so two
# deliverables carrying copies of the same code keep them apart in one
# process. --exclude-libs is not used: it would hide listed exports that come
# from an archive too.
#
# The folders covered become the deliverable's: a later deliverable (or a
# test, a host) that reaches them links the deliverable. The target exposes
# the include root and the shared libraries its headers need, so a consumer
# links just <Name>. The version script is ${OSTRAK_DELIVERABLE_DIR}/<Name>.map;
# the target property OSTRAK_EXPORT_MAP gives its path.
#
#   ostrak_deliverable(MasterComp FOLDERS ostrak_formsvc ostrak_ancestors
#                      ARCHIVES ostrak_acerc_copy STANDS_ON RtComps
#                      C_EXPORTS PFormCreate Ugnnorma_PFormCreate)

set(OSTRAK_DELIVERABLE_DIR ${CMAKE_BINARY_DIR}/lib CACHE INTERNAL "")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The libraries that the link interfaces of <targets> reach, folder archives
# replaced by the deliverables that hold them and the platform's link names
# by the platform library. <own> are the deliverable's own archives.
function(_ostrak_deliverable_links out name own)
  set(_queue ${ARGN})
  set(_seen ${own})
  set(_links)
  while(_queue)
    list(POP_FRONT _queue _item)
    if(_item MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(_item ${CMAKE_MATCH_1})
    endif()
    if(_item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    if(NOT TARGET ${_item} OR NOT _item MATCHES "^ostrak_")
      list(APPEND _links ${_item})
      continue()
    endif()
    get_target_property(_held ${_item} OSTRAK_DELIVERABLE)
    get_target_property(_type ${_item} TYPE)
    if(_held)
      list(APPEND _links ${_held})
    elseif(_item STREQUAL "ostrak_platform")
      list(APPEND _links ostrak_platform)
    elseif(_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_next ${_item} INTERFACE_LINK_LIBRARIES)
      if(_next)
        list(APPEND _queue ${_next})
      endif()
    else()
      message(FATAL_ERROR "${name}: ${_item} is needed but no deliverable holds it; "
                          "add it to FOLDERS or build the deliverable that holds it first")
    endif()
  endwhile()
  list(REMOVE_DUPLICATES _links)
  set(${out} ${_links} PARENT_SCOPE)
endfunction()

function(ostrak_deliverable name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;ARCHIVES;STANDS_ON;HEADERS;C_EXPORTS;PATTERNS;COPIES" ${ARGN})
  set(_own ${ARG_FOLDERS} ${ARG_ARCHIVES})
  set(_next)
  set(_headers ${ARG_HEADERS})
  foreach(_t IN LISTS _own)
    get_target_property(_held ${_t} OSTRAK_DELIVERABLE)
    if(_held AND _t IN_LIST ARG_FOLDERS)
      message(FATAL_ERROR "${name}: ${_t} is held by ${_held} already; "
                          "a copy of it goes in ARCHIVES")
    endif()
    get_target_property(_deps ${_t} INTERFACE_LINK_LIBRARIES)
    if(_deps)
      list(APPEND _next ${_deps})
    endif()
  endforeach()
  get_property(_libs GLOBAL PROPERTY OSTRAK_FOLDER_LIBS)
  get_property(_dirs GLOBAL PROPERTY OSTRAK_FOLDER_DIRS)
  list(REMOVE_ITEM _libs ostrak_platform)  # recorded without a folder of its own
  foreach(_t IN LISTS ARG_FOLDERS)
    list(FIND _libs ${_t} _i)
    if(_i LESS 0)
      message(FATAL_ERROR "${name}: ${_t} is not a folder library")
    endif()
    list(GET _dirs ${_i} _dir)
    file(GLOB_RECURSE _h CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_dir}/*.h)
    list(APPEND _headers ${_h})
  endforeach()
  list(SORT _headers)
  # A folder given in COPIES is carried as a copy of it (e.g. data/ without
  # its dialogs): neither it nor its chain is linked as a library.
  _ostrak_deliverable_links(_links ${name} "${_own};${ARG_COPIES}" ${_next})
  foreach(_d IN LISTS ARG_STANDS_ON)
    if(NOT _d IN_LIST _links)
      list(APPEND _links ${_d})
    endif()
  endforeach()

  set(_map ${OSTRAK_DELIVERABLE_DIR}/${name}.map)
  set(_args)
  foreach(_c IN LISTS ARG_C_EXPORTS)
    list(APPEND _args --c-export ${_c})
  endforeach()
  foreach(_p IN LISTS ARG_PATTERNS)
    list(APPEND _args --pattern ${_p})
  endforeach()
  add_custom_command(OUTPUT ${_map}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/ostrak_exports.py --out ${_map} ${_args} ${_headers}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/ostrak_exports.py ${_headers}
    COMMENT "Export list of ${name}"
    VERBATIM)

  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp ${_map})
  set_source_files_properties(${_map} PROPERTIES HEADER_FILE_ONLY ON)
  set(_whole)
  foreach(_t IN LISTS _own)
    list(APPEND _whole $<TARGET_FILE:${_t}>)
    add_dependencies(${name} ${_t})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${_t}>)
  endforeach()
  # The folders become the deliverable's; an archive stays a private copy.
  foreach(_t IN LISTS ARG_FOLDERS)
    set_property(TARGET ${_t} PROPERTY OSTRAK_DELIVERABLE ${name})
  endforeach()
  target_link_libraries(${name} PRIVATE -Wl,--whole-archive ${_whole} -Wl,--no-whole-archive)
  target_link_libraries(${name} PUBLIC ${_links})
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--version-script=${_map})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_map})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
    $<INSTALL_INTERFACE:include/ostrak>)
  set_target_properties(${name} PROPERTIES
    DEFINE_SYMBOL ""
    AUTOMOC OFF
    LIBRARY_OUTPUT_DIRECTORY ${OSTRAK_DELIVERABLE_DIR}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    OSTRAK_EXPORT_MAP ${_map}
    OSTRAK_HOLDS "${_own}")
  set_property(GLOBAL APPEND PROPERTY OSTRAK_DELIVERABLES ${name})
endfunction()
