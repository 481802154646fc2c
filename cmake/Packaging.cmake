# SPDX-License-Identifier: MIT
# Debian packages, one a component (cmake/Install.cmake), made by CPack's DEB generator
# (scripts/package): libmivo-stl1, libmivo-stl-dev and mivo-translate, all of the project's one
# version. Their dependencies on other packages are found by dpkg-shlibdeps; each package carries
# the copyright file and the changelog that Debian asks for.
option(MIVO_DEBIAN_PACKAGES "Lay out the install for Debian packages (scripts/package)" OFF)

set(mivo_maintainer "The Mivo STL authors <mivo-stl@example.org>")
if(NOT MIVO_DEBIAN_PACKAGES)
  install(FILES LICENSE README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT translator)
  return()
endif()

if(NOT mivo_release)
  message(FATAL_ERROR "CHANGELOG.md has no \"## [${PROJECT_VERSION}] - DATE\" heading")
endif()
find_program(GZIP gzip REQUIRED)
# The date in the form of Debian's changelogs; the time of day is that of the release's day.
execute_process(COMMAND date -u -R -d "${mivo_release} 12:00"
  OUTPUT_VARIABLE MIVO_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(packaging/changelog.Debian.in debian/changelog @ONLY)
execute_process(COMMAND ${GZIP} -9nf ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
  COMMAND_ERROR_IS_FATAL ANY)

# The README and the project's changelog go with the translator, into CMAKE_INSTALL_DOCDIR
# (share/doc/mivo-translate, as scripts/package sets it).
install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT translator)

set(mivo_components runtime development translator)
set(mivo_packages libmivo-stl1 libmivo-stl-dev mivo-translate)
foreach(component package IN ZIP_LISTS mivo_components mivo_packages)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME mivo-stl)
set(CPACK_PACKAGE_VENDOR "The Mivo STL authors")
set(CPACK_PACKAGE_CONTACT "${mivo_maintainer}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackProject.cmake)
set(CPACK_COMPONENTS_ALL ${mivo_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries, which the translator and its modules link, are found in the build tree;
# the dependency on their package comes from the components' dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The libraries' shlibs file, for the packages that link them, and the trigger that runs ldconfig
# once after every package that installs libraries.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/libmivo-stl1/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "STL export plug-in for the Mivo host
The STL writer of the Mivo 3D-model translation host, and the host library it
runs with: it writes the triangle meshes that the host streams to it as binary
STL, with colours in the header and per facet, or as ASCII STL, one file for
the model or one per part.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "STL export plug-in for the Mivo host (development files)
The headers of the Mivo STL export plug-in and of its host library, with the
CMake package MivoSTL (find_package(MivoSTL)) and the pkg-config file
mivo-stl, for hosts that write STL through the plug-in.")

set(CPACK_DEBIAN_TRANSLATOR_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TRANSLATOR_DEPENDS runtime)
set(CPACK_COMPONENT_TRANSLATOR_DESCRIPTION "translates 3D model files into STL
mivo-translate reads meshes (OBJ, PLY, glTF, Collada, 3MF, OFF, STL, FBX, IFC
and more, with assimp) and CAD models (STEP, IGES and BREP, tessellated with
Open CASCADE) and writes them as binary or ASCII STL through the Mivo STL
export plug-in, with colours, units and axes converted and each part checked
for 3D printing on request.")

include(CPack)
