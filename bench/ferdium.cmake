ombrix_bench(ferdium_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ferdium_bench.cpp DEPS ombrix_ferdium)
