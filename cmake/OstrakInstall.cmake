# The installed package: find_package(Ostrak) in a host project gives
#   Ostrak::<Deliverable>     the deliverables (Ostrak::RtComps ...), shared
#   Ostrak::ostrak_platform   the platform library, shared, with its link
#                             names (Ostrak::ostrak_core, Ostrak::ostrak_ui ...)
#   Ostrak::ostrak_<folder>   the folder archives no deliverable holds yet;
#                             what they stand on comes from the deliverables
# with the headers under include/ostrak (the include root: "data/USQuery.h").
# The stand-ins of the maker's libraries go to lib/ostrak, where LoadLibrary
# finds them once OSTRAK_LIB_PATH names that folder (the package sets
# OSTRAK_STANDIN_DIR to it). Archives are installed without debug
# information; `cmake --install --strip` strips the shared libraries too.
#
# Every outside package that an installed link interface names
# (Qt6::Widgets, CURL::libcurl ...) gets its find_dependency in the package
# configuration; a name of an unknown package stops the configure, so the
# list cannot fall behind the targets.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(_libs GLOBAL PROPERTY OSTRAK_FOLDER_LIBS)
# Private copies of folders (data/ and the utility module for PubFuncs).
get_property(_copies GLOBAL PROPERTY OSTRAK_COPY_LIBS)
list(APPEND _libs ${_copies})
get_property(_dirs GLOBAL PROPERTY OSTRAK_FOLDER_DIRS)
get_property(_deliverables GLOBAL PROPERTY OSTRAK_DELIVERABLES)
get_property(_standins GLOBAL PROPERTY OSTRAK_STANDINS)

set(_exported ostrak_platform ${_deliverables})
set(_archives)
foreach(_t IN LISTS _libs)
  if(_t STREQUAL "ostrak_platform")
    continue()
  endif()
  get_target_property(_type ${_t} TYPE)
  get_target_property(_held ${_t} OSTRAK_DELIVERABLE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND _exported ${_t})
  elseif(NOT _held)
    list(APPEND _exported ${_t})
    list(APPEND _archives ${_t})
  endif()
endforeach()

# An archive outside the deliverables that stands on a folder a deliverable
# holds links that deliverable once installed (the folder's archive is not).
foreach(_t IN LISTS _archives)
  get_target_property(_items ${_t} INTERFACE_LINK_LIBRARIES)
  set(_new)
  foreach(_item IN LISTS _items)
    set(_held "")
    if(TARGET ${_item})
      get_target_property(_held ${_item} OSTRAK_DELIVERABLE)
    endif()
    if(_held)
      list(APPEND _new "$<BUILD_INTERFACE:${_item}>" "$<INSTALL_INTERFACE:Ostrak::${_held}>")
    else()
      list(APPEND _new "${_item}")
    endif()
  endforeach()
  set_property(TARGET ${_t} PROPERTY INTERFACE_LINK_LIBRARIES "${_new}")
endforeach()

# The outside packages the installed link interfaces name.
set(_find "")
set(_qt_components "")
set(_packages "")
foreach(_t IN LISTS _exported)
  get_target_property(_items ${_t} INTERFACE_LINK_LIBRARIES)
  foreach(_item IN LISTS _items)
    if(_item MATCHES "^\\$<BUILD_INTERFACE:")
      continue()
    endif()
    if(_item MATCHES "^\\$<(INSTALL_INTERFACE|LINK_ONLY):(.*)>$")
      set(_item ${CMAKE_MATCH_2})
    endif()
    if(NOT _item MATCHES "^([A-Za-z0-9_]+)::(.+)$" OR CMAKE_MATCH_1 STREQUAL "Ostrak")
      continue()
    endif()
    set(_ns ${CMAKE_MATCH_1})
    set(_name ${CMAKE_MATCH_2})
    if(_ns STREQUAL "Qt6")
      list(APPEND _qt_components ${_name})
    elseif(_ns MATCHES "^(OpenSSL|CURL|nlohmann_json|PostgreSQL|Threads)$")
      list(APPEND _packages ${_ns})
    else()
      message(FATAL_ERROR "The installed target ${_t} links ${_item}: give its package a "
                          "find_dependency in cmake/OstrakInstall.cmake")
    endif()
  endforeach()
endforeach()
if(_qt_components)
  list(REMOVE_DUPLICATES _qt_components)
  list(SORT _qt_components)
  list(JOIN _qt_components " " _c)
  string(APPEND _find "find_dependency(Qt6 ${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR} COMPONENTS ${_c})\n")
endif()
list(REMOVE_DUPLICATES _packages)
foreach(_p IN LISTS _packages)
  if(_p STREQUAL "OpenSSL")
    string(APPEND _find "find_dependency(OpenSSL 3)\n")
  elseif(_p STREQUAL "nlohmann_json")
    string(APPEND _find "find_dependency(nlohmann_json 3)\n")
  else()
    string(APPEND _find "find_dependency(${_p})\n")
  endif()
endforeach()
set(OSTRAK_FIND_DEPENDENCIES "${_find}")

# Installed libraries find each other beside themselves; the stand-ins the
# platform library one folder up.
set_target_properties(ostrak_platform ${_deliverables} PROPERTIES INSTALL_RPATH "$ORIGIN")
if(_standins)
  set_target_properties(${_standins} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
endif()
set_target_properties(ostrak_host PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS ${_exported} EXPORT OstrakTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(_t IN LISTS _archives)
  # No debug information in the installed archives (the build tree keeps it).
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${_t}>\"
    COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
if(_standins)
  install(TARGETS ${_standins} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/ostrak)
endif()
foreach(_d IN LISTS _dirs ITEMS standins)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${_d}/
    DESTINATION include/ostrak/${_d}
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT OstrakTargets NAMESPACE Ostrak::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrak)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OstrakConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OstrakConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrak
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OstrakConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OstrakConfig.cmake
  ${CMAKE_BINARY_DIR}/OstrakConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrak)
install(TARGETS ostrak_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/schema/ DESTINATION share/ostrak/schema)
