ombrix_bench(backup_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/backup_bench.cpp DEPS ombrix_backup)
