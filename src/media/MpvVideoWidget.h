#pragma once

#include "media/VideoSurfaceFactory.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

struct mpv_render_context;
class QWindow;

namespace lumaro {

class MediaPlayer;
class MpvMediaPlayer;

// Draws the video of one MpvMediaPlayer with mpv's software renderer into an image that this
// widget paints like any other: the window stays a plain raster window (no OpenGL, so nothing
// loads a GL driver), and translucent widgets over the picture are composed as everywhere else.
// mpv scales and converts each frame straight into the image at the widget's size in device
// pixels; the render context is made with the player and freed before the player's handle goes.
class MpvVideoWidget : public QWidget {
    Q_OBJECT
public:
    explicit MpvVideoWidget(QWidget* parent = nullptr);
    ~MpvVideoWidget() override;

    void setPlayer(MpvMediaPlayer* player);
    MpvMediaPlayer* player() const;
    bool hasRenderContext() const { return m_render != nullptr; }
    // Frames drawn so far (for tests and benchmarks).
    int framesRendered() const { return m_frames; }
    // Frames taken without drawing while nothing could show them (for tests and benchmarks).
    int framesTaken() const { return m_framesTaken; }
    // A copy of the last frame drawn, at the widget's size in device pixels (null before the first).
    // The widget draws each frame over the last, so it never hands out its own buffer.
    QImage frame() const { return m_image.copy(); }

Q_SIGNALS:
    void frameRendered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static void onUpdate(void* context);
    void attach();
    void detach();
    // Draws mpv's current frame into the image (or, `skip`, only takes it, as a hidden surface does).
    bool render(bool skip = false);
    // Whether a paint can come: the widget is shown in a window that is on the screen.
    bool canBePainted() const;
    // Watches the window for its next exposure, when the frame taken meanwhile is drawn.
    void watchWindow();

    QPointer<MpvMediaPlayer> m_player;
    QPointer<QWindow> m_watchedWindow;
    mpv_render_context* m_render = nullptr;
    std::atomic_bool m_updatePosted { false };
    bool m_closing = false;
    // A new frame (or a new size) waits to be drawn into the image.
    bool m_stale = true;
    int m_frames = 0;
    int m_framesTaken = 0;
    // 64-byte aligned rows, as mpv's converters want them; the image shares this memory.
    std::unique_ptr<uchar[], void (*)(void*)> m_pixels { nullptr, nullptr };
    QImage m_image;
};

// The media area of a video project: the picture of the player set, black without one.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);

    // Shows the pictures of `player` when it is one of libmpv's (any other draws nothing).
    void setPlayer(MediaPlayer* player);
    MpvVideoWidget* videoWidget() const { return m_video; }
    // The factory of these surfaces, for the application to hand to its screens.
    static VideoSurfaceFactory factory();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MpvVideoWidget* m_video = nullptr;
};

} // namespace lumaro
