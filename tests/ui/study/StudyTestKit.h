/*
 * Builds one study-screen world per test. World starts a loopback HTTP server and an AI HTTP
 * session on its own network manager. It creates provider settings that keep keys in an encrypted
 * file under the temporary base, a project store wired to both, and a playback session on
 * null-output mpv players. It also writes a ten-second tone WAV into scratch. Tests then call
 * project() to make a project from that tone and addWordsProvider or addSpeechProvider to point
 * providers at the loopback server. learningItem and chatAnswer build the replies the server hands
 * back, and RecordingSpeechOutput keeps every speak call and counts stops.
 */
#pragma once

// A study screen's world for the tests: the real store on a temporary root, the provider settings
// with their encrypted key file, a loopback AI service, and the real playback session on libmpv
// with null outputs playing a generated tone.
#include "ai/AIHttpSession.h"
#include "ai/AIProviderSettingsStore.h"
#include "ai/LocalEncryptedCredentialStore.h"
#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "support/KeyValueStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempStorageRoot.h"
#include "support/WavGenerator.h"
#include "ui/study/SpeechOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

namespace studytest {

// The system voice of the tests: records what it was asked to say.
class RecordingSpeechOutput final : public lumaro::SpeechOutput {
public:
    // One speak call as received, appended to spoken in call order.
    struct Utterance {
        QString text;
        double rate;
        std::optional<lumaro::TextToSpeechLanguage> language;
    };
    // speaking is set by speak and cleared only by stop, so it stays true until stop is called,
    // however short the text.
    bool isSpeaking() const override { return speaking; }
    void stop() override
    {
        speaking = false;
        // Counted on every call, including when nothing was speaking.
        ++stops;
    }
    void speak(const QString& text, double rate, std::optional<lumaro::TextToSpeechLanguage> language) override
    {
        spoken.append({ text, rate, language });
        speaking = true;
    }
    QList<Utterance> spoken;
    bool speaking = false;
    int stops = 0;
};

// One vocabulary entry in the shape the analysis expects; normalizedForm repeats the original, and
// meaning and usageNote are fixed, so only original and reading vary between tests.
inline QJsonObject learningItem(const QString& original, const QString& reading = QString())
{
    return QJsonObject { { QStringLiteral("originalText"), original }, { QStringLiteral("normalizedForm"), original },
        { QStringLiteral("reading"), reading }, { QStringLiteral("meaning"), QStringLiteral("a meaning") },
        { QStringLiteral("usageNote"), QStringLiteral("a note") } };
}

// Serializes twice: the {items:[...]} object becomes a compact string, and that string is the
// assistant message content in choices[0].message. With QJsonObject's sorted keys the body reads
// {"choices":[{"message":{"content":"{\"items\":[...]}","role":"assistant"}}]}.
inline QByteArray chatAnswer(const QJsonArray& items)
{
    const QString content = QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("items"), items } }).toJson(QJsonDocument::Compact));
    const QJsonObject answer { { QStringLiteral("choices"),
        QJsonArray { QJsonObject { { QStringLiteral("message"),
            QJsonObject { { QStringLiteral("role"), QStringLiteral("assistant") },
                { QStringLiteral("content"), content } } } } } } };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The store holds raw pointers to settings and http, and the session holds defaults and players,
// so all of these are members that outlive what uses them.
struct World {
    TempStorageRoot home;
    lumaro::test::LoopbackHttpServer server;
    QNetworkAccessManager manager;
    std::unique_ptr<lumaro::AIHttpSession> http;
    std::shared_ptr<lumaro::MemoryKeyValueStore> providerDefaults = std::make_shared<lumaro::MemoryKeyValueStore>();
    std::unique_ptr<lumaro::AIProviderSettingsStore> settings;
    std::unique_ptr<lumaro::ProjectStore> store;
    lumaro::MemoryKeyValueStore defaults;
    // Both player options are "null", so mpv plays the tone with no device or window.
    lumaro::MpvMediaPlayerFactory players { { QStringLiteral("null"), QStringLiteral("null") } };
    std::unique_ptr<lumaro::ProjectPlaybackSession> session;
    QString wav;

