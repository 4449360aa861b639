#pragma once

#include "support/LumaroLanguage.h"

#include <QString>
#include <memory>
#include <optional>

class QTextToSpeech;

namespace lumaro {

// The system voice, behind a seam so that tests need no speech engine.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    virtual bool isSpeaking() const = 0;
    virtual void stop() = 0;
    // `rate` is the pronunciation rate factor, 0.5…1.5 (1 = the voice's normal pace).
    virtual void speak(const QString& text, double rate, std::optional<TextToSpeechLanguage> language) = 0;
};

// Qt's speech engine, built on the first use: building it can block for seconds, so never on
// the way to a first paint. Silent when no engine works.
class QtSpeechOutput final : public SpeechOutput {
public:
    QtSpeechOutput();
    ~QtSpeechOutput() override;

    bool isSpeaking() const override;
    void stop() override;
    void speak(const QString& text, double rate, std::optional<TextToSpeechLanguage> language) override;

    // Qt's rate (−1…1, 0 normal) for a rate factor of 0.5…1.5.
    static double engineRate(double rate);
    // Whether a voice of that name or locale speaks `language` (Chinese voices often report
    // the "C" locale and are found by name).
    static bool voiceMatches(const QString& voiceName, const QString& localeName, TextToSpeechLanguage language);

private:
    QTextToSpeech* engine();
    std::unique_ptr<QTextToSpeech> m_engine;
    bool m_engineFailed = false;
};

} // namespace lumaro
