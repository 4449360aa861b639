/*
 * Tests the learning-analysis records. It covers the normalised source-text hash and the cache key
 * built from provider, model, hash, language and schema version. It also covers JSON decoding with
 * its defaults and failures, and the checks that decide whether a stored analysis is current for a
 * clip and provider. Last, it checks the choice of text and language for speaking a word item. The
 * JSON fixtures come from analysisJson and itemJson, and the clip, provider and analysis helpers
 * share one fixed provider id so that only the varied field differs.
 */
#include "model/AIProviderConfig.h"
#include "model/ClipEntry.h"
#include "model/ClipLearningAnalysis.h"
#include "support/Clock.h"
#include "support/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace lumaro;

namespace {

// Fixed provider id parsed from lower-case text; analysisJson writes the same id in upper case,
// and the cache key shows it in lower case.
const QUuid kProvider = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));

// QJsonDocument::object yields an empty object when text is not a JSON object.
QJsonObject objectFrom(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// One word item with one example; every key here is required, as the item and example rows of
// decodingFailures check.
QJsonObject itemJson()
{
    return objectFrom(R"({"id":"11111111-2222-3333-4444-555555555555","originalText":"猫","normalizedForm":"猫",
        "reading":"ねこ","meaning":"cat","usageNote":"common","examples":[
        {"id":"11111111-2222-3333-4444-555555555556","text":"猫がいる","meaning":"There is a cat"}]})");
}

// The schema version and both dates are given so that a round trip writes them back unchanged; the
// hash comes from the real function, not a literal.
QJsonObject analysisJson()
{
    QJsonObject o;
    o["id"] = "AAAAAAAA-2222-3333-4444-555555555555";
    o["clipID"] = "BBBBBBBB-2222-3333-4444-555555555555";
    o["sourceTextHash"] = clipLearningSourceHash(QStringLiteral("Hello world"));
    o["providerID"] = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    o["providerName"] = "AI";
    o["model"] = "gpt-x";
    o["explanationLanguage"] = "japanese";
    o["schemaVersion"] = 3;
    o["items"] = QJsonArray{itemJson()};
    o["generatedAt"] = "2024-05-01T08:30:00Z";
    o["updatedAt"] = "2024-05-01T08:31:00Z";
    return o;
}

AIProviderConfig provider(QString model = QStringLiteral("gpt-x"))
{
    return AIProviderConfig(kProvider, "AI", "https://a", std::move(model), AIProviderPurpose::wordClips, std::nullopt, {},
                            "k", 3, true, {}, {});
}

ClipEntry clip(QString text)
{
    ClipEntry c;
    c.id = QUuid::createUuid();
    c.text = std::move(text);
    return c;
}

// Dates are left empty; the language goes through the constructor, which stores system as english.
ClipLearningAnalysis analysisFor(const QString& text, LumaroLanguage lang = LumaroLanguage::english,
                                 QString model = QStringLiteral("gpt-x"))
{
    return ClipLearningAnalysis(QUuid::createUuid(), QUuid::createUuid(), clipLearningSourceHash(text), kProvider, "AI",
                                std::move(model), lang, ClipLearningAnalysisSchema::currentVersion, {}, {}, {});
}

LearningWordItem word(QString original, QString normalized, QString reading)
{
    LearningWordItem w;
    w.originalText = std::move(original);
    w.normalizedForm = std::move(normalized);
    w.reading = std::move(reading);
    return w;
}

} // namespace

