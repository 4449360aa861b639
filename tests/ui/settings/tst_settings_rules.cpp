/*
 * Qt Test cases pin down the rules of the AI provider settings pane: how editor drafts are made
 * from a purpose or from a stored provider, when saving is allowed, how input is trimmed and
 * checked, what rows, badges and editor titles read in each interface language, and how the
 * interface language is read from and written to defaults. Each data-driven test has a matching
 * _data method whose rows QTest runs one by one, fetching columns by name. The language tests
 * share CommandCenter::defaultCenter(), so an observer added there also sees posts made by models
 * or by the test itself.
 */
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "ui/settings/AIProviderEditorDraft.h"
#include "ui/settings/AIProviderSettingsText.h"
#include "ui/settings/SettingsLanguageModel.h"

#include <QTest>

using namespace lumaro;

namespace {

using Purpose = AIProviderPurpose;
using Tts = TextToSpeechLanguage;

// Builds a stored provider with a fresh UUID and with a name and model padded by spaces, so tests
// can tell trimmed output from stored values. Rows that pass version 2 expect the key to be
// flagged as needing re-entry or as needed, while the default of 3 shows no such flag.
AIProviderConfig provider(Purpose purpose, const QString& baseURL = QStringLiteral("https://api.example.com/v1"),
    std::optional<QString> voice = std::nullopt, QList<Tts> languages = {}, qint64 version = 3, bool isDefault = false)
{
    return AIProviderConfig(QUuid::createUuid(), QStringLiteral("  My AI  "), baseURL, QStringLiteral(" gpt-4o "),
        purpose, voice, languages, QStringLiteral("ai-provider-X"), version, isDefault, QDateTime::currentDateTimeUtc(),
        QDateTime::currentDateTimeUtc());
}

} // namespace

