/*
 * Checks that the hand-written project and usage file encoders give exactly the same bytes as
 * pretty-printing the Qt JSON built by projectsToJson and usageRecordsToJson, under both the
 * default and a seconds-based date coding. sample() builds three awkward projects: a bare one, one
 * full of strings that need escaping, extreme doubles and varied optional fields, and one flagged
 * as missing its media. Per-project encoded elements must join into the same file, reused output
 * buffers must be overwritten, and parsing the output must give the projects back.
 */
#include "model/ClipProject.h"
#include "model/JsonPrettyWriter.h"
#include "model/RecordFiles.h"
#include "model/UsageTaskRecord.h"
#include "support/Json.h"
#include "support/Uuid.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>

using namespace lumaro;

namespace {

// A fixed UTC instant keeps every date in the records reproducible. The analyses finish 1500 ms
// later, so a date with fractional seconds is written too.
const QDateTime kT(QDate(2024, 5, 1), QTime(8, 30, 0), Qt::UTC);

// Builds one word whose text needs JSON escaping: a quote, a backslash, a tab, U+0001, U+2028 and
// a character outside the BMP. The negative endOffset checks negative integers. A second,
// default-filled word checks how empty fields are encoded.
ClipLearningAnalysis analysis(const QUuid& clip, const QString& model)
{
    LearningWordItem w;
    w.id = QUuid::createUuid();
    w.originalText = QStringLiteral("猫\U0001F600");
    w.reading = QStringLiteral("ねこ");
    w.meaning = QStringLiteral("cat \"quoted\" \\ back\tslash\u0001\u2028");
    w.startOffset = 0;
    w.endOffset = -3;
    w.examples = {{QUuid::createUuid(), QStringLiteral("a"), QString()}};
    LearningWordItem bare;
    bare.id = QUuid::createUuid();
    return ClipLearningAnalysis(QUuid::createUuid(), clip, clipLearningSourceHash("x"), QUuid::createUuid(), "AI", model,
                                LumaroLanguage::japanese, 1, {w, bare}, kT, kT.addMSecs(1500));
}

QList<ClipProject> sample()
{
    QList<ClipProject> list;
    ClipProject bare;
    bare.id = QUuid::createUuid();
    bare.createdAt = bare.updatedAt = kT;
    list.append(bare);

    // The name holds an unpaired surrogate (\xD800). The tags include an empty string and one
    // ending in a newline, and the project uses the failed status with a CRLF error text.
    ClipProject p(QUuid::createUuid(), QStringLiteral("Ünïcödé \u00e9 \U0001F600 \xD800 lone"), {"a", "", "#b\n"},
                  "/p/photo.png", "m.mp3", "/p/m.mp3", MediaFileType::video, "c.vtt", "/p/c.vtt", CaptionFileType::vtt,
                  ProcessStatus::failed, "err\r\n", {}, kT.addDays(-400), ProjectSettings{0.75, false, true}, kT, kT);
    // The doubles cover zero and negative zero, a repeating fraction, tiny and huge magnitudes, a
    // value just above 2^53 that a double cannot hold exactly, and the smallest subnormal. Both
    // encoders must write each one the same way.
    const double times[] = {0, -0.0, 0.1, 1.0 / 3, 1e-5, 1e-4, 12345.678, 1e15, 1e16, 9007199254740993.0, 1e300, -2.5, 5e-324};
    int i = 0;
    for (double t : times) {
        ClipEntry c;
        c.id = QUuid::createUuid();
        c.projectId = p.id;
        // The index steps by 1000003 from -7, giving -7 for the first clip and 999996 for the
        // second. After the increment, i runs from 1 to 13.
        c.index = i++ * 1000003LL - 7;
        c.startTime = t;
        c.endTime = -t * 3;
        c.text = QStringLiteral("line %1 \u00a0\u3000").arg(i);
        c.status = ClipStatus::difficult;
        // The largest qint64 checks how integers are written at their limit.
        c.loopCount = std::numeric_limits<qint64>::max();
        // Odd i gets an srt caption type, and i not divisible by 3 gets a study date. Caption
        // lines depend on i modulo 5: two lines for 0, one empty line for 1, and none otherwise.
        c.captionType = i % 2 ? std::optional(CaptionFileType::srt) : std::nullopt;
        c.lastStudiedAt = i % 3 ? std::optional(kT) : std::nullopt;
        if (i % 5 == 0)
            c.captionLines = { ClipCaptionLine { QStringLiteral("line %1 \u00e9").arg(i), t, t * 2 },
                ClipCaptionLine { QStringLiteral("\U0001F600"), t * 2, -t } };
        else if (i % 5 == 1)
            c.captionLines = { ClipCaptionLine { QString(), t, t } };
        c.createdAt = c.updatedAt = kT.addSecs(i);
        // Only clips 4, 8 and 12 get analyses. Each gets five, under model names that include
        // non-ASCII text and U+FFFD.
        if (i % 4 == 0) {
            c.saveLearningAnalysis(analysis(c.id, "gpt"));
            c.saveLearningAnalysis(analysis(c.id, QStringLiteral("\u00e9-model")));
            c.saveLearningAnalysis(analysis(c.id, QStringLiteral("\U0001F600")));
            c.saveLearningAnalysis(analysis(c.id, QStringLiteral("\uFFFD")));
            c.saveLearningAnalysis(analysis(c.id, QStringLiteral("Z")));
        }
        p.clips.append(c);
    }
    list.append(p);

    // A project whose media file went missing: the flag is written, among the keys in their order.
    ClipProject gone = bare;
    gone.id = QUuid::createUuid();
    gone.mediaFileMissing = true;
    gone.lastStudiedAt = kT;
    list.append(gone);
    return list;
}

} // namespace

class TestRecordFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void projectsFileMatchesQtJson()
    {
        const auto projects = sample();
        // The empty list must encode exactly as an empty Qt array does.
        QCOMPARE(encodeProjectsFile(projects), json::encodePretty(projectsToJson(projects)));
        const RecordCoding seconds{DateCoding::ReferenceSeconds, nullptr};
        QCOMPARE(encodeProjectsFile(projects, seconds), json::encodePretty(projectsToJson(projects, seconds)));
        QCOMPARE(encodeProjectsFile({}), json::encodePretty(QJsonArray()));
    }

    void cachedElementsJoinToTheSameFile()
    {
        const auto projects = sample();
        QList<QByteArray> elements;
        // Each project is encoded alone, as a per-project cache would hold it.
        for (const auto& p : projects)
            elements.append(encodeProjectElement(p));
        QCOMPARE(joinFileElements(elements), encodeProjectsFile(projects));
        // Joining no elements must give the same file as encoding no projects.
        QCOMPARE(joinFileElements({}), encodeProjectsFile({}));
        // Reused buffers are replaced, not appended to.
        QByteArray buffer("stale content");
        joinFileElements(elements, buffer);
        QCOMPARE(buffer, encodeProjectsFile(projects));
        buffer = "stale";
        encodeProjectsFile(projects, buffer);
        QCOMPARE(buffer, encodeProjectsFile(projects));
        encodeProjectsFile({}, buffer);
        // The empty file is exactly an opening bracket line and a closing bracket line, each
        // ending in a newline.
        QCOMPARE(buffer, QByteArray("[\n]\n"));
    }

    void usageFileMatchesQtJson()
    {
        // The base record has a prompt count, no completion count and a negative total, plus one
        // learning item. Its finish date is set and its cancel date is not.
        UsageTaskRecord r(QUuid::createUuid(), QUuid::createUuid(), "P", QUuid::createUuid(), "line\n",
                          QUuid::createUuid(), "AI", "m", LumaroLanguage::chineseSimplified, UsageTaskStatus::finished,
                          AITokenUsage{1, std::nullopt, -3}, {{QUuid::createUuid(), "w", "p"}}, kT, kT, kT, std::nullopt);
        // The variants cover an empty usage object with no items and a cancel date instead of a
        // finish date, and a record with no usage at all, where the key must be left out.
        UsageTaskRecord bare = r;
        bare.tokenUsage = AITokenUsage{};
        bare.learningItems.clear();
        bare.finishedAt.reset();
        bare.canceledAt = kT;
        UsageTaskRecord none = r;
        none.tokenUsage.reset();
        const QList<UsageTaskRecord> list{r, bare, none};
        QCOMPARE(encodeUsageFile(list), json::encodePretty(usageRecordsToJson(list)));
        QCOMPARE(encodeUsageFile({}), json::encodePretty(QJsonArray()));
    }

    void decodesBack()
    {
        const auto projects = sample();
        // The encoded bytes are read back through json::parse, which checks that the hand-written
        // output can be parsed.
        const auto back = projectsFromJson(json::parse(encodeProjectsFile(projects)).toArray());
        QCOMPARE(back.size(), projects.size());
        // Whole-second dates and the lone surrogate aside, the records come back equal.
        QCOMPARE(back[1].clips.size(), projects[1].clips.size());
        // Clip 3 has startTime 1/3, so the check confirms that a repeating fraction survives
        // exactly.
        QCOMPARE(back[1].clips[3].startTime, projects[1].clips[3].startTime);
        QCOMPARE(back[1].tags, projects[1].tags);
        // Project 1 never sets the missing-media flag, so it reads back false. Project 2, the
        // "gone" copy, sets it.
        QVERIFY(!back[1].mediaFileMissing);
        QVERIFY(back[2].mediaFileMissing);
    }
};

// Runs without a GUI application object. The .moc include supplies the Q_OBJECT code.
QTEST_GUILESS_MAIN(TestRecordFiles)
#include "tst_record_files.moc"