class TestLearningAnalysis : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows pair two texts with whether their hashes should match. Normalisation lowercases,
    // collapses any whitespace run, ideographic space included, to one space, and trims the ends.
    // It never removes the space between words.
    void sourceHash_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("white space runs") << " Hello\tbig  world\n" << "hello big world" << true;
        QTest::newRow("case") << "HELLO World" << "hello world" << true;
        QTest::newRow("unicode space") << "a\u3000b" << "a b" << true;
        QTest::newRow("space removed") << "hello world" << "helloworld" << false;
    }
    void sourceHash()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(clipLearningSourceHash(a) == clipLearningSourceHash(b), same);
        // Every hash is 16 characters long.
        QCOMPARE(clipLearningSourceHash(a).size(), 16);
    }

    void sourceHashKnownValues()
    {
        // Blank text normalises to the empty string, so it hashes just like QString().
        QCOMPARE(clipLearningSourceHash(QString()), QStringLiteral("cbf29ce484222325"));
        QCOMPARE(clipLearningSourceHash(QStringLiteral(" \n\t ")), QStringLiteral("cbf29ce484222325"));
        // FNV-1a 64 of "a".
        QCOMPARE(clipLearningSourceHash(QStringLiteral("A")), QStringLiteral("af63dc4c8601ec8c"));
    }

    void cacheKey()
    {
        const QChar us(0x1F);
        // The key joins five fields with the 0x1F unit separator: v plus the version, the provider
        // id in lower case without braces, and the language name with system mapped to english.
        // Then come the hash and the model, trimmed but with its case kept.
        const QString key = ClipLearningAnalysis::cacheKey(kProvider, QStringLiteral("  Model-X \n"),
                                                           QStringLiteral("0123456789abcdef"), LumaroLanguage::system, 3);
        QCOMPARE(key, QStringLiteral("v3") + us + QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff") + us
                          + QStringLiteral("english") + us + QStringLiteral("0123456789abcdef") + us
                          + QStringLiteral("Model-X"));
        // Spaces around the model, and system versus english, make no difference to the key.
        QCOMPARE(ClipLearningAnalysis::cacheKey(kProvider, "m", "h", LumaroLanguage::english, 3),
                 ClipLearningAnalysis::cacheKey(kProvider, " m ", "h", LumaroLanguage::system, 3));
        // Enum names appear as written, capitals included.
        QVERIFY(ClipLearningAnalysis::cacheKey(kProvider, "m", "h", LumaroLanguage::chineseSimplified, 3)
                    .contains(QStringLiteral("chineseSimplified")));
    }

    void roundTrip()
    {
        // Decoding and then encoding must reproduce analysisJson exactly, upper-case ids included.
        const auto a = ClipLearningAnalysis::fromJson(analysisJson());
        QCOMPARE(a.items.size(), 1);
        QCOMPARE(a.items[0].examples[0].meaning, QStringLiteral("There is a cat"));
        QCOMPARE(a.explanationLanguage, LumaroLanguage::japanese);
        QCOMPARE(a.toJson(), analysisJson());
        // Offsets are optional on items: absent ones are not written, and present whole-number
        // ones survive a round trip.
        QVERIFY(!a.items[0].toJson().contains("startOffset"));
        QVERIFY(!a.items[0].toJson().contains("endOffset"));
        QJsonObject withOffsets = itemJson();
        withOffsets["startOffset"] = 0;
        withOffsets["endOffset"] = 1;
        QCOMPARE(LearningWordItem::fromJson(withOffsets).toJson(), withOffsets);
    }

    void decodingDefaults()
    {
        ManualClock clock(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QJsonObject o = analysisJson();
        // A missing schemaVersion defaults to 1, which also makes the cache key start with v1. A
        // missing or null date takes the clock's current time.
        o.remove("schemaVersion");
        o["explanationLanguage"] = "system";
        o.remove("generatedAt");
        o["updatedAt"] = QJsonValue::Null;
        const auto a = ClipLearningAnalysis::fromJson(o, {DateCoding::Iso8601, &clock});
        QCOMPARE(a.schemaVersion, 1);
        QVERIFY(a.cacheKey().startsWith(QStringLiteral("v1\u001f")));
        QCOMPARE(a.explanationLanguage, LumaroLanguage::english);
        QCOMPARE(a.generatedAt, clock.now());
        QCOMPARE(a.updatedAt, clock.now());
        // Even without a clock in the options, a missing language reads as english.
        o.remove("explanationLanguage");
        QCOMPARE(ClipLearningAnalysis::fromJson(o).explanationLanguage, LumaroLanguage::english);
    }

    // Each row names a key on the analysis, on its one item (items. prefix) or on that item's
    // first example (examples. prefix); Undefined means the key is removed.
    void decodingFailures_data()
    {
        QTest::addColumn<QByteArray>("path"); // "key" or "items.key" or "examples.key"
        QTest::addColumn<QJsonValue>("value");
        for (const char* k : {"id", "clipID", "sourceTextHash", "providerID", "providerName", "model", "items"})
            QTest::addRow("missing %s", k) << QByteArray(k) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("language") << QByteArray("explanationLanguage") << QJsonValue("french");
        QTest::newRow("version text") << QByteArray("schemaVersion") << QJsonValue("3");
        QTest::newRow("items not list") << QByteArray("items") << QJsonValue(QJsonObject());
        QTest::newRow("item not object") << QByteArray("items") << QJsonValue(QJsonArray{1});
        QTest::newRow("date") << QByteArray("generatedAt") << QJsonValue("yesterday");
        for (const char* k : {"id", "originalText", "normalizedForm", "reading", "meaning", "usageNote", "examples"})
            QTest::addRow("item missing %s", k) << QByteArray("items.") + k << QJsonValue(QJsonValue::Undefined);
        // Offsets must be whole numbers.
        QTest::newRow("item offset fraction") << QByteArray("items.startOffset") << QJsonValue(1.5);
        for (const char* k : {"id", "text", "meaning"})
            QTest::addRow("example missing %s", k) << QByteArray("examples.") + k << QJsonValue(QJsonValue::Undefined);
    }
    void decodingFailures()
    {
        QFETCH(QByteArray, path);
        QFETCH(QJsonValue, value);
        // Sets or removes one key on whichever object the path points to.
        auto apply = [&](QJsonObject& o, const QString& k) {
            if (value.isUndefined())
                o.remove(k);
            else
                o[k] = value;
        };
        QJsonObject o = analysisJson();
        QJsonObject item = itemJson();
        if (path.startsWith("items.")) {
            // mid(6) drops the items. prefix; below, mid(9) drops the examples. prefix.
            apply(item, QString::fromLatin1(path.mid(6)));
            o["items"] = QJsonArray{item};
        } else if (path.startsWith("examples.")) {
            // The changed copies must be written back into their parents, since QJsonObject and
            // QJsonArray hold values, not references.
            QJsonObject ex = item["examples"].toArray()[0].toObject();
            apply(ex, QString::fromLatin1(path.mid(9)));
            item["examples"] = QJsonArray{ex};
            o["items"] = QJsonArray{item};
        } else {
            apply(o, QString::fromLatin1(path));
        }
        QVERIFY_THROWS_EXCEPTION(DecodingError, ClipLearningAnalysis::fromJson(o));
    }

    void initialiserStoresSystemAsEnglish()
    {
        QCOMPARE(analysisFor("x", LumaroLanguage::system).explanationLanguage, LumaroLanguage::english);
        QCOMPARE(analysisFor("x", LumaroLanguage::japanese).explanationLanguage, LumaroLanguage::japanese);
    }

    void currentAndStale()
    {
        // The provider model ' gpt-x ' matches the analysis model gpt-x after trimming.
        const auto p = provider(QStringLiteral(" gpt-x "));
        const auto a = analysisFor("Hello  world");
        QVERIFY(a.isCurrent(clip("hello world"), p, LumaroLanguage::system));
        QVERIFY(!a.isStale(clip("HELLO WORLD"), &p, LumaroLanguage::english));
        // Different words change the hash, and a different explanation language fails too.
        QVERIFY(!a.isCurrent(clip("hello there"), p, LumaroLanguage::english));
        QVERIFY(!a.isCurrent(clip("hello world"), p, LumaroLanguage::japanese));
        // With no provider to compare against, the analysis counts as stale.
        QVERIFY(a.isStale(clip("hello world"), nullptr, LumaroLanguage::english));
        QVERIFY(!a.isCurrent(clip("hello world"), provider(QStringLiteral("gpt-y")), LumaroLanguage::english));
        // Only the provider's model is trimmed.
        QVERIFY(!analysisFor("hello world", LumaroLanguage::english, " gpt-x").isCurrent(clip("hello world"), p,
                                                                                         LumaroLanguage::english));
        // Setting schemaVersion to 2 makes the analysis stale, and a different provider id makes
        // it not current.
        auto old = a;
        old.schemaVersion = 2;
        QVERIFY(old.isStale(clip("hello world"), &p, LumaroLanguage::english));
        auto other = a;
        other.providerID = QUuid::createUuid();
        QVERIFY(!other.isCurrent(clip("hello world"), p, LumaroLanguage::english));
    }

    // Rows give the three word fields, the expected spoken text and the expected language. The
    // spoken text is the first of original, normalised form and reading that is not blank,
    // trimmed. For language, a Latin letter gives english even beside kana, digits take the
    // language of the reading's script, and kana gives japanese. Han gives japanese with a kana
    // reading and chinese otherwise, and full-width Latin gives none.
    void speechText_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("language"); // -1 none
        QTest::newRow("latin and kana") << "Tシャツ" << "" << "てぃーしゃつ" << "Tシャツ" << int(TextToSpeechLanguage::english);
        QTest::newRow("han, hiragana reading") << "学生" << "学生" << "がくせい" << "学生" << int(TextToSpeechLanguage::japanese);
        QTest::newRow("han, pinyin reading") << "学生" << "" << "xuésheng" << "学生" << int(TextToSpeechLanguage::chinese);
        QTest::newRow("kana") << " ねこ " << "" << "" << "ねこ" << int(TextToSpeechLanguage::japanese);
        QTest::newRow("half-width kana") << "ｶﾀ" << "" << "" << "ｶﾀ" << int(TextToSpeechLanguage::japanese);
        // All three fields are blank, so the text is empty and no language is detected.
        QTest::newRow("blank") << "  " << "\n" << " " << "" << -1;
        QTest::newRow("digits, latin reading") << "1-2" << "" << "one two" << "1-2" << int(TextToSpeechLanguage::english);
        QTest::newRow("digits, kana reading") << "100" << "" << "ひゃく" << "100" << int(TextToSpeechLanguage::japanese);
        QTest::newRow("digits, han reading") << "100" << "" << "一百" << "100" << int(TextToSpeechLanguage::chinese);
        QTest::newRow("full-width latin") << "ＡＢＣ" << "" << "" << "ＡＢＣ" << -1;
        QTest::newRow("falls to normalized") << " " << "走る" << "はしる" << "走る" << int(TextToSpeechLanguage::japanese);
        QTest::newRow("falls to reading") << "" << "" << " ni hao " << "ni hao" << int(TextToSpeechLanguage::english);
        QTest::newRow("extension B han") << "\U00020000" << "" << "" << "\U00020000" << int(TextToSpeechLanguage::chinese);
    }
    void speechText()
    {
        QFETCH(QString, original);
        QFETCH(QString, normalized);
        QFETCH(QString, reading);
        QFETCH(QString, text);
        QFETCH(int, language);
        const auto w = word(original, normalized, reading);
        QCOMPARE(w.textToSpeechText(), text);
        const auto detected = w.detectedTextToSpeechLanguage();
        QCOMPARE(detected ? int(*detected) : -1, language);
    }
};

QTEST_GUILESS_MAIN(TestLearningAnalysis)
#include "tst_learning_analysis.moc"
