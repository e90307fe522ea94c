ombrix_bench(updater_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/updater_bench.cpp DEPS ombrix_updater)
target_compile_definitions(updater_bench PRIVATE
  OMBRIX_FEED_SERVER="${PROJECT_SOURCE_DIR}/src/updater/testdata/feed_server.py")
