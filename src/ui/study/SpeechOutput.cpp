/*
 * Wraps Qt's text-to-speech engine as the system voice. The engine is built on the first call that
 * needs it; if the default engine reports an error, the other available engines are tried in turn,
 * and a search that finds none is remembered. speak picks a voice or locale for the requested
 * language, converts the rate factor to Qt's range and then says the text. isSpeaking and stop act
 * only on an engine that has already been built.
 */
#include "ui/study/SpeechOutput.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>
#include <algorithm>

namespace lumaro {

QtSpeechOutput::QtSpeechOutput() = default;
QtSpeechOutput::~QtSpeechOutput() = default;

QTextToSpeech* QtSpeechOutput::engine()
{
    // Once an engine exists, or every engine has failed, this returns at once, so the slow search
    // runs at most one time.
    if (m_engine || m_engineFailed)
        return m_engine.get();
    // Debian's default engine (speech-dispatcher) may be present but broken; fall back to the
    // others that report a working state.
    auto usable = [](QTextToSpeech* tts) { return tts && tts->state() != QTextToSpeech::Error; };
    m_engine = std::make_unique<QTextToSpeech>();
    if (!usable(m_engine.get())) {
        m_engine.reset();
        for (const QString& name : QTextToSpeech::availableEngines()) {
            auto candidate = std::make_unique<QTextToSpeech>(name);
            if (usable(candidate.get())) {
                m_engine = std::move(candidate);
                break;
            }
        }
    }
    // After a failed search, every later call returns null and speech stays silent.
    if (!m_engine)
        m_engineFailed = true;
    return m_engine.get();
}

bool QtSpeechOutput::isSpeaking() const
{
    // This reads m_engine directly instead of calling engine(), so asking whether speech is
    // playing never builds the engine.
    return m_engine && m_engine->state() == QTextToSpeech::Speaking;
}

void QtSpeechOutput::stop()
{
    if (m_engine)
        m_engine->stop();
}

double QtSpeechOutput::engineRate(double rate)
{
    // Examples: 1.2 gives 0.2; 2.0 is clamped to 1.5 and gives 0.5; 0.3 is clamped to 0.5 and
    // gives −0.5.
    return std::clamp(std::clamp(rate, 0.5, 1.5) - 1.0, -1.0, 1.0);
}

bool QtSpeechOutput::voiceMatches(const QString& voiceName, const QString& localeName, TextToSpeechLanguage language)
{
    const QString name = voiceName.toLower();
    const QString locale = localeName.toLower();
    switch (language) {
    case TextToSpeechLanguage::english:
        return locale.startsWith(QLatin1String("en"));
    case TextToSpeechLanguage::chinese:
        return locale.startsWith(QLatin1String("zh")) || locale.startsWith(QLatin1String("cmn"))
            || name.contains(QLatin1String("chinese")) || name.contains(QLatin1String("mandarin"))
            || name.startsWith(QLatin1String("zh")) || name.contains(QLatin1String("cmn"));
    case TextToSpeechLanguage::japanese:
        return locale.startsWith(QLatin1String("ja")) || name.contains(QLatin1String("japanese"))
            || name.startsWith(QLatin1String("ja"));
    }
    // Reached only for a language value outside the three cases above.
    return false;
}

void QtSpeechOutput::speak(const QString& text, double rate, std::optional<TextToSpeechLanguage> language)
{
    QTextToSpeech* tts = engine();
    if (!tts)
        return;
    // With no language, the engine keeps whatever voice and locale it already has.
    if (language) {
        const auto voices = tts->availableVoices();
        const auto found = std::find_if(voices.begin(), voices.end(),
            [&](const QVoice& voice) { return voiceMatches(voice.name(), QString(), *language); });
        if (found != voices.end())
            tts->setVoice(*found);
        else {
            for (const QLocale& locale : tts->availableLocales()) {
                if (voiceMatches(QString(), locale.name(), *language)) {
                    tts->setLocale(locale);
                    break;
                }
            }
        }
    }
    tts->setRate(engineRate(rate));
    tts->say(text);
}

} // namespace lumaro
