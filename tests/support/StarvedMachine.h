// A figure read from a paced output means something only when the machine gave the test what it
// needed: the output full when read, the test's thread not held up between a read and the call it
// goes with, no sound lost in a drop-out. A starved machine may not, which says nothing of the
// code under test; such an attempt is made again, and when every one was starved the test fails
// saying that the figure could not be read, not that it was wrong.
#pragma once

#include <QDebug>
#include <QStringList>
#include <QTest>

#include <source_location>

namespace lumaro::test {

inline constexpr int starvedMachineAttempts = 4;

// The test's thread held up longer than this between a read and the call it goes with was starved.
inline constexpr qint64 heldUpMs = 15;

// Makes `attempt` (called with a QString& it sets to why the attempt was starved) until one is not
// starved, having checked what it read, or a check failed.
template <typename Attempt>
void untilNotStarved(Attempt attempt, std::source_location where = std::source_location::current())
{
    QStringList starved;
    for (int k = 0; k < starvedMachineAttempts; ++k) {
        QString why;
        attempt(why);
        if (QTest::currentTestFailed() || why.isEmpty())
            return;
        qWarning().noquote() << "starved attempt" << k + 1 << "made again:" << why;
        starved << why;
    }
    const QString message = QStringLiteral("not measurable: the machine was too starved in all %1 attempts (%2)")
                                .arg(starvedMachineAttempts)
                                .arg(starved.join(QStringLiteral("; ")));
    QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
}

} // namespace lumaro::test
