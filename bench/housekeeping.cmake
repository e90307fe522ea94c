ombrix_bench(housekeeping_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/housekeeping_bench.cpp
             DEPS ombrix_services ombrix_platform_sim)
