/*
 * Exercises how clip entries and clip projects are encoded to JSON and decoded from it, plus the
 * values derived from them. The helpers build the smallest valid clip and project objects,
 * analyses and provider configs. Each test changes a copy, decodes it with fromJson, and checks
 * the fields or a toJson round trip. Decoding that fills missing dates gets a ManualClock so the
 * filled values are predictable. The data-driven tests pair a _data method that lists rows with a
 * body that applies one key change per row and expects a DecodingError.
 */
#include "model/AIProviderConfig.h"
#include "model/ClipEntry.h"
#include "model/ClipProject.h"
#include "support/Clock.h"
#include "support/Error.h"
#include "support/Json.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace lumaro;

namespace {

// Fixed UTC instant fed to ManualClock; it has whole seconds, matching the form the encoder
// writes, such as 2025-06-01T12:00:00Z.
const QDateTime kReading(QDate(2025, 6, 1), QTime(12, 0, 0), Qt::UTC);

// Holds exactly the six keys a clip needs; clipDecodingFailures removes each in turn and expects a
// throw. The span 1.5 to 4.0 gives a duration of 2.5, and projectId matches the id in
// minimalProject.
QJsonObject minimalClip()
{
    QJsonObject o;
    o["id"] = "0A1B2C3D-0000-4000-8000-0000000000C1";
    o["projectId"] = "0A1B2C3D-0000-4000-8000-0000000000B1";
    o["index"] = 1;
    o["startTime"] = 1.5;
    o["endTime"] = 4.0;
    o["text"] = "Hello world";
    return o;
}

// Only id and name are required of a project; every other field is expected to take its default
// when absent.
QJsonObject minimalProject()
{
    QJsonObject o;
    o["id"] = "0A1B2C3D-0000-4000-8000-0000000000B1";
    o["name"] = "Project";
    return o;
}

// Builds an analysis with a fresh random id and clip id, the source hash of text, english
// explanations, the current schema version and no items. The cache key depends on provider, model,
// hash, language and version but not on id, so analyses that differ only in model get separate map
// slots.
ClipLearningAnalysis analysis(const QUuid& provider, const QString& text, const QString& model, QDateTime generated,
                              QDateTime updated)
{
    return ClipLearningAnalysis(QUuid::createUuid(), QUuid::createUuid(), clipLearningSourceHash(text), provider, "AI",
                                model, LumaroLanguage::english, ClipLearningAnalysisSchema::currentVersion, {},
                                std::move(generated), std::move(updated));
}

// Provider config whose id and model are the parts the lookup tests vary; the purpose is always
// wordClips.
AIProviderConfig provider(const QUuid& id, const QString& model)
{
    return AIProviderConfig(id, "AI", "https://a", model, AIProviderPurpose::wordClips, std::nullopt, {}, "k", 3, true, {},
                            {});
}

// Reads a file from the test data directory named by LUMARO_TEST_DATA; a missing file stops the
// run with qFatal rather than yielding an empty object.
QJsonObject readFixture(const char* name)
{
    QFile f(QStringLiteral(LUMARO_TEST_DATA "/model/") + QLatin1StringView(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return json::parse(f.readAll()).toObject();
}

} // namespace

class TestClipRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- clips

    void clipWithOnlyRequiredKeys()
    {
        // The input holds no dates, so both timestamps are expected to come from this clock.
        ManualClock clock(kReading);
        const auto c = ClipEntry::fromJson(minimalClip(), {DateCoding::Iso8601, &clock});
        QCOMPARE(c.translation, QString());
        QCOMPARE(c.note, QString());
        QCOMPARE(c.status, ClipStatus::new_);
        QCOMPARE(c.loopCount, 0);
        QVERIFY(!c.lastStudiedAt);
        QVERIFY(!c.captionType);
        QVERIFY(c.learningAnalyses.isEmpty());
        QCOMPARE(c.createdAt, kReading);
        QCOMPARE(c.updatedAt, kReading);
        // Duration is end minus start: 4.0 - 1.5 = 2.5.
        QCOMPARE(c.duration(), 2.5);
        const QJsonObject back = c.toJson();
        // Defaulted fields are still written out, while the absent optional ones checked below are
        // left out entirely.
        for (const char* k : {"translation", "note", "status", "loopCount", "learningAnalyses", "createdAt", "updatedAt"})
            QVERIFY2(back.contains(QLatin1StringView(k)), k);
        QVERIFY(!back.contains("lastStudiedAt"));
        QVERIFY(!back.contains("captionType"));
        QVERIFY(c.captionLines.isEmpty());
        QVERIFY(!back.contains("captionLines"));
        // The enum value new_ is encoded as the plain text new.
        QCOMPARE(back["status"].toString(), QStringLiteral("new"));
    }

    void clipRoundTrip()
    {
        QJsonObject o = minimalClip();
        o["translation"] = "Hallo Welt";
        o["note"] = "n";
        o["status"] = "difficult";
        o["loopCount"] = 7;
        o["lastStudiedAt"] = "2024-01-02T03:04:05Z";
        o["captionType"] = "srt";
        o["captionLines"] = QJsonArray { QJsonObject { { "text", "Hello" }, { "startTime", 1.25 }, { "endTime", 2.5 } },
            QJsonObject { { "text", "world" }, { "startTime", 2.5 }, { "endTime", 3.5 } } };
        o["createdAt"] = "2024-01-01T00:00:00Z";
        o["updatedAt"] = "2024-01-03T00:00:00Z";
        // Another writer's form with an offset and a fraction reads as the same instant.
        QJsonObject other = o;
        other["createdAt"] = "2024-01-01T02:00:00.000+02:00";
        QCOMPARE(ClipEntry::fromJson(other).createdAt, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
        const auto a = analysis(QUuid::createUuid(), "Hello world", "m", kReading, kReading);
        // Stored analyses form an object keyed by cache key, each value being that analysis's own
        // JSON.
        o["learningAnalyses"] = QJsonObject{{a.cacheKey(), a.toJson()}};
        const auto c = ClipEntry::fromJson(o);
        QCOMPARE(c.status, ClipStatus::difficult);
        QCOMPARE(c.captionType, CaptionFileType::srt);
        QCOMPARE(c.captionLines,
            (QList<ClipCaptionLine> { { QStringLiteral("Hello"), 1.25, 2.5 }, { QStringLiteral("world"), 2.5, 3.5 } }));
        QCOMPARE(c.learningAnalyses.value(a.cacheKey()), a);
        // Exact equality with the input means every field, including Z-form dates and caption
        // lines, is written back in the shape it was read.
        QCOMPARE(c.toJson(), o);
        QCOMPARE(ClipEntry::fromJson(c.toJson()), c);
    }

    void legacyAnalysis()
    {
        const auto stored = analysis(QUuid::createUuid(), "Hello world", "m", kReading, kReading);
        auto legacy = stored;
        legacy.id = QUuid::createUuid(); // same cache key, different record
        QJsonObject o = minimalClip();
        // Only the older single-object key is present here; it is folded into the map under the
        // analysis's cache key.
        o["learningAnalysis"] = legacy.toJson();
        auto c = ClipEntry::fromJson(o);
        QCOMPARE(c.learningAnalyses.size(), 1);
        QCOMPARE(c.learningAnalyses.value(legacy.cacheKey()), legacy);
        QVERIFY(c.toJson().contains("learningAnalyses"));
        QVERIFY(!c.toJson().contains("learningAnalysis"));
        // The legacy one wins over a stored one under the same key.
        o["learningAnalyses"] = QJsonObject{{stored.cacheKey(), stored.toJson()}};
        c = ClipEntry::fromJson(o);
        QCOMPARE(c.learningAnalyses.size(), 1);
        QCOMPARE(c.learningAnalyses.first().id, legacy.id);
    }

    // Each row names one key and either a value to set or Undefined, meaning the key is removed
    // from minimalClip; every row must make fromJson throw DecodingError.
    void clipDecodingFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        for (const char* k : {"id", "projectId", "index", "startTime", "endTime", "text"})
            QTest::addRow("missing %s", k) << QString::fromLatin1(k) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null text") << "text" << QJsonValue(QJsonValue::Null);
        // index must be a whole number, and the times must be finite numbers rather than text.
        QTest::newRow("index fraction") << "index" << QJsonValue(1.5);
        QTest::newRow("start text") << "startTime" << QJsonValue("1.0");
        QTest::newRow("start infinite") << "startTime" << QJsonValue(std::numeric_limits<double>::infinity());
        QTest::newRow("end nan") << "endTime" << QJsonValue(std::nan(""));
        // Status text is case-sensitive: New is rejected although new decodes.
        QTest::newRow("status") << "status" << QJsonValue("New");
        QTest::newRow("caption type") << "captionType" << QJsonValue("ass");
        QTest::newRow("caption lines not a list")
            << "captionLines" << QJsonValue(QJsonObject { { "text", "a" }, { "startTime", 1 }, { "endTime", 2 } });
        QTest::newRow("caption line not an object") << "captionLines" << QJsonValue(QJsonArray { "a" });
        QTest::newRow("caption line without times")
            << "captionLines" << QJsonValue(QJsonArray { QJsonObject { { "text", "a" } } });
        QTest::newRow("translation number") << "translation" << QJsonValue(1);
        QTest::newRow("loop count text") << "loopCount" << QJsonValue("1");
        // learningAnalyses must be an object, and each of its values an object that decodes as a
        // full analysis.
        QTest::newRow("analyses list") << "learningAnalyses" << QJsonValue(QJsonArray());
        QTest::newRow("analysis not object") << "learningAnalyses" << QJsonValue(QJsonObject{{"k", 1}});
        QTest::newRow("bad stored analysis") << "learningAnalyses" << QJsonValue(QJsonObject{{"k", QJsonObject()}});
        QTest::newRow("bad legacy analysis") << "learningAnalysis" << QJsonValue(QJsonObject{{"id", "x"}});
        // Dates must name a real day and time: month 13, 29 February in a non-leap year, hour 24,
        // and a full-width digit in place of an ASCII zero all fail.
        QTest::newRow("date") << "createdAt" << QJsonValue("2024-13-01T00:00:00Z");
        QTest::newRow("no such day") << "createdAt" << QJsonValue("2023-02-29T00:00:00Z");
        QTest::newRow("hour 24") << "updatedAt" << QJsonValue("2024-05-01T24:00:00Z");
        QTest::newRow("full-width digit") << "updatedAt" << QJsonValue("2024-05-01T08:30:0\uFF10Z");
        // Valid text whose UTC year has five digits could be read but never written back.
        QTest::newRow("date past 9999 in UTC") << "updatedAt" << QJsonValue("9999-12-31T23:30:00-01:00");
        // 00:10 at +01:00 is 23:10 on 31 December of year 0 in UTC, before year 1.
        QTest::newRow("date before year 1 in UTC") << "createdAt" << QJsonValue("0001-01-01T00:10:00+01:00");
    }
    void clipDecodingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject o = minimalClip();
        // Undefined rows remove the key; all other rows overwrite it or add it.
        if (value.isUndefined())
            o.remove(key);
        else
            o[key] = value;
        QVERIFY_THROWS_EXCEPTION(DecodingError, ClipEntry::fromJson(o));
    }

