/*
 * Speaks a learning item in one of two ways: with the system voice at once when the store has no
 * speech provider for the item's language, or by starting a coroutine that asks the store for
 * generated audio and later hands the result to finishFetch. Each call takes a new press number,
 * and finishFetch plays audio or falls back to the system voice only when that number is still the
 * latest. The speaking ID names the item whose audio is being fetched, and the error holds the
 * last failure text. Both emit changed only when their value really changes.
 */
#include "ui/study/PronunciationRequests.h"

#include "ai/AIProviderSettingsStore.h"
#include "store/ProjectStore.h"
#include "support/Uuid.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/LearningSpeechPlayer.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace lumaro {

PronunciationRequests::PronunciationRequests(
    ProjectStore& store, std::function<LumaroLanguage()> language, LearningSpeechPlayer& player, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_language(std::move(language))
    , m_player(player)
{
}

std::optional<AIProviderConfig> PronunciationRequests::provider(const LearningWordItem& item) const
{
    return m_store.aiProviderSettings().textToSpeechProvider(item.detectedTextToSpeechLanguage());
}

void PronunciationRequests::speakLearningItem(const LearningWordItem& item, double playbackRate)
{
    // Press numbers let finishFetch spot stale answers: after presses 1 and 2, the answer for
    // press 1 finds m_press at 2 and plays nothing.
    const quint64 press = ++m_press;
    const QString text = item.textToSpeechText();
    const auto language = item.detectedTextToSpeechLanguage();
    // Each press clears the previous error, so an old failure message doesn't stay over a new
    // attempt.
    setError(QString());
    const double rate = LearningSpeechPlayer::clampedRate(playbackRate);
    // With no provider there is no fetch and no speaking ID; the system voice speaks right away.
    if (!provider(item)) {
        m_player.speakSystem(text, rate, language);
        return;
    }
    setSpeakingID(uuidText(item.id));
    // The coroutine outlives this call, so it takes every argument by value and reaches this
    // object only through a QPointer; if the object is gone when the audio arrives, the result is
    // dropped.
    auto task = [](QPointer<PronunciationRequests> self, ProjectStore* store, quint64 press, LearningWordItem item,
                    QString text, std::optional<TextToSpeechLanguage> language, double rate) -> QCoro::Task<void> {
        QString path;
        try {
            auto request = store->generateSpeechAudio(text, std::nullopt, language, false, false);
            // A failure of the store's request surfaces here as an exception, which is passed on
            // as the error argument.
            path = co_await request;
        } catch (const std::exception& error) {
            if (self)
                self->finishFetch(press, item, rate, QString(), &error);
            co_return;
        }
        if (self)
            self->finishFetch(press, item, rate, path, nullptr);
    };
    auto started = task(QPointer<PronunciationRequests>(this), &m_store, press, item, text, language, rate);
    Q_UNUSED(started);
}

void PronunciationRequests::finishFetch(
    quint64 press, const LearningWordItem& item, double rate, const QString& audioPath, const std::exception* error)
{
    // A stale answer makes no sound but still reaches the speaking-ID check below.
    const bool latest = press == m_press;
    if (latest) {
        const QString text = item.textToSpeechText();
        const auto language = item.detectedTextToSpeechLanguage();
        if (!error) {
            try {
                // A playback failure is handled like a fetch failure: the error is recorded and
                // the system voice speaks instead.
                m_player.playAudio(audioPath, rate);
            } catch (const std::exception& playError) {
                setError(formattedError(m_language(), "Couldn’t generate speech audio. %@", playError));
                m_player.speakSystem(text, rate, language);
            }
        } else {
            setError(formattedError(m_language(), "Couldn’t generate speech audio. %@", *error));
            m_player.speakSystem(text, rate, language);
        }
    }
    // The check goes by item, not by press, so an ID set by a later press of a different item
    // stays in place.
    if (m_speakingID == uuidText(item.id))
        setSpeakingID(QString());
}

void PronunciationRequests::setSpeakingID(const QString& id)
{
    if (m_speakingID == id)
        return;
    m_speakingID = id;
    Q_EMIT changed();
}

void PronunciationRequests::setError(const QString& message)
{
    if (m_error == message)
        return;
    m_error = message;
    Q_EMIT changed();
}

} // namespace lumaro
