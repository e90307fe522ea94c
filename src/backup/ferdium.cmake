# The import from Ferdium: its own library beside the backups, so that each can be built and tested alone.
file(GLOB ferdium_all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ferdium*.cpp)
set(ferdium_sources "")
set(ferdium_test_sources "")
foreach(f IN LISTS ferdium_all_sources)
  if(f MATCHES "_test\\.cpp$")
    list(APPEND ferdium_test_sources ${f})
  else()
    list(APPEND ferdium_sources ${f})
  endif()
endforeach()

add_library(ombrix_ferdium STATIC ${ferdium_sources})
add_library(ombrix::ferdium ALIAS ombrix_ferdium)
target_include_directories(ombrix_ferdium PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ombrix_ferdium PUBLIC ombrix_state ombrix_base ombrix_platform)
ombrix_flags(ombrix_ferdium)

include(${PROJECT_SOURCE_DIR}/cmake/embed.cmake)
ombrix_embed(ombrix_ferdium ferdium_json ${PROJECT_SOURCE_DIR}/resources/ferdium.json)

ombrix_test_program(ferdium_tests SOURCES ${ferdium_test_sources} DEPS ombrix_ferdium)
# The data-form test reads the catalogue text as the chrome does, for the keys the core does not read.
target_compile_definitions(ferdium_tests PRIVATE OMBRIX_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
