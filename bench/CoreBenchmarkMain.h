#pragma once
// main() for a benchmark that needs a Qt event loop but no widgets (timers, queued signals,
// libmpv's wake-ups).
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#define LUMARO_CORE_BENCHMARK_MAIN()                                                               \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        benchmark::Initialize(&argc, argv);                                                        \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
