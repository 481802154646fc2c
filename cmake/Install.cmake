# SPDX-License-Identifier: MIT
# Installs the plug-in, the host library and their headers, with a CMake package so that a host
# project can find_package(MivoSTL) and link Mivo::mivo_stl_consumer.
include(CMakePackageConfigHelpers)

install(TARGETS mivo_api mivo_stl_consumer EXPORT MivoSTLTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY host/ DESTINATION ${MIVO_INCLUDE_INSTALL_DIR}/host FILES_MATCHING PATTERN "*.h")
install(FILES consumer/Export.h consumer/STLConsumer.h consumer/STLConsumerOptions.h
  DESTINATION ${MIVO_INCLUDE_INSTALL_DIR}/consumer)
install(EXPORT MivoSTLTargets NAMESPACE Mivo::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MivoSTL)

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfig.cmake.in
  "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/MivoSTLTargets.cmake\")\n")
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MivoSTL)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MivoSTL)

if(TARGET mivo-translate)
  install(TARGETS mivo-translate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
