/*
 * Checks the provider configuration record: per-purpose defaults, JSON reading and writing under
 * two date codings, the errors raised for bad input, and its trimmed or defaulted views. full()
 * builds one complete object with dates as numbers, and each test edits a copy of it.
 * kProviderList reads and writes those numbers, while the no-argument toJson and fromJson use text
 * dates. The JSON reader and the constructor normalise the language list the same way.
 */
#include "model/AIProviderConfig.h"
#include "support/Dates.h"
#include "support/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QTest>

using namespace lumaro;
using TTS = TextToSpeechLanguage;

namespace {

// A fixed id lets the object written back be compared key for key with full().
const char* kId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// Every key is present, optional ones included, so removing one key at a time shows which keys are
// required.
QJsonObject full(AIProviderPurpose purpose = AIProviderPurpose::textToSpeech)
{
    QJsonObject o;
    o["id"] = QString::fromLatin1(kId);
    o["name"] = "Speech";
    o["baseURL"] = "https://example.com";
    o["model"] = "m";
    o["purpose"] = rawValue(purpose);
    o["voice"] = "Cherry";
    o["ttsLanguages"] = QJsonArray{"english"};
    o["apiKeyKeychainID"] = "ai-provider-X";
    o["credentialStorageVersion"] = 3;
    o["isDefault"] = true;
    // The half second checks that fractions survive the numeric coding but not the text one.
    o["createdAt"] = 700000000.5;
    o["updatedAt"] = 700000100.0;
    return o;
}

const RecordCoding kProviderList{DateCoding::ReferenceSeconds, nullptr};

AIProviderConfig make(AIProviderPurpose purpose, QString name, std::optional<QString> voice = std::nullopt)
{
    return AIProviderConfig(QUuid::createUuid(), std::move(name), QString(), QString(), purpose, std::move(voice), {},
                            QString(), 3, false, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
}

} // namespace

class TestAIProviderConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void purposeDefaults()
    {
        QCOMPARE(allCases<AIProviderPurpose>(), (QList{AIProviderPurpose::wordClips, AIProviderPurpose::textToSpeech}));
        QCOMPARE(displayName(AIProviderPurpose::wordClips), QStringLiteral("Vocabulary analysis"));
        QCOMPARE(displayName(AIProviderPurpose::textToSpeech), QStringLiteral("Text-to-speech"));
        QCOMPARE(defaultModel(AIProviderPurpose::wordClips), QStringLiteral("gpt-4o-mini"));
        QCOMPARE(defaultModel(AIProviderPurpose::textToSpeech), QStringLiteral("qwen3-tts-flash"));
        QCOMPARE(defaultVoice(AIProviderPurpose::textToSpeech), QStringLiteral("Cherry"));
        QCOMPARE(defaultVoice(AIProviderPurpose::wordClips), QString());
        const QUrl openai(defaultBaseURL(AIProviderPurpose::wordClips));
        QCOMPARE(openai.scheme(), QStringLiteral("https"));
        QVERIFY(openai.path().isEmpty());
        const QUrl dash(defaultBaseURL(AIProviderPurpose::textToSpeech));
        QCOMPARE(dash.scheme(), QStringLiteral("https"));
        QCOMPARE(dash.path(), QStringLiteral("/api/v1/services/aigc/multimodal-generation/generation"));
        QVERIFY(!dash.host().contains(QStringLiteral("intl")));
        QVERIFY(!fromRaw<AIProviderPurpose>(u"WordClips"));
    }

    void roundTripWithReferenceSeconds()
    {
        const auto c = AIProviderConfig::fromJson(full(), kProviderList);
        QCOMPARE(c.createdAt, *dateFromReferenceSeconds(700000000.5));
        QCOMPARE(c.ttsLanguages, QList{TTS::english});
        const QJsonObject back = c.toJson(kProviderList);
        // Writing with the same coding reproduces every key of full(), so nothing is dropped,
        // renamed or reformatted on the way through.
        QCOMPARE(back, full());
        QCOMPARE(AIProviderConfig::fromJson(back, kProviderList), c);
        // ISO form for the storage files.
        const QJsonObject iso = c.toJson();
        QCOMPARE(iso["updatedAt"].toString(), QStringLiteral("2023-03-08T20:28:20Z"));
        const auto viaIso = AIProviderConfig::fromJson(iso);
        QCOMPARE(viaIso.updatedAt, c.updatedAt);
        // The half second of 700000000.5 is lost, so the text form cuts fractions down rather than
        // rounding them up.
        QCOMPARE(viaIso.createdAt, c.createdAt.addMSecs(-500)); // whole seconds in the files
    }

    void decodingDefaultsAndNormalisation()
    {
        QJsonObject o = full();
        o.remove("purpose");
        o["ttsLanguages"] = QJsonArray{"japanese"};
        o.remove("credentialStorageVersion");
        o["voice"] = QJsonValue::Null;
        auto c = AIProviderConfig::fromJson(o, kProviderList);
        // A missing purpose reads as wordClips, and for that purpose the language list is emptied,
        // so the japanese entry goes.
        QCOMPARE(c.purpose, AIProviderPurpose::wordClips);
        QVERIFY(c.ttsLanguages.isEmpty());
        // A missing version reads as 0 and a null voice as no voice, which toJson then leaves out.
        // ttsLanguages is written even when empty.
        QCOMPARE(c.credentialStorageVersion, 0);
        QVERIFY(!c.voice);
        QVERIFY(!c.toJson(kProviderList).contains("voice"));
        QVERIFY(c.toJson(kProviderList).contains("ttsLanguages"));

        o = full();
        o["ttsLanguages"] = QJsonArray{"japanese", "english", "japanese"};
        // Duplicates are dropped, and the list comes out in a fixed order, english before
        // japanese, whatever order it was read in.
        QCOMPARE(AIProviderConfig::fromJson(o, kProviderList).ttsLanguages, (QList{TTS::english, TTS::japanese}));
        o.remove("ttsLanguages");
        QVERIFY(AIProviderConfig::fromJson(o, kProviderList).ttsLanguages.isEmpty());
        // Nothing is trimmed when reading.
        o["name"] = "  ";
        QCOMPARE(AIProviderConfig::fromJson(o, kProviderList).name, QStringLiteral("  "));
    }

