#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace lumaro {

class MediaPlayer;
class MediaPlayerFactory;

// The caption editor's own player of the project's media: position, duration, playing flag and volume,
// published on every assignment. Each editor window owns one; it has its own player, never the study loop's.
class CaptionEditorAudioController : public QObject {
    Q_OBJECT
public:
    // `factory` is not owned and must outlive the controller; none: the controller never has a player.
    explicit CaptionEditorAudioController(MediaPlayerFactory* factory, QObject* parent = nullptr);
    ~CaptionEditorAudioController() override;

    // Switches to that media file (none, or a path without a file: no player). The same path changes nothing.
    void configure(const std::optional<QString>& mediaPath);
    // From the start again when at the end.
    void play();
    // What every caller that pauses does: tell the player, then clear the flag.
    void pausePlayback();
    // Exact; negative or not-a-number times become 0.
    void seek(double seconds);
    void setVolume(double volume);
    // A position report of the player.
    void handleTick(double seconds);

    MediaPlayer* player() const { return m_player.get(); }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool isPlaying() const { return m_isPlaying; }
    double volume() const { return m_volume; }

Q_SIGNALS:
    void playerChanged();
    void currentTimeChanged(double seconds);
    void durationChanged(double seconds);
    void isPlayingChanged(bool playing);
    void volumeChanged(double volume);

private:
    void setIsPlaying(bool playing);
    void setCurrentTime(double seconds);
    // Tells the listeners only of a change, unless `announce` (a new player).
    void updateDuration(bool announce = false);

    MediaPlayerFactory* m_factory;
    std::unique_ptr<MediaPlayer> m_player;
    std::optional<QString> m_mediaPath;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isPlaying = false;
    double m_volume = 1.0;
};

} // namespace lumaro
