ombrix_bench(clear_cache_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/clear_cache_bench.cpp DEPS ombrix_services)
