// The lock files are taken on a thread of their own while main() makes the application object; on
// a busy machine that thread may run first, whatever the order main() starts them in. Qt must still
// take main()'s thread for the main one: otherwise the window it shows never gets input. The worst
// order is made here on purpose: the lock thread has done all its work, and still runs, when the
// application object is made, in a process of its own (this program, started again in its child role).
#include "app/SingleInstance.h"
#include "support/TempStorageRoot.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

#include <cstdio>
#include <future>

using namespace lumaro;

namespace {

constexpr const char* kChildRole = "LUMARO_START_ORDER_CHILD";

// The child: the locks taken, their thread finished, then the application object and a window that
// is clicked through the platform, as the display delivers a click. Qt's own messages go to
// standard error as in the shipped program.
int runChild(int argc, char** argv, const QString& root)
{
    // The lock thread has tried both locks (with Qt's lock files, Qt's messages and paths) and is
    // still running while the application object is made.
    std::promise<void> tried;
    std::promise<void> made;
    auto locks = SingleInstance::takeLocksAhead(root, [&] {
        tried.set_value();
        made.get_future().wait();
    });
    tried.get_future().wait();
    QApplication app(argc, argv);
    made.set_value();
    const SingleInstance::AheadLocks held = locks.get();
    std::printf("locks %d %d\n", int(bool(held.runtime)), int(bool(held.storage)));
    QPushButton button(QStringLiteral("Open"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    button.resize(200, 80);
    button.show();
    if (!QTest::qWaitForWindowExposed(&button, test::mustHappenWithin()))
        return 3;
    QTest::mouseClick(button.windowHandle(), Qt::LeftButton, {}, QPoint(100, 40));
    (void)QTest::qWaitFor([&] { return clicks > 0; }, test::mustHappenWithin());
    std::printf("clicks %d\n", clicks);
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestStartOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With and without a runtime folder (as under su, ssh or cron: Qt then says which folder it
    // takes instead, from the lock thread).
    void theLockThreadRunningFirstLeavesMainsThreadTheMainOne_data()
    {
        QTest::addColumn<bool>("runtimeFolder");
        QTest::addColumn<bool>("staleLocks");
        QTest::newRow("XDG_RUNTIME_DIR set") << true << false;
        QTest::newRow("XDG_RUNTIME_DIR set, locks left by a process that ended") << true << true;
        QTest::newRow("no XDG_RUNTIME_DIR") << false << false;
    }
    void theLockThreadRunningFirstLeavesMainsThreadTheMainOne()
    {
        QFETCH(bool, runtimeFolder);
        QFETCH(bool, staleLocks);
        TempStorageRoot home;
        if (staleLocks) {
            // Qt reads a lock it finds before it takes it over.
            const QByteArray stale = "999999\nlumaro\n" + QSysInfo::machineHostName().toUtf8() + "\n";
            const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.base()));
            TempStorageRoot::writeFile(SingleInstance::runtimeLockPath(home.root()), stale);
            savedRuntime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", savedRuntime);
            TempStorageRoot::writeFile(SingleInstance::lockPath(home.root()), stale);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRole), home.root());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtimeFolder)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.base());
        // Qt's stand-in for a missing runtime folder is made in the temporary folder.
        env.insert(QStringLiteral("TMPDIR"), home.base());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(test::mustHappenWithin(60000)));
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray said = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(!said.contains("not created in the main() thread"), said.constData());
        QCOMPARE(out, QByteArray("locks 1 1\nclicks 1\n"));
        // The locks went with the child.
        QVERIFY(!QFileInfo::exists(SingleInstance::lockPath(home.root())));
    }
};

int main(int argc, char** argv)
{
    const QString root = qEnvironmentVariable(kChildRole);
    if (!root.isEmpty())
        return runChild(argc, argv, root);
    QApplication app(argc, argv);
    TestStartOrder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_start_order.moc"
