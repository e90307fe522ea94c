ombrix_bench(notifications_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/notifications_bench.cpp
             DEPS ombrix_commands ombrix_platform_sim)