    void decodingFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // Undefined = remove
        // Each required key gets a row that removes it. purpose, ttsLanguages and
        // credentialStorageVersion are not listed because reading gives them defaults.
        for (const char* k : {"id", "name", "baseURL", "model", "apiKeyKeychainID", "isDefault", "createdAt", "updatedAt"})
            QTest::addRow("missing %s", k) << QString::fromLatin1(k) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null name") << "name" << QJsonValue(QJsonValue::Null);
        QTest::newRow("purpose unknown") << "purpose" << QJsonValue("speech");
        // An unknown language fails the whole record instead of being dropped like a duplicate.
        QTest::newRow("language unknown") << "ttsLanguages" << QJsonValue(QJsonArray{"english", "french"});
        QTest::newRow("language not text") << "ttsLanguages" << QJsonValue(QJsonArray{1});
        QTest::newRow("languages not list") << "ttsLanguages" << QJsonValue("english");
        // Optional or not, a present key must hold the right type: a fractional version, a text
        // flag or a text date under the numeric coding all throw.
        QTest::newRow("version fraction") << "credentialStorageVersion" << QJsonValue(2.5);
        QTest::newRow("isDefault text") << "isDefault" << QJsonValue("true");
        QTest::newRow("date as text") << "createdAt" << QJsonValue("2024-01-01T00:00:00Z");
        // A number too large to become a date is refused rather than clamped.
        QTest::newRow("date huge") << "createdAt" << QJsonValue(1e300);
        QTest::newRow("bad uuid") << "id" << QJsonValue("not-a-uuid");
        QTest::newRow("voice number") << "voice" << QJsonValue(3);
    }
    void decodingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject o = full();
        if (value.isUndefined())
            o.remove(key);
        else
            o[key] = value;
        QVERIFY_THROWS_EXCEPTION(DecodingError, AIProviderConfig::fromJson(o, kProviderList));
    }

    void initialiserNormalisesLanguages()
    {
        // The constructor applies the same rules as reading: a wordClips record keeps no languages
        // even when given one, and chinese sorts before japanese.
        const AIProviderConfig words(QUuid::createUuid(), "n", "u", "m", AIProviderPurpose::wordClips, std::nullopt,
                                     {TTS::english}, "k", 3, true, {}, {});
        QVERIFY(words.ttsLanguages.isEmpty());
        const AIProviderConfig speech(QUuid::createUuid(), "n", "u", "m", AIProviderPurpose::textToSpeech, std::nullopt,
                                      {TTS::japanese, TTS::chinese, TTS::japanese}, "k", 3, true, {}, {});
        QCOMPARE(speech.ttsLanguages, (QList{TTS::chinese, TTS::japanese}));
        QVERIFY(AIProviderConfig::normalizedTTSLanguages({}).isEmpty());
    }

    void normalisedViews()
    {
        // A blank name, spaces included, falls back to a name chosen by purpose; any other name is
        // trimmed.
        QCOMPARE(make(AIProviderPurpose::textToSpeech, "  ").displayName(), QStringLiteral("Alibaba Bailian TTS"));
        QCOMPARE(make(AIProviderPurpose::wordClips, "").displayName(), QStringLiteral("Vocabulary Analysis AI"));
        QCOMPARE(make(AIProviderPurpose::wordClips, " My AI\n").displayName(), QStringLiteral("My AI"));
        // The voice is trimmed. A blank or missing voice falls back to the default only for
        // textToSpeech, while a wordClips record keeps a voice that was set explicitly.
        QCOMPARE(make(AIProviderPurpose::textToSpeech, "x").normalizedVoice(), QStringLiteral("Cherry"));
        QCOMPARE(make(AIProviderPurpose::textToSpeech, "x", QStringLiteral("  ")).normalizedVoice(), QStringLiteral("Cherry"));
        QCOMPARE(make(AIProviderPurpose::wordClips, "x").normalizedVoice(), QString());
        QCOMPARE(make(AIProviderPurpose::wordClips, "x", QStringLiteral(" Ethan ")).normalizedVoice(), QStringLiteral("Ethan"));
        auto c = make(AIProviderPurpose::wordClips, "x");
        c.baseURL = QStringLiteral("  https://a.example/v1 \n");
        c.model = QStringLiteral("\tgpt-x ");
        QCOMPARE(c.normalizedBaseURL(), QStringLiteral("https://a.example/v1"));
        QCOMPARE(c.normalizedModel(), QStringLiteral("gpt-x"));
        // A blank URL gives an empty string, not the purpose's default base URL.
        c.baseURL = QStringLiteral(" \n ");
        QCOMPARE(c.normalizedBaseURL(), QString());
    }
};

QTEST_GUILESS_MAIN(TestAIProviderConfig)
#include "tst_ai_provider_config.moc"
