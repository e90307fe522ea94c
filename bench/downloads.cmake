ombrix_bench(downloads_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/downloads_bench.cpp DEPS ombrix_downloads)
