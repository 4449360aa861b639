#pragma once

#include "support/LumaroLanguage.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lumaro {

class MpvSpeechAudioPlayer;
class SpeechOutput;

// The one owner of the system voice and of the player of fetched pronunciations, so that a new
// pronunciation always stops the previous one.
class LearningSpeechPlayer {
public:
    LearningSpeechPlayer();
    ~LearningSpeechPlayer();

    static LearningSpeechPlayer& shared();

    // Tests put their own voice here (not owned; nullptr: the system voice).
    void setSpeechOutput(SpeechOutput* output);
    // Where the player of fetched pronunciations comes from (the application hands libmpv's in;
    // tests one with a "null" output). None: fetched audio can't play.
    using AudioPlayerFactory = std::function<std::unique_ptr<MpvSpeechAudioPlayer>()>;
    void setAudioPlayerFactory(AudioPlayerFactory factory);

    static double clampedRate(double rate);

    // Speaks trimmed text with the system voice; empty text stops nothing.
    void speakSystem(
        const QString& text, double playbackRate, std::optional<TextToSpeechLanguage> language = std::nullopt);
    // Plays a fetched audio file. Throws LumaroError(failedToGenerateSpeech) when it cannot start.
    void playAudio(const QString& path, double playbackRate);
    // Sets the rate of the last pronunciation's audio, when there is one.
    void setAudioRate(double rate);
    bool hasAudioPlayer() const { return m_hasAudio; }
    MpvSpeechAudioPlayer* audioPlayer() const { return m_hasAudio ? m_audio.get() : nullptr; }
    // Drops the sound and the player (tests, shutdown).
    void reset();

private:
    SpeechOutput& speech();
    MpvSpeechAudioPlayer* audio();

    SpeechOutput* m_output = nullptr;
    std::unique_ptr<SpeechOutput> m_systemVoice;
    std::unique_ptr<MpvSpeechAudioPlayer> m_audio;
    AudioPlayerFactory m_audioFactory;
    bool m_hasAudio = false;
};

} // namespace lumaro
