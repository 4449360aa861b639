#include "media/MpvVideoWidget.h"

#include "media/MpvMediaPlayer.h"
#include "media/MpvNames.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace lumaro {

namespace {

void* procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

} // namespace

MpvVideoWidget::MpvVideoWidget(QWidget* parent)
    : QOpenGLWidget(parent)
{
}

MpvVideoWidget::~MpvVideoWidget()
{
    detach();
}

void MpvVideoWidget::setPlayer(MpvMediaPlayer* player)
{
    if (m_player == player)
        return;
    detach();
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        // The render context must be freed while the handle still lives.
        connect(
            player, &MpvMediaPlayer::aboutToClose, this,
            [this] {
                m_closing = true;
                detach();
                m_closing = false;
            },
            Qt::DirectConnection);
    }
    attach();
    update();
}

void MpvVideoWidget::initializeGL()
{
    m_glReady = context() && context()->isValid();
    attach();
}

void MpvVideoWidget::attach()
{
    if (m_render || !m_glReady || !m_player || !m_player->isValid())
        return;
    mpv_handle* handle = m_player->handle();
    makeCurrent();
    mpv_opengl_init_params gl { &procAddress, nullptr };
    // No advanced control: with it, a property read on the GUI thread while this widget renders there
    // can deadlock.
    mpv_render_param params[] = {
        { MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL) },
        { MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl },
        { MPV_RENDER_PARAM_INVALID, nullptr },
    };
    if (mpv_render_context_create(&m_render, handle, params) < 0) {
        m_render = nullptr;
        doneCurrent();
        return;
    }
    mpv_render_context_set_update_callback(m_render, &MpvVideoWidget::onUpdate, this);
    doneCurrent();
    // The player may have opened its file with no video output: switch to this surface and
    // let the video chain start again on it.
    mpv_set_property_string(handle, mpvName::vo, "libmpv");
    if (m_player->isLoaded()) {
        mpv_set_property_string(handle, mpvName::vid, "no");
        mpv_set_property_string(handle, mpvName::vid, "auto");
    }
}

void MpvVideoWidget::detach()
{
    if (!m_render)
        return;
    // The player lives on (another surface, or none): its video goes back to no output.
    if (m_player && m_player->handle() && !m_closing) {
        mpv_set_property_string(m_player->handle(), mpvName::vo, "null");
        if (m_player->isLoaded()) {
            mpv_set_property_string(m_player->handle(), mpvName::vid, "no");
            mpv_set_property_string(m_player->handle(), mpvName::vid, "auto");
        }
    }
    // The widget may be hidden or have no context yet; freeing needs the context it was made in.
    const bool current = m_glReady && context();
    if (current)
        makeCurrent();
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
    if (current)
        doneCurrent();
}

void MpvVideoWidget::onUpdate(void* context)
{
    // Called on one of mpv's threads: only post a repaint to the GUI thread.
    auto* self = static_cast<MpvVideoWidget*>(context);
    if (!self->m_updatePosted.exchange(true)) {
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->m_updatePosted = false;
                if (self->m_render && (mpv_render_context_update(self->m_render) & MPV_RENDER_UPDATE_FRAME))
                    self->update();
            },
            Qt::QueuedConnection);
    }
}

void MpvVideoWidget::paintGL()
{
    if (!m_render) {
        QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
        QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo { int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio), 0 };
    int flip = 1;
    mpv_render_param params[] = {
        { MPV_RENDER_PARAM_OPENGL_FBO, &fbo },
        { MPV_RENDER_PARAM_FLIP_Y, &flip },
        { MPV_RENDER_PARAM_INVALID, nullptr },
    };
    mpv_render_context_render(m_render, params);
    ++m_frames;
    Q_EMIT frameRendered();
}

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
{
    if (openGLAvailable())
        m_video = new MpvVideoWidget(this);
}

bool VideoSurface::openGLAvailable()
{
    static const bool available = [] {
        if (QGuiApplication::platformName() == QLatin1String("offscreen")
            || QGuiApplication::platformName() == QLatin1String("minimal"))
            return false;
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.create();
        const bool ok = surface.isValid() && context.makeCurrent(&surface);
        if (ok)
            context.doneCurrent();
        return ok;
    }();
    return available;
}

MpvMediaPlayer* MpvVideoWidget::player() const
{
    return m_player;
}

void VideoSurface::prepareWindow(QWidget* window)
{
    if (!window || !openGLAvailable() || window->findChild<QOpenGLWidget*>(QStringLiteral("lumaroVideoReady")))
        return;
    // Qt chooses how a window is composed when it makes the native window, from the OpenGL
    // widgets it holds then: one that is never shown is enough, and costs nothing.
    auto* ready = new QOpenGLWidget(window);
    ready->setObjectName(QStringLiteral("lumaroVideoReady"));
    ready->setAttribute(Qt::WA_DontShowOnScreen);
    ready->resize(0, 0);
    ready->hide();
}

VideoSurfaceFactory VideoSurface::factory()
{
    return [](QWidget* parent) { return new VideoSurface(parent); };
}

void VideoSurface::setPlayer(MediaPlayer* player)
{
    if (m_video)
        m_video->setPlayer(qobject_cast<MpvMediaPlayer*>(player));
}

void VideoSurface::resizeEvent(QResizeEvent*)
{
    if (m_video)
        m_video->setGeometry(rect());
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    if (m_video)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

} // namespace lumaro
