/*
 * Checks the project enumerations' case lists, stored raw texts, display names and parsing from
 * raw text. It then checks, from a data table, how file extensions map to media and caption file
 * types. The rows built in fileExtensions_data are read by fileExtensions through QFETCH, so
 * column names and types must match in both methods.
 */
#include "model/ProjectEnums.h"

#include <QTest>

using namespace lumaro;

class TestProjectEnums : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawTextsAndNames()
    {
        // The expected list also fixes the case order, which is the order allCases must return.
        // The identifier new_ carries a trailing underscore, but its raw text is plain "new".
        QCOMPARE(allCases<ClipStatus>(), (QList{ClipStatus::new_, ClipStatus::difficult, ClipStatus::learned}));
        QCOMPARE(rawValue(ClipStatus::new_), QStringLiteral("new"));
        QCOMPARE(displayName(ClipStatus::new_), QStringLiteral("New"));
        // Only the count of process statuses is fixed here, so adding a case means updating this
        // number.
        QCOMPARE(allCases<ProcessStatus>().size(), 5);
        QCOMPARE(rawValue(ProcessStatus::readyToProcess), QStringLiteral("readyToProcess"));
        QCOMPARE(displayName(ProcessStatus::readyToProcess), QStringLiteral("Ready to Process"));
        QCOMPARE(displayName(ProcessStatus::notReady), QStringLiteral("Not Ready"));
        QCOMPARE(displayName(MediaFileType::video), QStringLiteral("Video"));
        QCOMPARE(displayName(CaptionFileType::vtt), QStringLiteral("VTT"));
        QCOMPARE(allCases<CaptionFileType>(), (QList{CaptionFileType::lrc, CaptionFileType::srt, CaptionFileType::vtt}));
        // Round trip: every process status's raw text parses back to the same case.
        for (auto s : allCases<ProcessStatus>())
            QCOMPARE(fromRaw<ProcessStatus>(rawValue(s)), s);
        // Parsing accepts only raw texts: "New" is the display name and is rejected, because the
        // raw text is "new".
        QVERIFY(!fromRaw<ClipStatus>(u"New"));
        // Empty text parses to no value.
        QVERIFY(!fromRaw<ProcessStatus>(u""));
    }

    void fileExtensions_data()
    {
        QTest::addColumn<QString>("ext");
        // Enum values are stored as int so that -1 can mark "no match". Each row checks both
        // lookups, and at most one of them may match.
        QTest::addColumn<int>("media"); // -1 none, else MediaFileType
        QTest::addColumn<int>("caption");
        // Rows such as MP3, MoV, VTT and Lrc show that matching ignores letter case.
        QTest::newRow("MP3") << "MP3" << int(MediaFileType::audio) << -1;
        QTest::newRow("m4a") << "m4a" << int(MediaFileType::audio) << -1;
        QTest::newRow("wav") << "wav" << int(MediaFileType::audio) << -1;
        QTest::newRow("webm") << "webm" << int(MediaFileType::video) << -1;
        QTest::newRow("MoV") << "MoV" << int(MediaFileType::video) << -1;
        QTest::newRow("mp4") << "mp4" << int(MediaFileType::video) << -1;
        QTest::newRow("VTT") << "VTT" << -1 << int(CaptionFileType::vtt);
        QTest::newRow("srt") << "srt" << -1 << int(CaptionFileType::srt);
        QTest::newRow("Lrc") << "Lrc" << -1 << int(CaptionFileType::lrc);
        // An extension that is neither a known media type nor a known caption type gives no value
        // from either lookup.
        QTest::newRow("ogg") << "ogg" << -1 << -1;
        // A leading dot is not stripped, so ".mp3" matches nothing.
        QTest::newRow("dot") << ".mp3" << -1 << -1;
        QTest::newRow("empty") << "" << -1 << -1;
    }
    void fileExtensions()
    {
        QFETCH(QString, ext);
        QFETCH(int, media);
        QFETCH(int, caption);
        const auto m = mediaFileTypeFromFileExtension(ext);
        // An empty optional is turned into -1 so it can be compared with the row's sentinel.
        QCOMPARE(m ? int(*m) : -1, media);
        const auto c = captionFileTypeFromFileExtension(ext);
        QCOMPARE(c ? int(*c) : -1, caption);
    }
};

// Runs without a GUI application object. The .moc include supplies the meta-object code for a
// Q_OBJECT class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestProjectEnums)
#include "tst_project_enums.moc"