    void clipDurationNeverNegative()
    {
        // Start lies after end, so duration clamps to zero instead of giving -2.
        ClipEntry c;
        c.startTime = 5;
        c.endTime = 3;
        QCOMPARE(c.duration(), 0.0);
    }

    void newestAnalysis()
    {
        const QUuid p = QUuid::createUuid();
        ClipEntry c;
        c.text = "Hello";
        QVERIFY(!c.learningAnalysis());
        // The three analyses use different models, so each gets its own cache key and all three
        // are kept.
        const auto older = analysis(p, "Hello", "a", kReading, kReading);
        const auto laterGenerated = analysis(p, "Hello", "b", kReading.addSecs(5), kReading);
        const auto earlierUpdated = analysis(p, "Hello", "c", kReading.addSecs(60), kReading.addSecs(-1));
        c.saveLearningAnalysis(older);
        c.saveLearningAnalysis(laterGenerated);
        c.saveLearningAnalysis(earlierUpdated);
        // The expected winner shows that updatedAt ranks before generatedAt. older and
        // laterGenerated tie on updatedAt, and laterGenerated has the later generatedAt.
        // earlierUpdated was generated last but has the earliest updatedAt.
        QCOMPARE(c.learningAnalysis()->id, laterGenerated.id);
        // setLearningAnalysis replaces the whole map: nullopt empties it, and a value leaves only
        // that analysis.
        c.setLearningAnalysis(std::nullopt);
        QVERIFY(c.learningAnalyses.isEmpty());
        c.setLearningAnalysis(older);
        QCOMPARE(c.learningAnalyses.size(), 1);
        c.removeLearningAnalyses();
        QVERIFY(c.learningAnalyses.isEmpty());
    }

