/*
 * Gives the abstract media player its defaulted virtual destructor, defined out of line.
 */
#include "playback/MediaPlayer.h"

namespace lumaro {

MediaPlayer::~MediaPlayer() = default;

} // namespace lumaro
