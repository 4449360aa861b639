#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace lumaro {

// The platform player under the study loop: one media file, exact seeks, a speed that also
// starts playback, a stop by itself at an end boundary or at the end of the media, and a
// periodic time report on the GUI thread.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    // How often a playing player reports its position.
    static constexpr int timeReportIntervalMs = 40;
    // A player that stops by itself at its end boundary reports no time in this last stretch
    // before it: its stop (endReached) is the last report, and comes once the sound before the
    // boundary has been heard. A report there would end a pass with its last sound still queued.
    static constexpr double endReportGuard = 0.025;

    using QObject::QObject;
    ~MediaPlayer() override;

    // Opens the file (an absolute path). Seeks and play requests made before the file has
    // loaded wait and are applied, in order, once it has.
    virtual void load(const QString& absolutePath) = 0;
    virtual QString filePath() const = 0;

    // Starts playback at `rate` (1 = normal speed, pitch kept); while playing, changes the speed.
    // A player resting on its boundary plays on from there when the boundary has moved later.
    virtual void play(double rate) = 0;
    virtual void pause() = 0;
    // Frame-exact jump; position reports stop until the player has landed.
    virtual void seek(double seconds) = 0;
    // 0...1; values outside are clamped, non-finite ones ignored.
    virtual void setVolume(float volume) = 0;
    // Stopped, the next play will start at `seconds` (a seek there comes first): the player may
    // get ready there now, so that the start is not delayed by decoding. It reports and says
    // its position unchanged until that seek. By default it does nothing.
    virtual void prepareStart(double seconds) { Q_UNUSED(seconds); }
    // Where playback stops by itself (paused, position on the boundary); none = the end of the media.
    virtual void setEndBoundary(std::optional<double> seconds) = 0;
    // How long after playing starts its sound is heard (s): the silence the audio output already
    // holds plays first. 0 while unknown; by default 0.
    virtual double outputDelay() const { return 0.0; }

    // Length of the media in seconds; not finite while unknown.
    virtual double duration() const = 0;
    // Last known position in seconds.
    virtual double position() const = 0;
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    // About every timeReportIntervalMs while playing, and once after a seek has landed.
    void timeReported(double seconds);
    // Playback stopped by itself: at the end boundary (`seconds` is the boundary) or at the
    // end of the media (`seconds` is the duration).
    void endReached(double seconds);
    void durationChanged(double seconds);
    // The file could not be opened or played (also a missing file): the player stops, drops
    // its queued requests and reports nothing more until it is loaded again.
    void loadFailed();
};

// Builds one player per media file.
class MediaPlayerFactory {
public:
    virtual ~MediaPlayerFactory() = default;
    // A player that has started loading `absolutePath`.
    virtual std::unique_ptr<MediaPlayer> create(const QString& absolutePath) = 0;
};

} // namespace lumaro