    void constructorFilesGivenAnalysis()
    {
        const auto a = analysis(QUuid::createUuid(), "t", "m", kReading, kReading);
        // The analysis given to the constructor is filed under its own cache key.
        const ClipEntry c(QUuid::createUuid(), QUuid::createUuid(), 1, 0, 1, "t", "", "", ClipStatus::new_, 0,
                          std::nullopt, std::nullopt, a, {}, kReading, kReading);
        QCOMPARE(c.learningAnalyses.keys(), QStringList{a.cacheKey()});
    }

    void currentAnalysisLookup()
    {
        const QUuid p = QUuid::createUuid();
        ClipEntry c;
        // The double space and capital H differ from the analysis text, but the source hash
        // ignores case and whitespace runs, so they still match.
        c.text = "Hello  world";
        c.saveLearningAnalysis(analysis(p, "hello world", "gpt-x", kReading, kReading));
        // The provider's model is trimmed before comparison, so ' gpt-x\n' matches gpt-x.
        const auto prov = provider(p, QStringLiteral(" gpt-x\n"));
        QVERIFY(c.hasCurrentLearningAnalysis(prov, LumaroLanguage::english));
        // system is treated as english for lookup, so both calls find the same analysis.
        QCOMPARE(c.learningAnalysis(prov, LumaroLanguage::system), c.learningAnalysis(prov, LumaroLanguage::english));
        QVERIFY(!c.hasCurrentLearningAnalysis(prov, LumaroLanguage::japanese));
        QVERIFY(!c.hasCurrentLearningAnalysis(provider(p, "gpt-y"), LumaroLanguage::english));
        QVERIFY(!c.hasCurrentLearningAnalysis(provider(QUuid::createUuid(), "gpt-x"), LumaroLanguage::english));
        // Changing the text changes the source hash, so the stored analysis no longer counts as
        // current.
        c.text = "Goodbye";
        QVERIFY(!c.learningAnalysis(prov, LumaroLanguage::english));
    }

