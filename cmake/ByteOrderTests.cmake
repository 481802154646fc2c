# SPDX-License-Identifier: MIT
# Adds mivo_byte_order_tests: the byte-order and binary-writer tests alone, with GoogleTest built
# from Debian's sources for the target machine, so that a cross build (scripts/test-big-endian)
# needs nothing else of the test harness. Included right after project() through
#   -DCMAKE_PROJECT_mivo_stl_INCLUDE=cmake/ByteOrderTests.cmake
# GoogleTest is added at once; the test program waits for the end of the top-level file, where
# the targets it links exist.

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

function(mivo_add_byte_order_tests)
  set(tests ${PROJECT_SOURCE_DIR}/tests)
  add_executable(mivo_byte_order_tests
    ${tests}/ByteOrderTest.cpp ${tests}/BinaryStlTest.cpp
    ${tests}/support/Models.cpp ${tests}/support/StlBytes.cpp ${tests}/support/TestFiles.cpp)
  target_include_directories(mivo_byte_order_tests PRIVATE ${tests})
  target_link_libraries(mivo_byte_order_tests PRIVATE mivo_stl_core mivo_hostmodel gtest_main)
endfunction()

cmake_language(DEFER CALL mivo_add_byte_order_tests)
