/*
 * Keeps one process-wide player that switches between a speech voice and a player of fetched audio
 * files, stopping whichever is sounding before the other starts. The voice is either one set from
 * outside or a QtSpeechOutput made on first use. The audio player is built lazily from a factory
 * and kept until the factory changes or reset runs. m_hasAudio records whether the last
 * pronunciation was audio that started; setAudioRate and audioPlayer act on the player only while
 * it is true. shared() ties reset to the application's aboutToQuit once an application object
 * exists.
 */
#include "ui/study/LearningSpeechPlayer.h"

#include "media/MpvSpeechAudioPlayer.h"
#include "support/LumaroError.h"
#include "ui/study/SpeechOutput.h"

#include <QCoreApplication>
#include <algorithm>

namespace lumaro {

LearningSpeechPlayer::LearningSpeechPlayer() = default;
LearningSpeechPlayer::~LearningSpeechPlayer() = default;

LearningSpeechPlayer& LearningSpeechPlayer::shared()
{
    static LearningSpeechPlayer player;
    static bool hooked = false;
    // The hook is tried on every call until an application object exists, so a first call made
    // before QCoreApplication is built still gets hooked by a later one; the flag keeps it to a
    // single connection.
    if (!hooked && QCoreApplication::instance()) {
        hooked = true;
        // The voice and the mpv handle go before the application object does.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { shared().reset(); });
    }
    return player;
}

void LearningSpeechPlayer::setSpeechOutput(SpeechOutput* output)
{
    m_output = output;
}

void LearningSpeechPlayer::setAudioPlayerFactory(AudioPlayerFactory factory)
{
    // Changing the factory drops the cached player, so the next audio() builds one from the new
    // factory.
    m_audioFactory = std::move(factory);
    if (m_audio)
        m_audio->stop();
    m_audio.reset();
    m_hasAudio = false;
}

double LearningSpeechPlayer::clampedRate(double rate)
{
    // Rates are held between half and one and a half times; 2.0 becomes 1.5 and 0.3 becomes 0.5.
    return std::clamp(rate, 0.5, 1.5);
}

SpeechOutput& LearningSpeechPlayer::speech()
{
    if (m_output)
        return *m_output;
    // The system voice is made only when no outside voice is set, and once made it stays until
    // reset.
    if (!m_systemVoice)
        m_systemVoice = std::make_unique<QtSpeechOutput>();
    return *m_systemVoice;
}

MpvSpeechAudioPlayer* LearningSpeechPlayer::audio()
{
    // With no factory this stays nullptr, which playAudio turns into a thrown error.
    if (!m_audio && m_audioFactory)
        m_audio = m_audioFactory();
    return m_audio.get();
}

void LearningSpeechPlayer::speakSystem(
    const QString& text, double playbackRate, std::optional<TextToSpeechLanguage> language)
{
    const QString trimmed = text.trimmed();
    // Whitespace-only text returns before anything is stopped, so a pronunciation already sounding
    // keeps going.
    if (trimmed.isEmpty())
        return;
    if (m_audio)
        m_audio->stop();
    m_hasAudio = false;
    SpeechOutput& voice = speech();
    if (voice.isSpeaking())
        voice.stop();
    voice.speak(trimmed, clampedRate(playbackRate), language);
}

void LearningSpeechPlayer::playAudio(const QString& path, double playbackRate)
{
    // Only a voice that already exists is checked, so playing audio never creates the system voice
    // just to stop it.
    if (m_output || m_systemVoice) {
        SpeechOutput& voice = speech();
        if (voice.isSpeaking())
            voice.stop();
    }
    MpvSpeechAudioPlayer* player = audio();
    if (player)
        player->stop();
    // A missing player and a failed start end alike: m_hasAudio is cleared and the error thrown,
    // while the cached player is kept.
    if (!player || !player->play(path, clampedRate(playbackRate))) {
        m_hasAudio = false;
        throw LumaroError(LumaroError::Kind::failedToGenerateSpeech);
    }
    m_hasAudio = true;
}

void LearningSpeechPlayer::setAudioRate(double rate)
{
    if (m_hasAudio && m_audio)
        m_audio->setRate(clampedRate(rate));
}

void LearningSpeechPlayer::reset()
{
    if (m_audio)
        m_audio->stop();
    m_audio.reset();
    m_hasAudio = false;
    m_systemVoice.reset();
}

} // namespace lumaro