    // ---- projects

    void projectWithOnlyIdAndName()
    {
        ManualClock clock(kReading);
        const auto p = ClipProject::fromJson(minimalProject(), {DateCoding::Iso8601, &clock});
        QVERIFY(p.tags.isEmpty());
        QVERIFY(!p.photoPath && !p.mediaFileName && !p.mediaFilePath && !p.mediaFileType && !p.captionFileName
                && !p.captionFilePath && !p.captionFileType && !p.processError && !p.lastStudiedAt);
        QCOMPARE(p.processStatus, ProcessStatus::notReady);
        QVERIFY(p.clips.isEmpty());
        QCOMPARE(p.settings, ProjectSettings());
        QCOMPARE(p.settings.playbackRate, 1.0);
        QVERIFY(p.settings.autoRepeatEnabled);
        QVERIFY(!p.settings.loopDifficultOnly);
        QCOMPARE(p.createdAt, kReading);
        QCOMPARE(p.updatedAt, kReading);
        // An empty clip list gives a progress of 0 rather than a division by zero.
        QCOMPARE(p.learnedProgress(), 0.0);
        QVERIFY(!p.hasExistingPhoto() && !p.hasExistingMediaFile() && !p.hasExistingCaptionFile());
        const QJsonObject back = p.toJson();
        // Empty tags and clips are still written, as empty arrays.
        QCOMPARE(back["tags"], QJsonValue(QJsonArray()));
        QCOMPARE(back["clips"], QJsonValue(QJsonArray()));
        QCOMPARE(back["processStatus"].toString(), QStringLiteral("notReady"));
        QCOMPARE(back["createdAt"].toString(), QStringLiteral("2025-06-01T12:00:00Z"));
        QCOMPARE(back.keys().size(), 8); // id name tags processStatus clips settings createdAt updatedAt
    }

