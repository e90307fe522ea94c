find_package(OpenSSL REQUIRED)
ombrix_bench(lock_bench PAIRED SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/lock_bench.cpp DEPS ombrix_lock OpenSSL::Crypto)
