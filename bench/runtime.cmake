ombrix_bench(runtime_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/runtime_bench.cpp DEPS ombrix_services)
