#pragma once

#include "media/VideoSurfaceFactory.h"

#include <QOpenGLWidget>
#include <QPointer>
#include <QWidget>
#include <atomic>

struct mpv_render_context;

namespace lumaro {

class MediaPlayer;
class MpvMediaPlayer;

// Draws the video of one MpvMediaPlayer through mpv's render API into an OpenGL widget, so that
// translucent widgets can lie over the picture. The render context is made when both the player
// and the GL context exist, and freed before the player's handle goes.
class MpvVideoWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit MpvVideoWidget(QWidget* parent = nullptr);
    ~MpvVideoWidget() override;

    void setPlayer(MpvMediaPlayer* player);
    MpvMediaPlayer* player() const;
    bool hasRenderContext() const { return m_render != nullptr; }
    // Frames drawn so far (for tests and benchmarks).
    int framesRendered() const { return m_frames; }

Q_SIGNALS:
    void frameRendered();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void onUpdate(void* context);
    void attach();
    void detach();

    QPointer<MpvMediaPlayer> m_player;
    mpv_render_context* m_render = nullptr;
    std::atomic_bool m_updatePosted { false };
    bool m_glReady = false;
    bool m_closing = false;
    int m_frames = 0;
};

// The media area of a video project: the OpenGL video widget where OpenGL works, otherwise (the
// offscreen platform, a machine without GL) an empty surface; nothing fails either way.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);

    // Shows the pictures of `player` when it is one of libmpv's (any other draws nothing).
    void setPlayer(MediaPlayer* player);
    // The GL widget, or none when the surface draws nothing.
    MpvVideoWidget* videoWidget() const { return m_video; }
    // Whether this process can make an OpenGL context (checked once).
    static bool openGLAvailable();
    // Makes `window`, before it is first shown, a window that can hold a video surface from the
    // start. A window made without one is made anew (a new native window) the moment a video
    // surface first shows in it, and whatever held the old one goes on drawing into nothing.
    static void prepareWindow(QWidget* window);
    // The factory of these surfaces, for the application to hand to its screens.
    static VideoSurfaceFactory factory();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MpvVideoWidget* m_video = nullptr;
};

} // namespace lumaro
