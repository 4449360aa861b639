#pragma once

#include <QObject>
#include <QString>
#include <memory>

struct mpv_handle;
struct mpv_event;

namespace lumaro {

class MpvHandle;

// Plays one fetched pronunciation at a time on its own libmpv handle, apart from the study
// loop's player. Local files only: a path that is not an existing regular file is refused
// before mpv sees it, so nothing ever reaches the network.
class MpvSpeechAudioPlayer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString audioOutput; // tests use "null"
    };

    explicit MpvSpeechAudioPlayer(QObject* parent = nullptr);
    explicit MpvSpeechAudioPlayer(const Options& options, QObject* parent = nullptr);
    ~MpvSpeechAudioPlayer() override;

    bool isValid() const { return m_mpv != nullptr; }

    // Starts the file at `rate` (0.5…1.5), replacing what played. False when the file is not a
    // readable local file or mpv refused it; then nothing plays.
    bool play(const QString& absolutePath, double rate);
    void stop();
    void setRate(double rate);
    double rate() const { return m_rate; }
    // True from play() until the file ended, failed or was stopped.
    bool isPlaying() const { return m_playing; }
    QString filePath() const { return m_path; }

Q_SIGNALS:
    void finished();
    // mpv could not decode the file.
    void failed();

private:
    void handleEvent(const mpv_event& event);

    std::unique_ptr<MpvHandle> m_handle;
    mpv_handle* m_mpv = nullptr; // the handle's, while it lives
    QString m_path;
    double m_rate = 1.0;
    bool m_playing = false;
    // loadfile replies carry this number; end-file events of replaced files are ignored.
    quint64 m_loadSerial = 0;
    quint64 m_activeEntry = 0;
    bool m_waitingForStart = false;
};

} // namespace lumaro
