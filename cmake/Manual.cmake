# SPDX-License-Identifier: MIT
# The manual page mivo-translate.1, made from the translator's own --help and --version by
# help2man, so that every option it has is on the page, with the sections that --help does not
# hold (packaging/mivo-translate.h2m). Without help2man there is no page, and cmake says so.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man not found: the manual page of mivo-translate is not built")
  return()
endif()
find_program(GZIP gzip REQUIRED)

set(MIVO_MODULE_PATH "${CMAKE_INSTALL_PREFIX}/${MIVO_MODULE_DIR}")
set(MIVO_DOC_PATH "${CMAKE_INSTALL_FULL_DOCDIR}")
configure_file(packaging/mivo-translate.h2m mivo-translate.h2m @ONLY)
set(manual ${CMAKE_CURRENT_BINARY_DIR}/man/mivo-translate.1)
# The page is dated by the release, not by the day it was built.
set(mivo_page_date)
if(mivo_release)
  execute_process(COMMAND date -u -d "${mivo_release} 12:00" +%s
    OUTPUT_VARIABLE mivo_page_date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(mivo_page_date SOURCE_DATE_EPOCH=${mivo_page_date})
endif()
add_custom_command(OUTPUT ${manual}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E env ${mivo_page_date} ${HELP2MAN} --no-info --section 1 --source "mivo-stl ${PROJECT_VERSION}"
          --manual "User Commands" --include ${CMAKE_CURRENT_BINARY_DIR}/mivo-translate.h2m
          --output ${manual} $<TARGET_FILE:mivo-translate>
  # -n: no name or time stamp in the archive, so that the page is the same from build to build.
  COMMAND ${GZIP} -9nf ${manual}
  DEPENDS mivo-translate ${CMAKE_CURRENT_BINARY_DIR}/mivo-translate.h2m
  COMMENT "Writing the manual page of mivo-translate with help2man"
  VERBATIM)
add_custom_target(mivo-translate-manual ALL DEPENDS ${manual}.gz)
install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT translator)