    // Each row gives a legacy category string and the tags it should decode to. Pieces are split
    // on comma, semicolon, newline and their full-width forms, then trimmed and stripped of number
    // signs at either end. They are dropped when empty or when they repeat an earlier tag,
    // ignoring case.
    void category_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("tags");
        // 'Grammar', '#Listening', 'grammar' and ' news#' become Grammar, Listening and news; the
        // lowercase grammar is a repeat of Grammar.
        QTest::newRow("mixed") << "Grammar, #Listening;grammar\n news#" << QStringList{"Grammar", "Listening", "news"};
        QTest::newRow("full-width separators") << "語彙，文法；語彙" << QStringList{"語彙", "文法"};
        QTest::newRow("only separators") << ",;\n，；" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("only number signs") << "###, ##" << QStringList();
        // Trimming happens before the signs are stripped, so the space left behind after # stays
        // in the tag.
        QTest::newRow("sign space word") << "# word" << QStringList{" word"};
        // The expected result keeps the CRLF text whole as one tag.
        QTest::newRow("crlf is not a separator") << "a\r\nb" << QStringList{"a\r\nb"};
        // C# loses its trailing sign to give C; #C# is trimmed, then stripped to C, which repeats
        // and is dropped.
        QTest::newRow("inner number sign kept") << "C#, #C# " << QStringList{"C"};
    }
    void category()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, tags);
        QJsonObject o = minimalProject();
        o["category"] = category;
        QCOMPARE(ClipProject::fromJson(o).tags, tags);
    }

    void categoryAgainstTags()
    {
        // A non-empty tags array wins over category and is kept exactly as written, trailing space
        // included; an empty array lets category supply the tags. category is type-checked even
        // when tags are the ones used.
        QJsonObject o = minimalProject();
        o["category"] = "Grammar";
        o["tags"] = QJsonArray{"a", "a "};
        QCOMPARE(ClipProject::fromJson(o).tags, (QStringList{"a", "a "}));
        o["tags"] = QJsonArray();
        QCOMPARE(ClipProject::fromJson(o).tags, QStringList{"Grammar"});
        o["category"] = 3;
        QVERIFY_THROWS_EXCEPTION(DecodingError, ClipProject::fromJson(o));
        o["tags"] = QJsonArray{"kept"};
        QVERIFY_THROWS_EXCEPTION(DecodingError, ClipProject::fromJson(o));
    }

    void legacyFixtureIsRewrittenInCurrentForm()
    {
        ManualClock clock(kReading); // whole seconds, as the files hold them
        const auto p = ClipProject::fromJson(readFixture("legacy_project.json"), {DateCoding::Iso8601, &clock});
        QCOMPARE(p.tags, (QStringList{"Grammar", "Listening", "news"}));
        QCOMPARE(p.processStatus, ProcessStatus::completed);
        QCOMPARE(p.clips.size(), 1);
        QCOMPARE(p.clips[0].learningAnalyses.size(), 1);
        QCOMPARE(p.clips[0].learningAnalysis()->schemaVersion, 1);
        // Re-encoding writes only current keys, so category, unknownKey and the clip's
        // learningAnalysis are absent. Decoding that output gives back an equal project.
        const QJsonObject back = p.toJson();
        QVERIFY(!back.contains("category"));
        QVERIFY(!back.contains("unknownKey"));
        QCOMPARE(back["tags"].toArray().size(), 3);
        const QJsonObject clip = back["clips"].toArray()[0].toObject();
        QVERIFY(!clip.contains("learningAnalysis"));
        QCOMPARE(clip["learningAnalyses"].toObject().size(), 1);
        QCOMPARE(ClipProject::fromJson(back), p);
    }

    // Rows give a settings object and the three values expected after decoding; absent or null
    // members fall back to the defaults 1.0, true and false.
    void settings_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("difficultOnly");
        QTest::newRow("empty") << QJsonObject() << 1.0 << true << false;
        QTest::newRow("rate only") << QJsonObject{{"playbackRate", 0.75}} << 0.75 << true << false;
        QTest::newRow("nulls") << QJsonObject{{"playbackRate", QJsonValue::Null}, {"autoRepeatEnabled", QJsonValue::Null}}
                               << 1.0 << true << false;
        QTest::newRow("all") << QJsonObject{{"playbackRate", 1.25}, {"autoRepeatEnabled", false}, {"loopDifficultOnly", true}}
                             << 1.25 << false << true;
    }
    void settings()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(double, rate);
        QFETCH(bool, repeat);
        QFETCH(bool, difficultOnly);
        QJsonObject o = minimalProject();
        o["settings"] = settings;
        const auto s = ClipProject::fromJson(o).settings;
        QCOMPARE(s.playbackRate, rate);
        QCOMPARE(s.autoRepeatEnabled, repeat);
        QCOMPARE(s.loopDifficultOnly, difficultOnly);
        // toJson writes all three settings whatever the input held.
        QCOMPARE(s.toJson().size(), 3);
        QCOMPARE(ProjectSettings::repeatDelay, 1.0);
        // defaultsFromUserPreferences is expected to equal a default-constructed ProjectSettings
        // here.
        QCOMPARE(ProjectSettings::defaultsFromUserPreferences(), ProjectSettings());
    }

    // Same shape as the clip rows: one key is set or removed per row on minimalProject. Enum names
    // are case-sensitive, so Audio is rejected, and nested settings and clips are checked just as
    // strictly.
    void projectDecodingFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("missing id") << "id" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("missing name") << "name" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("name number") << "name" << QJsonValue(1);
        QTest::newRow("process status") << "processStatus" << QJsonValue("done");
        QTest::newRow("media type") << "mediaFileType" << QJsonValue("Audio");
        QTest::newRow("caption type") << "captionFileType" << QJsonValue("txt");
        QTest::newRow("tag number") << "tags" << QJsonValue(QJsonArray{"a", 1});
        QTest::newRow("tags text") << "tags" << QJsonValue("a");
        QTest::newRow("photo number") << "photoPath" << QJsonValue(1);
        QTest::newRow("settings rate text") << "settings" << QJsonValue(QJsonObject{{"playbackRate", "1"}});
        QTest::newRow("settings rate infinite")
            << "settings" << QJsonValue(QJsonObject{{"playbackRate", std::numeric_limits<double>::infinity()}});
        QTest::newRow("settings flag number") << "settings" << QJsonValue(QJsonObject{{"autoRepeatEnabled", 1}});
        QTest::newRow("settings list") << "settings" << QJsonValue(QJsonArray());
        QTest::newRow("bad clip") << "clips" << QJsonValue(QJsonArray{QJsonObject{{"id", "x"}}});
        QTest::newRow("clip not object") << "clips" << QJsonValue(QJsonArray{1});
        // lastStudiedAt must be date text, not a number.
        QTest::newRow("last studied") << "lastStudiedAt" << QJsonValue(12);
    }
    void projectDecodingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject o = minimalProject();
        if (value.isUndefined())
            o.remove(key);
        else
            o[key] = value;
        QVERIFY_THROWS_EXCEPTION(DecodingError, ClipProject::fromJson(o));
        // One bad project fails the whole list.
        QVERIFY_THROWS_EXCEPTION(DecodingError, projectsFromJson(QJsonArray{minimalProject(), o}));
    }

    void projectRoundTripAndCounts()
    {
        ClipProject p(QUuid::createUuid(), "P", {"t1"}, "/x/photo.png", "a.mp3", "/x/a.mp3", MediaFileType::audio, "a.srt",
                      "/x/a.srt", CaptionFileType::srt, ProcessStatus::failed, "boom", {}, kReading,
                      ProjectSettings{0.5, false, true}, kReading, kReading.addSecs(10));
        for (int i = 0; i < 4; ++i) {
            ClipEntry c;
            c.id = QUuid::createUuid();
            c.projectId = p.id;
            c.index = i + 1;
            // Only the third clip is learned, so learnedCount is 1 and learnedProgress is 1 / 4 =
            // 0.25.
            c.status = i == 2 ? ClipStatus::learned : ClipStatus::new_;
            c.createdAt = c.updatedAt = kReading;
            p.clips.append(c);
        }
        QCOMPARE(p.learnedCount(), 1);
        QCOMPARE(p.learnedProgress(), 0.25);
        // A round trip through the list functions must reproduce the project, its four clips
        // included.
        const QJsonArray list = projectsToJson({p});
        QCOMPARE(projectsFromJson(list), QList{p});
        QCOMPARE(list[0].toObject().keys().size(), 17);
        // Ids are written in upper case without braces.
        QCOMPARE(list[0].toObject()["id"].toString(), p.id.toString(QUuid::WithoutBraces).toUpper());
    }

    void existingFiles()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("cover.png"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The hasExisting checks look at the path on disk: the empty file counts as a photo, a
        // directory counts for media, and a path with nothing behind it does not.
        ClipProject p;
        p.photoPath = dir.filePath("cover.png");
        p.mediaFilePath = dir.path(); // any kind of item
        p.captionFilePath = dir.filePath("missing.srt");
        QVERIFY(p.hasExistingPhoto());
        QVERIFY(p.hasExistingMediaFile());
        QVERIFY(!p.hasExistingCaptionFile());
    }
};

// Runs the test class without creating a GUI application object.
QTEST_GUILESS_MAIN(TestClipRecords)
#include "tst_clip_records.moc"
