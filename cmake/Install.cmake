# SPDX-License-Identifier: MIT
# Installs the plug-in, the host library and their headers, with a CMake package so that a host
# project can find_package(MivoSTL) and link Mivo::mivo_stl_consumer, and a pkg-config file; the
# translator with its manual page and shell completion; the licence and README. Each file belongs
# to one component, which is one Debian package (cmake/Packaging.cmake): runtime (the shared
# libraries), development (headers, link names, CMake package, pkg-config) and translator.
include(CMakePackageConfigHelpers)

# The day of this version's release, as CHANGELOG.md gives it (empty before the release): the
# date of the manual page and of the Debian changelog.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md mivo_release
  REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9-]+$" LIMIT_COUNT 1)
string(REGEX REPLACE ".* - " "" mivo_release "${mivo_release}")

install(TARGETS mivo_api mivo_stl_consumer EXPORT MivoSTLTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY host/ DESTINATION ${MIVO_INCLUDE_INSTALL_DIR}/host COMPONENT development
  FILES_MATCHING PATTERN "*.h")
install(FILES consumer/Export.h consumer/STLConsumer.h consumer/STLConsumerOptions.h
  DESTINATION ${MIVO_INCLUDE_INSTALL_DIR}/consumer COMPONENT development)
install(EXPORT MivoSTLTargets NAMESPACE Mivo::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MivoSTL COMPONENT development)

file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfig.cmake.in
  "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/MivoSTLTargets.cmake\")\n")
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MivoSTL)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/MivoSTLConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/MivoSTL COMPONENT development)

configure_file(packaging/mivo-stl.pc.in mivo-stl.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mivo-stl.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# What every reader reads, for the completion of model files: the CAD readers' extensions, and
# the meshes assimp reads.
set(MIVO_MODEL_EXTENSIONS step stp iges igs brep brp
  obj ply gltf glb dae 3mf off stl fbx ifc 3ds ase lwo ms3d md2 md3 md5mesh ac x x3d amf b3d blend
  xgl zgl irr irrmesh nff smd cob q3o ogex)
string(TOUPPER "${MIVO_MODEL_EXTENSIONS}" mivo_upper_extensions)
string(REPLACE ";" "|" mivo_extensions "${MIVO_MODEL_EXTENSIONS};${mivo_upper_extensions}")
set(MIVO_MODEL_GLOB "@(${mivo_extensions})")
set(MIVO_MODEL_ZSH_GLOB "(${mivo_extensions})")

if(TARGET mivo-translate)
  install(TARGETS mivo-translate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT translator)

  # Completion, where bash-completion and zsh look for it: zsh looks in vendor-completions for
  # the system's packages, in site-functions for what is installed elsewhere (/usr/local).
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(mivo_zsh_functions vendor-completions)
  else()
    set(mivo_zsh_functions site-functions)
  endif()
  set(mivo_zsh_completion_dir "${CMAKE_INSTALL_DATADIR}/zsh/${mivo_zsh_functions}")
  configure_file(packaging/completion/mivo-translate.bash.in completion/mivo-translate @ONLY)
  configure_file(packaging/completion/_mivo-translate.in completion/_mivo-translate @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/completion/mivo-translate
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT translator)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/completion/_mivo-translate
    DESTINATION ${mivo_zsh_completion_dir} COMPONENT translator)

  include(cmake/Manual.cmake)
endif()

include(cmake/Packaging.cmake)
