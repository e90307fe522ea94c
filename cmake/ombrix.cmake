# One static library per area of src/, with the tests that sit beside its sources.
#
#   ombrix_area(<name> [MATCHING <regex>] [EXCLUDE <regex>] [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# Sources are the *.cpp files of the calling folder (not its subfolders); files ending in _test.cpp form
# the test program <name>_tests, which links the area, the sim backend and GoogleTest. Two areas can share
# a folder: MATCHING keeps only the files whose names match, EXCLUDE leaves out those that match.

set(OMBRIX_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

function(ombrix_flags target)
  target_compile_options(${target} PRIVATE ${OMBRIX_WARNINGS})
  if(OMBRIX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${OMBRIX_SANITIZE} -fno-omit-frame-pointer
                                              -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${OMBRIX_SANITIZE})
  endif()
endfunction()

function(ombrix_area name)
  cmake_parse_arguments(A "" "MATCHING;EXCLUDE" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources "")
  set(test_sources "")
  foreach(f IN LISTS all_sources)
    get_filename_component(file_name ${f} NAME)
    if(A_MATCHING AND NOT file_name MATCHES "${A_MATCHING}")
      continue()
    endif()
    if(A_EXCLUDE AND file_name MATCHES "${A_EXCLUDE}")
      continue()
    endif()
    if(f MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${f})
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  add_library(ombrix_${name} STATIC ${lib_sources})
  add_library(ombrix::${name} ALIAS ombrix_${name})
  target_include_directories(ombrix_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ombrix_${name} PUBLIC ${A_DEPS})
  ombrix_flags(ombrix_${name})
  if(test_sources)
    ombrix_test_program(${name}_tests SOURCES ${test_sources} DEPS ombrix_${name} ${A_TEST_DEPS})
  endif()
endfunction()

#   ombrix_test_program(<name> SOURCES <files>... DEPS <targets>...)
function(ombrix_test_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ombrix_platform_sim GTest::gmock GTest::gtest_main)
  ombrix_flags(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
