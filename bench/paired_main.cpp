// Google Benchmark's own main, followed by the table of the paired comparisons the run made.

#include "paired.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ombrix::bench::print_table();
    return 0;
}
