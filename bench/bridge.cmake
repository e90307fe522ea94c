ombrix_bench(bridge_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bridge_bench.cpp
             DEPS ombrix_commands ombrix_platform_sim)
