// main() of a benchmark that drives widgets.
#pragma once

#include "BenchHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace lumaro::bench {

// Runs the benchmarks offscreen (unless a platform is asked for) with their folders in `home`.
inline int runWidgetBenchmarks(int argc, char** argv, const QString& home)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    useHome(home);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace lumaro::bench
