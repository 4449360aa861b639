// The storage keeps the running program's lock out of backups and in place across a
// restore or a clear-all; it knows it by name, and this is the name the program uses.
#include "app/SingleInstance.h"
#include "store/ProjectStorage.h"

#include <QFileInfo>
#include <QTest>

using namespace lumaro;

class TestInstanceEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storageKnowsTheLock()
    {
        const QString root = QStringLiteral("/tmp/Lumaro");
        QVERIFY(ProjectStorage::isInstanceEntry(QFileInfo(SingleInstance::lockPath(root)).fileName()));
        QVERIFY(!ProjectStorage::isInstanceEntry(QStringLiteral("projects.json")));
    }
};

QTEST_GUILESS_MAIN(TestInstanceEntries)
#include "tst_instance_entries.moc"
