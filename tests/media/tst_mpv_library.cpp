// libmpv is opened on first use: a process that never plays has not loaded it.
#include "media/MpvLibrary.h"

#include <QFile>
#include <QTest>
#include <mpv/client.h>

using namespace lumaro;

namespace {

// True once any mapping in the process's own memory map names libmpv.so; false also when the map
// cannot be read.
bool libmpvMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmpv.so");
}

} // namespace

class TestMpvLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadedOnFirstUseAndUsable()
    {
        // Must come before any mpv call in this process, or the library is already mapped.
        QVERIFY(!libmpvMapped());
        mpv_handle* mpv = mpv_create();
        QVERIFY(mpv);
        // The first mpv_create is what maps the library.
        QVERIFY(libmpvMapped());
        QVERIFY(loadMpvLibrary());
        QCOMPARE(mpv_set_option_string(mpv, "ao", "null"), 0);
        QCOMPARE(mpv_initialize(mpv), 0);
        char* version = mpv_get_property_string(mpv, "mpv-version");
        QVERIFY(version && QByteArray(version).startsWith("mpv"));
        // The string comes from mpv, so mpv_free releases it.
        mpv_free(version);
        mpv_terminate_destroy(mpv);
    }
};

QTEST_MAIN(TestMpvLibrary)
#include "tst_mpv_library.moc"
