// The storage keeps the running program's lock and socket out of backups and in place across a
// restore or a clear-all; it knows them by name, and these are the names the program uses.
#include "app/SingleInstance.h"
#include "store/ProjectStorage.h"

#include <QFileInfo>
#include <QTest>

using namespace lumaro;

class TestInstanceEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storageKnowsTheLockAndSocket()
    {
        const QString root = QStringLiteral("/tmp/Lumaro");
        QVERIFY(ProjectStorage::isInstanceEntry(QFileInfo(SingleInstance::lockPath(root)).fileName()));
        QCOMPARE(QFileInfo(SingleInstance::socketPathFor(root)).absolutePath(), root);
        QVERIFY(ProjectStorage::isInstanceEntry(QFileInfo(SingleInstance::socketPathFor(root)).fileName()));
        QVERIFY(!ProjectStorage::isInstanceEntry(QStringLiteral("projects.json")));
    }
};

QTEST_GUILESS_MAIN(TestInstanceEntries)
#include "tst_instance_entries.moc"
