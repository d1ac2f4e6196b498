# Precompiled headers, one per kind of target.
#
# A kind is a header and a set of compile flags: the library units, the test
# programs (executables: -fPIE, though Qt's targets add -fPIC after it), and
# the sanitized copies of both. GCC only takes a precompiled header made with
# the same code-generation flags, so each kind has one small object library
# that compiles its header
# (ostrak_pch_<kind>), and every target of that kind reuses it (REUSE_FROM)
# instead of compiling its own. -Winvalid-pch reports a unit that could not
# take it (it then compiles the header text, correct but slow).
#
# OSTRAK_PCH=OFF builds without them; every unit must still include what it
# uses, since the precompiled header is force-included before its first line.

option(OSTRAK_PCH "Use precompiled headers" ON)

set(OSTRAK_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
# The sanitized copies of some folders' tests (tests/CMakeLists.txt) are
# built at -O1 with line tables only: the sanitizers check the same at -O1,
# and their reports need no more than file and line.
set(OSTRAK_SANITIZED_COPY_FLAGS ${OSTRAK_SANITIZE_FLAGS} -O1 -g1)

# ostrak_pch_kind(<kind> HEADER <header> [PIE] [OPTIONS ...] [LINK ...])
function(ostrak_pch_kind kind)
  if(NOT OSTRAK_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "PIE" "HEADER" "OPTIONS;LINK" ${ARGN})
  set(_t ostrak_pch_${kind})
  add_library(${_t} OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  set_target_properties(${_t} PROPERTIES AUTOMOC OFF)
  if(ARG_PIE)
    # Executables compile with -fPIE; the header must be made the same way.
    set_target_properties(${_t} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${_t} PRIVATE -fPIE)
  endif()
  target_compile_options(${_t} PRIVATE ${ARG_OPTIONS})
  target_include_directories(${_t} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${_t} PRIVATE ${ARG_LINK})
  target_precompile_headers(${_t} PRIVATE ${ARG_HEADER})
endfunction()

# ostrak_use_pch(<target> <kind>)
function(ostrak_use_pch target kind)
  if(OSTRAK_PCH AND TARGET ostrak_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM ostrak_pch_${kind})
  endif()
endfunction()

if(OSTRAK_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Winvalid-pch)
endif()
