ombrix_bench(save_window_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/save_window_bench.cpp DEPS ombrix_state)
