// The learner's folders of a benchmark run.
#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace lumaro::bench {

// Points XDG_DATA_HOME and XDG_CONFIG_HOME into `home`, so that nothing of the learner's own is read
// or written; the library folder the benchmarks use there.
inline QString useHome(const QString& home)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    return home + QStringLiteral("/data/Lumaro");
}

} // namespace lumaro::bench