    World()
    {
        // The server must listen before any provider is added, since addWordsProvider and
        // addSpeechProvider take its baseUrl.
        if (!server.listen())
            qFatal("no loopback server");
        http = std::make_unique<lumaro::AIHttpSession>(&manager);
        lumaro::AIProviderSettingsOptions options;
        options.keychain
            = std::make_shared<lumaro::LocalEncryptedCredentialStore>(home.base() + QStringLiteral("/Credentials"));
        options.migratesLegacyDefaults = false;
        options.session = http.get();
        // providerDefaults is shared with the settings so storeWithOldCredentialVersion can
        // rewrite the list they read.
        settings = std::make_unique<lumaro::AIProviderSettingsStore>(providerDefaults, options);
        lumaro::ProjectStore::Services services;
        services.aiProviderSettings = settings.get();
        services.httpSession = http.get();
        store = std::make_unique<lumaro::ProjectStore>(lumaro::ProjectStorage(home.root()), services);
        session = std::make_unique<lumaro::ProjectPlaybackSession>(defaults, players, lumaro::DelayScheduler::system());
        QDir().mkpath(home.scratch());
        // Ten seconds of tone: three lines from project() end at 9 s, which still fits.
        wav = lumaro::test::writeToneWav(home.scratch(), QStringLiteral("tone.wav"), 10.0);
        if (wav.isEmpty())
            qFatal("no tone");
    }
    // Resets the session, then the store, then the settings, while the players, key-value stores,
    // HTTP session, server and temporary root are still alive, whatever the member order.
    ~World()
    {
        session.reset();
        store.reset();
        settings.reset();
    }

    // A project with the tone as its media (copied in by the store) and `lines` manual clips of
    // two seconds each, one second apart.
    QUuid project(const QStringList& lines, bool withMedia = true)
    {
        const QUuid id = store->createProject(QStringLiteral("Study"));
        if (withMedia) {
            store->importMedia(wav, id);
            // Blocks until the copy ends, so the clips below go into a project whose media is in
            // place.
            store->waitForImports();
        }
        for (int i = 0; i < lines.size(); ++i)
            store->addManualClip(id, 1 + 3 * i, 3 + 3 * i, lines[i], {}, {}, lumaro::ClipStatus::new_);
        return id;
    }
    QUuid addWordsProvider(const QString& model = QStringLiteral("gpt-4o-mini"))
    {
        // Returns the new provider's id. The key is the text that tests check never appears in
        // error messages.
        return settings->addProvider(QStringLiteral("Words"), server.baseUrl(), model,
            lumaro::AIProviderPurpose::wordClips, std::nullopt, {}, QStringLiteral("sk-words-123456"), true);
    }
    // Rewrites the stored provider list as an older version would have left it: the key must
    // be entered again.
    void storeWithOldCredentialVersion()
    {
        const auto stored = providerDefaults->bytes(QStringLiteral("defaults.aiProviders"));
        // A missing key reads as an empty array, and the loop then changes nothing.
        QJsonArray list = QJsonDocument::fromJson(stored.value_or(QByteArray())).array();
        // Iterating a non-const QJsonArray yields QJsonValueRef, so assigning to entry writes into
        // list.
        for (auto entry : list) {
            QJsonObject object = entry.toObject();
            object.insert(QStringLiteral("credentialStorageVersion"), 2);
            entry = object;
        }
        providerDefaults->setValue(QStringLiteral("defaults.aiProviders"), QJsonDocument(list).toJson());
        // Writing the defaults alone is not enough; the reload makes settings->provider() report
        // version 2.
        settings->reloadProvidersFromDefaults();
    }
    // English only unless a test passes other languages; the voice is "alloy" on model "tts-1".
    QUuid addSpeechProvider(QList<lumaro::TextToSpeechLanguage> languages = { lumaro::TextToSpeechLanguage::english })
    {
        return settings->addProvider(QStringLiteral("Voice"), server.baseUrl(), QStringLiteral("tts-1"),
            lumaro::AIProviderPurpose::textToSpeech, QStringLiteral("alloy"), languages,
            QStringLiteral("sk-voice-123456"), true);
    }
};

} // namespace studytest
