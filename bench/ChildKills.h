// Shared steps of the kill benchmarks: a child (this program started again) is killed at a random
// moment, then the store starts again as the learner's next start would.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <functional>

namespace lumaro::bench {

// Starts this program with `arguments`; once it has said it is ready, kills it after 1 to
// `maxDelayMs` - 1 ms. `read` gets the child whenever it may have written something, and once more
// after the kill. False (and no wait) when the child did not start or never said it was ready.
inline bool startAndKillChild(
    const QStringList& arguments, int maxDelayMs, const std::function<void(QProcess& child)>& read)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForStarted() || !child.waitForReadyRead(30000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    const int delay = int(QRandomGenerator::global()->bounded(1, maxDelayMs));
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < delay) {
        child.waitForReadyRead(std::max<qint64>(1, delay - wait.elapsed()));
        read(child);
    }
    child.kill();
    child.waitForFinished();
    read(child);
    return true;
}

// Runs the event loop until `done` or 10 s have passed (the next start's rebuilds and processing).
inline void settleUntil(const std::function<bool()>& done)
{
    QElapsedTimer settle;
    settle.start();
    while (!done() && settle.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace lumaro::bench
