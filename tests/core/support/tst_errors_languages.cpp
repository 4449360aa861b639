/*
 * Qt Test checks for user-facing errors and language settings. They cover the fixed message for
 * each LumaroError kind, both through errorDescription() and what(), and how the AI provider
 * request failure message is built from the HTTP status and the provider's text. They also cover
 * error equality and the mapping of each app language to its raw string, effective language,
 * explanation name and locale. Further tests check how currentLumaroLanguage reads the stored
 * setting from a key-value store, the text-to-speech language labels, and the exact defaults key
 * strings.
 */
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "support/LumaroError.h"
#include "support/LumaroLanguage.h"

#include <QTest>

using namespace lumaro;
using Kind = LumaroError::Kind;

class TestErrorsLanguages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void messages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The kind goes into the data column as an int and messages() casts it back to Kind.
        auto row = [](const char* name, Kind k, const char* text) {
            QTest::newRow(name) << int(k) << QString::fromUtf8(text);
        };
        row("media", Kind::unsupportedMediaFile, "This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM.");
        row("caption", Kind::unsupportedCaptionFile, "This caption format is not supported. Use LRC, SRT, or VTT.");
        row("photo", Kind::unsupportedPhotoFile, "This image format is not supported.");
        row("timestamps", Kind::invalidCaptionTimestamps, "Some caption timestamps are invalid.");
        row("empty", Kind::emptyCaptionFile, "The caption file is empty.");
        row("copy", Kind::failedToCopyImportedFile, "Couldn\u2019t copy the imported file.");
        row("read", Kind::failedToReadCaptionFile, "Couldn\u2019t read the caption file.");
        row("process", Kind::failedToProcessClips, "Couldn\u2019t process clips.");
        row("export", Kind::failedToExportData, "Couldn\u2019t export local data.");
        row("import", Kind::failedToImportData, "Couldn\u2019t import local data.");
        row("no provider", Kind::noAIProviderConfigured, "Set up a vocabulary analysis provider in Settings first.");
        row("no tts", Kind::noAITTSProviderConfigured, "Set up a text-to-speech provider in Settings first.");
        row("too many", Kind::tooManyAITTSProviders, "You can add up to 5 text-to-speech providers.");
        row("key", Kind::missingAIProviderAPIKey, "The selected AI provider needs an API key.");
        row("analyze", Kind::failedToAnalyzeClip, "Couldn\u2019t generate vocabulary analysis.");
        row("speech", Kind::failedToGenerateSpeech, "Couldn\u2019t generate speech audio.");
    }
    void messages()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const LumaroError e(static_cast<Kind>(kind));
        QCOMPARE(e.errorDescription(), message);
        // what() returns bytes that must decode as UTF-8 to the same text, so the typographic
        // apostrophe has to survive that round trip.
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }

    void requestFailedMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // Text that is only spaces and line breaks, CRLF included, counts as no message, so no ":
        // ..." suffix is added.
        QTest::newRow("blank") << 401 << " \n \r\n " << "AI provider request failed (HTTP 401).";
        QTest::newRow("empty") << 500 << "" << "AI provider request failed (HTTP 500).";
        // The provider text is trimmed before use: "  slow down \n" with 429 gives "AI provider
        // request failed (HTTP 429): slow down".
        QTest::newRow("trimmed") << 429 << "  slow down \n" << "AI provider request failed (HTTP 429): slow down";
    }
    void requestFailedMessage()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(LumaroError::aiProviderRequestFailed(status, message).description(), expected);
    }

    void equality()
    {
        QVERIFY(LumaroError(Kind::emptyCaptionFile) == LumaroError(Kind::emptyCaptionFile));
        QVERIFY(!(LumaroError(Kind::emptyCaptionFile) == LumaroError(Kind::failedToReadCaptionFile)));
        // Request failures compare both the status and the message text.
        QVERIFY(LumaroError::aiProviderRequestFailed(401, "a") == LumaroError::aiProviderRequestFailed(401, "a"));
        QVERIFY(!(LumaroError::aiProviderRequestFailed(401, "a") == LumaroError::aiProviderRequestFailed(402, "a")));
        // The comparison uses the raw message, so a trailing space alone makes the two errors
        // unequal even though both would describe the same after trimming.
        QVERIFY(!(LumaroError::aiProviderRequestFailed(401, "a") == LumaroError::aiProviderRequestFailed(401, "a ")));
    }

    void languageTable()
    {
        struct Row { LumaroLanguage lang; const char* raw; LumaroLanguage effective; const char* name; const char* locale; };
        // system resolves to english for its effective language, explanation name and locale,
        // while keeping its own raw value "system".
        const Row rows[] = {
            {LumaroLanguage::system, "system", LumaroLanguage::english, "English", "en"},
            {LumaroLanguage::english, "english", LumaroLanguage::english, "English", "en"},
            {LumaroLanguage::chineseSimplified, "chineseSimplified", LumaroLanguage::chineseSimplified, "Simplified Chinese", "zh-Hans"},
            {LumaroLanguage::japanese, "japanese", LumaroLanguage::japanese, "Japanese", "ja"},
        };
        for (const Row& r : rows) {
            QCOMPARE(rawValue(r.lang), QString::fromLatin1(r.raw));
            QCOMPARE(fromRaw<LumaroLanguage>(QString::fromLatin1(r.raw)), r.lang);
            QCOMPARE(effectiveLanguage(r.lang), r.effective);
            QCOMPARE(aiExplanationLanguageName(r.lang), QString::fromLatin1(r.name));
            QCOMPARE(localeIdentifier(r.lang), QString::fromLatin1(r.locale));
        }
        // allCases leaves out system, so only concrete languages are listed.
        QCOMPARE(allCases<LumaroLanguage>(),
                 (QList{LumaroLanguage::english, LumaroLanguage::chineseSimplified, LumaroLanguage::japanese}));
        // Raw lookup is case-sensitive and takes only raw values, so the display name "English" is
        // rejected.
        QVERIFY(!fromRaw<LumaroLanguage>(u"English"));
    }

    void currentLanguage_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<LumaroLanguage>("expected");
        // With nothing stored the result is english, while a stored "system" is returned as system
        // and not resolved.
        QTest::newRow("nothing") << QVariant() << LumaroLanguage::english;
        QTest::newRow("system") << QVariant(QStringLiteral("system")) << LumaroLanguage::system;
        QTest::newRow("japanese") << QVariant(QStringLiteral("japanese")) << LumaroLanguage::japanese;
        // An unrecognised string and a non-string value both fall back to english instead of
        // failing.
        QTest::newRow("unknown") << QVariant(QStringLiteral("klingon")) << LumaroLanguage::english;
        QTest::newRow("not text") << QVariant(7) << LumaroLanguage::english;
    }
    void currentLanguage()
    {
        QFETCH(QVariant, stored);
        QFETCH(LumaroLanguage, expected);
        // A fresh in-memory store for each row keeps one row's stored value from leaking into the
        // next.
        MemoryKeyValueStore defaults;
        // An invalid QVariant means the key stays unset, which is different from storing an empty
        // value.
        if (stored.isValid())
            defaults.setValue(DefaultsKey::appLanguage, stored);
        QCOMPARE(currentLumaroLanguage(defaults), expected);
    }

    void speechLanguages()
    {
        QCOMPARE(allCases<TextToSpeechLanguage>(),
                 (QList{TextToSpeechLanguage::english, TextToSpeechLanguage::chinese, TextToSpeechLanguage::japanese}));
        QCOMPARE(rawValue(TextToSpeechLanguage::chinese), QStringLiteral("chinese"));
        QCOMPARE(displayName(TextToSpeechLanguage::chinese), QStringLiteral("Chinese"));
        // Short labels are the two-letter uppercase codes, as shown here for Japanese and English.
        QCOMPARE(shortLabel(TextToSpeechLanguage::japanese), QStringLiteral("JA"));
        QCOMPARE(shortLabel(TextToSpeechLanguage::english), QStringLiteral("EN"));
        // Speech languages use "chinese" where the app language uses "chineseSimplified", so raw
        // values from one enum do not parse in the other.
        QVERIFY(!fromRaw<TextToSpeechLanguage>(u"chineseSimplified"));
    }

    void defaultsKeys()
    {
        // Stored settings are read and written under these exact strings, and each one carries the
        // "defaults." prefix.
        QCOMPARE(DefaultsKey::appLanguage, QStringLiteral("defaults.appLanguage"));
        QCOMPARE(DefaultsKey::aiProviders, QStringLiteral("defaults.aiProviders"));
        QCOMPARE(DefaultsKey::lastPlaybackSession, QStringLiteral("defaults.lastPlaybackSession"));
    }
};


QTEST_GUILESS_MAIN(TestErrorsLanguages)
#include "tst_errors_languages.moc"