// QTest runs each private slot as a test function, and a slot named X_data supplies the rows for
// slot X.
class TestSettingsRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A draft for a new provider has no providerID, an empty voice, no languages and is marked
    // default; each call makes a new id, as the last check shows.
    void newAndEditedDrafts()
    {
        const auto speech = AIProviderEditorDraft::forPurpose(Purpose::textToSpeech);
        QVERIFY(!speech.providerID);
        QVERIFY(speech.voice.isEmpty());
        QVERIFY(speech.ttsLanguages.isEmpty());
        QVERIFY(speech.isDefault);
        QVERIFY(speech.id != AIProviderEditorDraft::forPurpose(Purpose::textToSpeech).id);

        // A stored speech provider without a voice opens with "Cherry"; the key is never loaded.
        const auto stored = provider(
            Purpose::textToSpeech, QStringLiteral("x"), std::nullopt, { Tts::japanese, Tts::english, Tts::japanese });
        // Editing copies the stored id into providerID but gives the draft its own id. A missing
        // voice becomes "Cherry", and the stored languages {japanese, english, japanese} come back
        // deduplicated and ordered as {english, japanese}.
        const auto edit = AIProviderEditorDraft::forProvider(stored);
        QCOMPARE(edit.providerID, std::optional(stored.id));
        QVERIFY(edit.id != stored.id);
        QCOMPARE(edit.voice, QStringLiteral("Cherry"));
        QCOMPARE(edit.name, stored.name); // as stored, not trimmed
        QCOMPARE(edit.ttsLanguages, (QList<Tts> { Tts::english, Tts::japanese }));
        QVERIFY(edit.apiKey.isEmpty());

        // A vocabulary provider drops languages and voice when opened, even if the stored config
        // carries them.
        auto words = provider(Purpose::wordClips);
        words.ttsLanguages = { Tts::chinese };
        QVERIFY(AIProviderEditorDraft::forProvider(words).ttsLanguages.isEmpty());
        QVERIFY(AIProviderEditorDraft::forProvider(words).voice.isEmpty());
    }

    // Purpose travels as an int column and is cast back to Purpose when fetched; voice only
    // matters for text-to-speech rows.
    void saveIsEnabled_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("purpose");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<bool>("enabled");
        const int words = int(Purpose::wordClips), speech = int(Purpose::textToSpeech);
        QTest::newRow("new, complete") << false << words << "A"
                                       << "m"
                                       << "k"
                                       << "" << true;
        // A name of spaces counts as blank, so save stays disabled.
        QTest::newRow("name of spaces") << false << words << "   "
                                        << "m"
                                        << "k"
                                        << "" << false;
        // A model that is only a line break is blank too, since blank tests ignore all whitespace,
        // not only spaces.
        QTest::newRow("model of a line break") << false << words << "A"
                                               << "\n"
                                               << "k"
                                               << "" << false;
        // A new provider needs a key, and a key of spaces does not count.
        QTest::newRow("new, key of spaces") << false << words << "A"
                                            << "m"
                                            << "  "
                                            << "" << false;
        // With a providerID set, a blank key is allowed; the edit prompt tells the user a blank
        // key keeps the current one.
        QTest::newRow("editing, key blank") << true << words << "A"
                                            << "m"
                                            << ""
                                            << "" << true;
        // Text-to-speech drafts also need a non-blank voice; a single space fails.
        QTest::newRow("speech without voice") << false << speech << "A"
                                              << "m"
                                              << "k"
                                              << " " << false;
        QTest::newRow("speech with voice") << false << speech << "A"
                                           << "m"
                                           << "k"
                                           << "Cherry" << true;
    }
    // Each row is checked once as given, then again with a whitespace-only base URL, which must
    // disable save whatever the other fields hold.
    void saveIsEnabled()
    {
        QFETCH(bool, editing);
        QFETCH(int, purpose);
        QFETCH(QString, name);
        QFETCH(QString, model);
        QFETCH(QString, key);
        QFETCH(QString, voice);
        QFETCH(bool, enabled);
        auto draft = AIProviderEditorDraft::forPurpose(Purpose(purpose));
        if (editing)
            draft.providerID = QUuid::createUuid();
        draft.name = name;
        draft.baseURL = QStringLiteral("https://x.example");
        draft.model = model;
        draft.apiKey = key;
        draft.voice = voice;
        QCOMPARE(draft.isSaveEnabled(), enabled);
        draft.baseURL = QStringLiteral(" \t");
        QVERIFY(!draft.isSaveEnabled());
    }

    // setTTSLanguage adds a language only once and keeps the list ordered english before japanese
    // however the calls arrive; passing false removes it.
    void normalizingAndSpeechLanguages()
    {
        auto draft = AIProviderEditorDraft::forPurpose(Purpose::textToSpeech);
        draft.setTTSLanguage(Tts::japanese, true);
        draft.setTTSLanguage(Tts::english, true);
        draft.setTTSLanguage(Tts::english, true);
        QCOMPARE(draft.ttsLanguages, (QList<Tts> { Tts::english, Tts::japanese }));
        draft.setTTSLanguage(Tts::english, false);
        draft.setTTSLanguage(Tts::japanese, false);
        QVERIFY(draft.ttsLanguages.isEmpty());

        // Each of the five fields gets its own mix of spaces, tabs and line breaks, and normalize
        // must strip all of them from both ends.
        draft.name = QStringLiteral("  Qwen \n");
        draft.baseURL = QStringLiteral(" https://dashscope.example/api ");
        draft.model = QStringLiteral("\tqwen3-tts ");
        draft.voice = QStringLiteral(" Cherry ");
        draft.apiKey = QStringLiteral("  sk-123 \n");
        draft.normalize();
        QCOMPARE(draft.name, QStringLiteral("Qwen"));
        QCOMPARE(draft.baseURL, QStringLiteral("https://dashscope.example/api"));
        QCOMPARE(draft.model, QStringLiteral("qwen3-tts"));
        QCOMPARE(draft.voice, QStringLiteral("Cherry"));
        QCOMPARE(draft.apiKey, QStringLiteral("sk-123"));

        // A vocabulary draft always reaches the save without languages.
        auto words = AIProviderEditorDraft::forPurpose(Purpose::wordClips);
        // normalize clears languages for a vocabulary draft, so stray languages never reach the
        // save.
        words.ttsLanguages = { Tts::chinese };
        words.normalize();
        QVERIFY(words.ttsLanguages.isEmpty());
    }

    void inputProblems_data()
    {
        QTest::addColumn<int>("purpose");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("voice");
        // Expected kinds are stored as ints so the column type needs no registration; -1 means
        // providerInputProblem returns nothing.
        QTest::addColumn<int>("problem"); // -1: none
        using K = ProviderInputError::Kind;
        const int words = int(Purpose::wordClips), speech = int(Purpose::textToSpeech);
        const QString ok = QStringLiteral("https://api.example.com/v1");
        QTest::newRow("plain https") << words << "A" << ok << "m"
                                     << "" << -1;
        // Scheme matching ignores case, plain http passes, and an IP host with a port is accepted.
        QTest::newRow("http with port, upper-case scheme") << words << "A"
                                                           << "HTTP://127.0.0.1:8080"
                                                           << "m"
                                                           << "" << -1;
        QTest::newRow("empty URL") << words << "A"
                                   << ""
                                   << "m"
                                   << "" << int(K::baseURLNotWeb);
        // Only web schemes pass: ftp and file are rejected with the same kind as an empty URL.
        QTest::newRow("ftp") << words << "A"
                             << "ftp://files.example"
                             << "m"
                             << "" << int(K::baseURLNotWeb);
        QTest::newRow("file") << words << "A"
                              << "file:///etc/passwd"
                              << "m"
                              << "" << int(K::baseURLNotWeb);
        QTest::newRow("no scheme") << words << "A"
                                   << "api.example.com/v1"
                                   << "m"
                                   << "" << int(K::baseURLNotWeb);
        // A scheme with nothing after it has no host and fails.
        QTest::newRow("no host") << words << "A"
                                 << "https://"
                                 << "m"
                                 << "" << int(K::baseURLNotWeb);
        // A space inside the host makes the URL invalid even though the ends are trimmed.
        QTest::newRow("space inside") << words << "A"
                                      << "https://api.exa mple.com"
                                      << "m"
                                      << "" << int(K::baseURLNotWeb);
        // The URL is otherwise valid at 26 + 1 + 10000 = 10027 characters, so only the length
        // check can reject it, and it reports its own kind rather than baseURLNotWeb.
        QTest::newRow("10,000 characters") << words << "A" << ok + u'/' + QString(10000, u'a') << "m"
                                           << "" << int(K::baseURLTooLong);
        // Control characters inside a field are rejected even where a blank check would pass.
        QTest::newRow("name with a line break") << words << "A\nB" << ok << "m"
                                                << "" << int(K::nameCharacters);
        QTest::newRow("model with a tab") << words << "A" << ok << "gpt\t4"
                                          << "" << int(K::modelCharacters);
        // NUL counts as a control character in the model.
        QTest::newRow("model with NUL") << words << "A" << ok << QString("gpt") + QChar(0) << ""
                                        << int(K::modelCharacters);
        // DEL (0x7f) counts as a control character in the voice.
        QTest::newRow("speech voice with a control character")
            << speech << "A" << ok << "m" << QString("Ch") + QChar(0x7f) << int(K::voiceCharacters);
        // The voice is checked only for text-to-speech drafts; the same DEL passes for vocabulary.
        QTest::newRow("vocabulary draft ignores its voice")
            << words << "A" << ok << "m" << QString("x") + QChar(0x7f) << -1;
        // Non-ASCII letters and symbols are allowed in names.
        QTest::newRow("unicode name is fine") << words << "通义 ✓" << ok << "m"
                                              << "" << -1;
    }
    void inputProblems()
    {
        QFETCH(int, purpose);
        QFETCH(QString, name);
        QFETCH(QString, baseURL);
        QFETCH(QString, model);
        QFETCH(QString, voice);
        QFETCH(int, problem);
        auto draft = AIProviderEditorDraft::forPurpose(Purpose(purpose));
        draft.name = name;
        draft.baseURL = baseURL;
        draft.model = model;
        draft.voice = voice;
        // Each row breaks at most one field, so the result does not depend on the order in which
        // the checks run.
        const auto found = providerInputProblem(draft);
        QCOMPARE(found ? int(found->kind()) : -1, problem);
        // Any reported problem must carry a non-empty description for the user.
        if (found)
            QVERIFY(!found->description().isEmpty());
    }

    // The endpoint shows host plus port when present, dropping scheme and path; input without a
    // scheme is still split; blank gives empty, and text that is no URL comes back trimmed.
    void endpointDisplay_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full URL") << "https://api.openai.com/v1"
                                  << "api.openai.com";
        QTest::newRow("without scheme") << "api.deepseek.com/v1"
                                        << "api.deepseek.com";
        QTest::newRow("with port") << "http://localhost:11434/v1"
                                   << "localhost:11434";
        QTest::newRow("host and port without scheme") << "localhost:8080"
                                                      << "localhost:8080";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("no URL at all") << "  not a url  "
                                       << "not a url";
    }
    void endpointDisplay()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, shown);
        // Goes through the provider helper with a vocabulary purpose, so only the base URL varies
        // between rows.
        QCOMPARE(settingsEndpointDisplay(provider(Purpose::wordClips, baseURL)), shown);
    }

    void rowTexts()
    {
        const auto en = LumaroLanguage::english;
        // Detail text is the trimmed model, a middle dot, then the endpoint.
        QCOMPARE(settingsDetailText(provider(Purpose::wordClips), en), QStringLiteral("gpt-4o · api.example.com"));
        // A speech provider adds "/ voice"; a voice of spaces falls back to "Cherry", and an empty
        // base URL leaves nothing after the dot.
        QCOMPARE(settingsDetailText(provider(Purpose::textToSpeech, QStringLiteral(""), QStringLiteral("  ")), en),
            QStringLiteral("gpt-4o / Cherry · "));
        // Version 2 appends the re-entry warning after the host.
        QCOMPARE(settingsDetailText(provider(Purpose::wordClips, QStringLiteral("https://a.b"), {}, {}, 2), en),
            QStringLiteral("gpt-4o · a.b - API key needs re-entry"));

        const auto speech = provider(Purpose::textToSpeech, QStringLiteral("https://a.b"), QStringLiteral("alloy"),
            { Tts::japanese, Tts::english }, 3, true);
        // The badge joins default, purpose and languages with " - ", languages ordered English
        // before Japanese whatever their stored order.
        QCOMPARE(providerBadgeSummary(speech, en), QStringLiteral("default - Text-to-speech - English - Japanese"));
        // The system language is expected to produce the same English text as English here.
        QCOMPARE(providerBadgeSummary(speech, LumaroLanguage::system),
            QStringLiteral("default - Text-to-speech - English - Japanese"));
        QCOMPARE(providerBadgeSummary(speech, LumaroLanguage::japanese),
            QStringLiteral("デフォルト - 音声合成 - 英語 - 日本語"));
        // A non-default version 2 provider shows no "default" part but ends with "key needed".
        QCOMPARE(providerBadgeSummary(provider(Purpose::wordClips, QStringLiteral("x"), {}, {}, 2), en),
            QStringLiteral("Vocabulary analysis - key needed"));

        QCOMPARE(noProviderConfiguredText(Purpose::wordClips, en),
            QStringLiteral("No vocabulary analysis provider configured."));
        QCOMPARE(noProviderConfiguredText(Purpose::textToSpeech, en),
            QStringLiteral("No text-to-speech provider configured."));
        QCOMPARE(makeDefaultTitle(Purpose::textToSpeech, en), QStringLiteral("Make Default for Text-to-speech"));
        QCOMPARE(addButtonHelpTitle(Purpose::wordClips, en), QStringLiteral("Add Vocabulary Provider..."));
    }

    void editorTexts()
    {
        const auto en = LumaroLanguage::english;
        auto draft = AIProviderEditorDraft::forPurpose(Purpose::textToSpeech);
        // Titles and the key prompt change once providerID is set, which is what marks a draft as
        // an edit.
        QCOMPARE(draft.editorTitle(en), QStringLiteral("Add Text-to-speech Provider"));
        QCOMPARE(draft.apiKeyPrompt(en), QStringLiteral("API key"));
        QCOMPARE(draft.defaultProviderTitle(en), QStringLiteral("Use as default text-to-speech provider"));
        draft.providerID = QUuid::createUuid();
        QCOMPARE(draft.editorTitle(en), QStringLiteral("Edit Text-to-speech Provider"));
        QCOMPARE(draft.apiKeyPrompt(en), QStringLiteral("New API key (leave blank to keep current)"));
        // Language names are given in the chosen interface language.
        QCOMPARE(ttsLanguageTitle(Tts::english, en), QStringLiteral("English"));
        QCOMPARE(ttsLanguageTitle(Tts::japanese, LumaroLanguage::japanese), QStringLiteral("日本語"));
        QCOMPARE(ttsLanguageTitle(Tts::chinese, LumaroLanguage::chineseSimplified), QStringLiteral("中文"));
    }

    void interfaceLanguage_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("interface");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("locale");
        // No stored value reads as English; "system" keeps the system language but selects
        // "english" with locale "en"; unknown text falls back to English while the selection keeps
        // the raw stored string.
        QTest::newRow("nothing stored") << QVariant() << int(LumaroLanguage::english) << "english"
                                        << "en";
        QTest::newRow("system") << QVariant("system") << int(LumaroLanguage::system) << "english"
                                << "en";
        QTest::newRow("japanese") << QVariant("japanese") << int(LumaroLanguage::japanese) << "japanese"
                                  << "ja";
        QTest::newRow("unknown text") << QVariant("klingon") << int(LumaroLanguage::english) << "klingon"
                                      << "en";
    }
    void interfaceLanguage()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, interface);
        QFETCH(QString, selection);
        QFETCH(QString, locale);
        // Each row gets its own in-memory store, so rows cannot see each other's values.
        MemoryKeyValueStore defaults;
        // The QVariant() row leaves the key unset instead of storing an empty value.
        if (stored.isValid())
            defaults.setValue(DefaultsKey::appLanguage, stored);
        SettingsLanguageModel model(defaults, nullptr);
        QCOMPARE(int(model.interfaceLanguage()), interface);
        QCOMPARE(model.languageSelection(), selection);
        QCOMPARE(model.locale(), locale);
    }

    // Choosing a language stores its name, posts lumaroLanguageChanged with no userInfo and emits
    // languageChanged, each once; choosing it again posts nothing.
    void choosingALanguagePostsOnceAndOnlyOnChange()
    {
        MemoryKeyValueStore defaults;
        defaults.setValue(DefaultsKey::appLanguage, QStringLiteral("system"));
        SettingsLanguageModel model(defaults, nullptr);
        int posts = 0;
        // The observer lambda captures posts by reference, and context is declared alongside so
        // both stay alive for the whole test.
        QObject context;
        CommandCenter::defaultCenter().addObserver(
            CommandName::lumaroLanguageChanged, &context, [&posts](const CommandNotification& n) {
                QVERIFY(!n.userInfo);
                ++posts;
            });
        int changes = 0;
        connect(&model, &SettingsLanguageModel::languageChanged, this, [&changes] { ++changes; });

        model.choose(LumaroLanguage::japanese);
        QCOMPARE(defaults.string(DefaultsKey::appLanguage), std::optional(QStringLiteral("japanese")));
        QCOMPARE(posts, 1);
        QCOMPARE(changes, 1);
        // The second identical choice must not post again.
        model.choose(LumaroLanguage::japanese);
        QCOMPARE(posts, 1);

        // Nothing stored reads as English: choosing English changes nothing that shows.
        MemoryKeyValueStore fresh;
        // A fresh store reads as English, so choosing English changes nothing shown and must not
        // post.
        SettingsLanguageModel other(fresh, nullptr);
        other.choose(LumaroLanguage::english);
        QCOMPARE(posts, 1);

        // A change posted by another window is followed without a second post.
        CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged);
        QCOMPARE(posts, 2);
        QCOMPARE(changes, 2);
    }
};

// Builds a main with a non-GUI application object; the moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settings_rules.moc"
