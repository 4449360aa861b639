// For the tests that start the shipped program itself (LUMARO_BINARY).
#pragma once

#include "app/SingleInstance.h"
#include "support/TempStorageRoot.h"
#include "support/WaitScale.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

namespace lumaro::test {

// Starts the shipped program on `home`'s folders (offscreen); true once its process runs.
inline bool launch(QProcess& process, const TempStorageRoot& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configHome());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.base());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(LUMARO_BINARY), {});
    return process.waitForStarted(mustHappenWithin(30000));
}

// Starts the shipped program; true once it answers a second launch on its socket (its event loop
// runs, its locks held), and is still running. A run that ends instead never
// answers; a slow start (a busy machine, the sanitizers) only answers later.
inline bool launchAndWaitForAnswer(QProcess& process, const TempStorageRoot& home)
{
    if (!launch(process, home))
        return false;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.base()));
    const QString socketPath = SingleInstance::runtimeSocketPath(home.root());
    savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);
    QLocalSocket asking;
    (void)QTest::qWaitFor(
        [&] {
            if (process.state() != QProcess::Running)
                return true;
            asking.connectToServer(socketPath);
            if (asking.waitForConnected(100))
                return true;
            asking.abort();
            return false;
        },
        mustHappenWithin(60000));
    if (asking.state() != QLocalSocket::ConnectedState)
        return false;
    asking.write(SingleInstance::showWord);
    (void)QTest::qWaitFor([&] { return asking.canReadLine() || asking.state() != QLocalSocket::ConnectedState; },
        mustHappenWithin(60000));
    return asking.readLine() == SingleInstance::answerWord && process.state() == QProcess::Running;
}

} // namespace lumaro::test
