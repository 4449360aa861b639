#pragma once

#include "model/AIProviderConfig.h"
#include "model/ClipLearningAnalysis.h"
#include "support/LumaroLanguage.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace lumaro {

class LearningSpeechPlayer;
class ProjectStore;

// Speaks learning items: through the speech provider of the item's language, whose audio the
// store fetches and caches, or with the system voice when there is no provider or it fails.
// Only the latest press makes a sound: the answer of an earlier press is cached by the store but
// not played.
class PronunciationRequests : public QObject {
    Q_OBJECT
public:
    PronunciationRequests(ProjectStore& store, std::function<LumaroLanguage()> language, LearningSpeechPlayer& player,
        QObject* parent = nullptr);

    // UUID text of the item whose provider audio is being fetched; empty when none.
    const QString& speakingLearningItemIDString() const { return m_speakingID; }
    const QString& speechGenerationError() const { return m_error; }

    std::optional<AIProviderConfig> provider(const LearningWordItem& item) const;
    void speakLearningItem(const LearningWordItem& item, double playbackRate);

Q_SIGNALS:
    void changed();

private:
    void finishFetch(quint64 press, const LearningWordItem& item, double rate, const QString& audioPath,
        const std::exception* error);
    void setSpeakingID(const QString& id);
    void setError(const QString& message);

    ProjectStore& m_store;
    std::function<LumaroLanguage()> m_language;
    LearningSpeechPlayer& m_player;
    QString m_speakingID;
    QString m_error;
    quint64 m_press = 0;
};

} // namespace lumaro
