/*
 * Puts a duplicate of standard error aside before the runs begin and reports a broken property
 * there in one write.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace ombrix::fuzz {

namespace {

// libFuzzer's -close_fd_mask=2 replaces descriptor 2 after LLVMFuzzerInitialize has run.
int g_report_fd = 2;

} // namespace

void fail(std::string_view property, std::source_location where)
{
    std::string line = "fuzz property broken: ";
    line += property;
    line += " (";
    line += where.file_name();
    line += ":";
    line += std::to_string(where.line());
    line += ")\n";
    // A failed write changes nothing: the trap follows.
    [[maybe_unused]] auto written = ::write(g_report_fd, line.data(), line.size());
    __builtin_trap();
}

} // namespace ombrix::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Should dup fail, reports keep going to descriptor 2 itself.
    if (int fd = ::dup(2); fd >= 0)
        ombrix::fuzz::g_report_fd = fd;
    return 0;
}
