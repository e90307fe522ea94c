ombrix_bench(state_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/state_bench.cpp DEPS ombrix_state)
