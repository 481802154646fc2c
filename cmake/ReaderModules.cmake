# SPDX-License-Identifier: MIT
# Where the translator's reader modules live: a private folder of their own under the library
# folder, never beside the public libraries, in the build tree as when installed. The translator
# finds them relative to its own executable, so an installed tree may be moved as a whole.
set(MIVO_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/mivo" CACHE STRING
  "Folder of the translator's reader modules, relative to the install prefix")
file(RELATIVE_PATH MIVO_MODULE_DIR_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}"
  "/prefix/${MIVO_MODULE_DIR}")
file(RELATIVE_PATH mivo_module_libraries "/prefix/${MIVO_MODULE_DIR}"
  "/prefix/${CMAKE_INSTALL_LIBDIR}")

# A reader module: loaded on demand by the translator, exporting only its entry points, finding
# our libraries in the library folder, installed into the modules' folder.
function(mivo_reader_module target)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${MIVO_MODULE_DIR}
    INSTALL_RPATH "$ORIGIN/${mivo_module_libraries}")
  install(TARGETS ${target} LIBRARY DESTINATION ${MIVO_MODULE_DIR} COMPONENT translator)
endfunction()

# Whatever loads a module: MIVO_MODULE_DIR names the modules' folder relative to the folder of
# the running executable.
function(mivo_module_loader target)
  target_compile_definitions(${target} PRIVATE MIVO_MODULE_DIR="${MIVO_MODULE_DIR_FROM_BIN}")
endfunction()
