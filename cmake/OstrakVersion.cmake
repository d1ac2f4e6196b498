# Version blocks of the shared libraries.
#
# Every shared library the project builds carries, in its own ELF section
# ".ostrak_version", the version information the suite reads back
# (formsvc/VersionInfo.h): the text "OSTRAKVER1", then entries
# "<path>=<value>", each ended by a NUL, where <path> is
# "\VarFileInfo\Translation" (value: language and code page, four hexadecimal
# digits each, separated by a blank) or "\StringFileInfo\<key>\<Name>" for the
# twelve names of TEXEVersionData, <key> being language and code page as
# eight lower-case hexadecimal digits.
#
# Values come from the project (name, version) and may be set per library
# with target properties OSTRAK_VERSION_<Name> (for example
# OSTRAK_VERSION_FileDescription). A library with the target property
# OSTRAK_NO_VERSION_BLOCK set gets no block.
#
# ostrak_version_blocks() is called once, at the end of the top-level list
# file, and gives every shared or module library of the build tree its block.

set(OSTRAK_VERSION_LANGUAGE "0c0a")   # Spanish (modern sort)
set(OSTRAK_VERSION_CODEPAGE "04e4")   # Windows-1252
set(OSTRAK_VERSION_NAMES CompanyName FileDescription FileVersion InternalName LegalCopyright
    LegalTrademarks OriginalFileName ProductName ProductVersion Comments PrivateBuild SpecialBuild)

function(_ostrak_c_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(ostrak_version_block target)
  get_target_property(_skip ${target} OSTRAK_NO_VERSION_BLOCK)
  if(_skip)
    return()
  endif()
  get_target_property(_out ${target} OUTPUT_NAME)
  if(NOT _out)
    set(_out ${target})
  endif()
  set(CompanyName "Ostrak")
  set(FileDescription "${_out}")
  set(FileVersion "${PROJECT_VERSION}.0")
  set(InternalName "${_out}")
  string(TIMESTAMP _year "%Y" UTC)
  set(LegalCopyright "Copyright (C) ${_year} Ostrak")
  set(LegalTrademarks "")
  set(OriginalFileName "lib${_out}.so")
  set(ProductName "Ostrak")
  set(ProductVersion "${PROJECT_VERSION}")
  set(Comments "")
  set(PrivateBuild "")
  set(SpecialBuild "")
  set(_key "${OSTRAK_VERSION_LANGUAGE}${OSTRAK_VERSION_CODEPAGE}")
  set(_body "\"OSTRAKVER1\\0\"\n    \"\\\\VarFileInfo\\\\Translation=${OSTRAK_VERSION_LANGUAGE} ${OSTRAK_VERSION_CODEPAGE}\\0\"\n")
  foreach(_name IN LISTS OSTRAK_VERSION_NAMES)
    get_target_property(_value ${target} OSTRAK_VERSION_${_name})
    if(NOT _value STREQUAL "_value-NOTFOUND")
      set(${_name} "${_value}")
    endif()
    if(NOT "${${_name}}" STREQUAL "")
      _ostrak_c_literal(_lit "${${_name}}")
      string(APPEND _body "    \"\\\\StringFileInfo\\\\${_key}\\\\${_name}=${_lit}\\0\"\n")
    endif()
  endforeach()
  set(_file ${CMAKE_BINARY_DIR}/version_blocks/${target}_version.cpp)
  file(CONFIGURE OUTPUT ${_file} CONTENT
"// Generated at configure time: the version block of ${target}.
__attribute__((section(\".ostrak_version\"), used)) static const char ostrak_version_block[] =
    ${_body};
")
  set_source_files_properties(${_file} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON SKIP_AUTORCC ON)
  target_sources(${target} PRIVATE ${_file})
endfunction()

function(_ostrak_collect_targets dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _ostrak_collect_targets(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(ostrak_version_blocks)
  _ostrak_collect_targets(${CMAKE_SOURCE_DIR} _all)
  foreach(_t IN LISTS _all)
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY")
      ostrak_version_block(${_t})
    endif()
  endforeach()
endfunction()
