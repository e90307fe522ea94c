find_package(GTest REQUIRED)
ombrix_bench(extensions_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/extensions_bench.cpp
             DEPS ombrix_extensions GTest::gtest)
target_include_directories(extensions_bench PRIVATE ${PROJECT_SOURCE_DIR}/src)
