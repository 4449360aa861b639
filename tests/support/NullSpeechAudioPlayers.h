// Players of fetched pronunciations on mpv's null audio output.
#pragma once

#include "media/MpvSpeechAudioPlayer.h"
#include "ui/study/LearningSpeechPlayer.h"

#include <memory>

namespace lumaro::test {

inline LearningSpeechPlayer::AudioPlayerFactory nullSpeechAudioPlayers()
{
    return [] { return std::make_unique<MpvSpeechAudioPlayer>(MpvSpeechAudioPlayer::Options { QStringLiteral("null") }); };
}

} // namespace lumaro::test
