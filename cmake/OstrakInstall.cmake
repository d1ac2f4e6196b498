# Installs the folder libraries with their headers and a CMake package config,
# so that a host project finds them with find_package(Ostrak).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(_libs GLOBAL PROPERTY OSTRAK_FOLDER_LIBS)
get_property(_dirs GLOBAL PROPERTY OSTRAK_FOLDER_DIRS)

install(TARGETS ${_libs} EXPORT OstrakTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(_d IN LISTS _dirs)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${_d}/
    DESTINATION include/ostrak/${_d}
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT OstrakTargets NAMESPACE Ostrak::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrak)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OstrakConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OstrakConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrak)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OstrakConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OstrakConfig.cmake
  ${CMAKE_BINARY_DIR}/OstrakConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrak)
install(TARGETS ostrak_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/schema/ DESTINATION share/ostrak/schema)
