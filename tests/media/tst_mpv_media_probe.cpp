// Media is opened once before import: a file mpv cannot play is told apart from real media.
#include "media/MpvMediaProbe.h"
#include "support/TempStorageRoot.h"
#include "support/WavGenerator.h"

#include <QTest>

using namespace lumaro;

// Qt Test runs the test slot once per row of its _data table, matching them by the _data suffix.
class TestMpvMediaProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tellsMediaFromOtherFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("playable");
        // This row carries no bytes because the test writes a half-second tone for it instead.
        QTest::newRow("a sound") << "tone.wav" << QByteArray() << true;
        QTest::newRow("text renamed .mp4") << "notes.mp4"
                                           << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n").repeated(40)
                                           << false;
        QTest::newRow("empty .mp3") << "empty.mp3" << QByteArray("") << false;
        QTest::newRow("random bytes .webm") << "noise.webm" << QByteArray(64 * 1024, '\x5a') << false;
        // An empty name writes no file, so the probe is given a path under scratch that does not
        // exist.
        QTest::newRow("missing file") << "" << QByteArray() << false;
    }
    void tellsMediaFromOtherFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, playable);
        TempStorageRoot home;
        // This is the path for the missing-file row; the other rows replace it with the file they
        // write.
        QString path = home.scratch() + QStringLiteral("/missing.mp3");
        if (name == QLatin1String("tone.wav"))
            path = test::writeToneWav(home.scratch(), name, 0.5);
        else if (!name.isEmpty())
            path = TempStorageRoot::writeFile(home.scratch() + u'/' + name, bytes);
        // Only the sound row expects true; the empty, garbled and absent files must all come back
        // false.
        QCOMPARE(canPlayMediaFile(path), playable);
    }
};

// QTEST_MAIN builds a main that runs the slots, and the moc include supplies the Q_OBJECT code.
QTEST_MAIN(TestMpvMediaProbe)
#include "tst_mpv_media_probe.moc"
