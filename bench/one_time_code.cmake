ombrix_bench(one_time_code_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/one_time_code_bench.cpp DEPS ombrix_bridge ombrix_base)
