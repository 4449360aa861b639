#include "media/MpvVideoWidget.h"

#include "media/MpvMediaPlayer.h"
#include "media/MpvNames.h"

#include <QPainter>
#include <QResizeEvent>
#include <QWindow>
#include <cstdlib>
#include <mpv/client.h>
#include <mpv/render.h>

namespace lumaro {

namespace {

constexpr size_t rowAlignment = 64;
// Opaque video converted to a 4-byte format with alpha: every pixel's fourth byte is 255, as a
// QImage::Format_RGB32 must hold (mpv's "bgr0" leaves that byte undefined).
constexpr char pixelFormat[] = "bgra";

} // namespace

MpvVideoWidget::MpvVideoWidget(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel is the picture's or its black bars': nothing under it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    m_stale = true;
    update();
}

MpvMediaPlayer* MpvVideoWidget::player() const
{
    return m_player;
}

void MpvVideoWidget::attach()
{
    if (m_render || !m_player || !m_player->isValid())
        return;
    mpv_handle* handle = m_player->handle();
    // No advanced control: with it, a property read on the GUI thread while this widget renders
    // there can deadlock.
    mpv_render_param params[] = {
        { MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW) },
        { MPV_RENDER_PARAM_INVALID, nullptr },
    };
    if (mpv_render_context_create(&m_render, handle, params) < 0) {
        m_render = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(m_render, &MpvVideoWidget::onUpdate, this);
    // The player may have opened its file with no video output: switch to this surface and let
    // the video chain start again on it.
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
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
}

void MpvVideoWidget::onUpdate(void* context)
{
    // Called on one of mpv's threads: only post to the GUI thread.
    auto* self = static_cast<MpvVideoWidget*>(context);
    if (!self->m_updatePosted.exchange(true)) {
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->m_updatePosted = false;
                if (!self->m_render || !(mpv_render_context_update(self->m_render) & MPV_RENDER_UPDATE_FRAME))
                    return;
                // A surface that gets no paint takes the frame without drawing it, so mpv's output
                // never waits on it; the frame it is on is drawn at the next paint.
                self->m_stale = true;
                if (!self->canBePainted()) {
                    self->render(true);
                    self->watchWindow();
                    return;
                }
                self->update();
            },
            Qt::QueuedConnection);
    }
}

bool MpvVideoWidget::canBePainted() const
{
    // Qt still calls a minimised or unmapped window (or one on another workspace) visible, but
    // it is not exposed, and no paint comes until it shows again.
    if (!isVisible())
        return false;
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    return handle && handle->isExposed() && !(top->windowState() & Qt::WindowMinimized);
}

void MpvVideoWidget::watchWindow()
{
    QWindow* handle = window()->windowHandle();
    if (handle == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = handle;
    if (handle)
        handle->installEventFilter(this);
}

bool MpvVideoWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A window shown again (or no longer minimised) only puts back what its backing store holds:
    // the frame the player is on now is asked for here, so it is painted with the rest.
    if (watched == m_watchedWindow && m_stale
        && (event->type() == QEvent::Expose || event->type() == QEvent::WindowStateChange))
        update();
    return QWidget::eventFilter(watched, event);
}

bool MpvVideoWidget::render(bool skip)
{
    const qreal ratio = devicePixelRatioF();
    const QSize size(std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio)));
    if (m_image.size() != size) {
        const size_t stride = (size_t(size.width()) * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
        m_image = QImage();
        m_pixels = { static_cast<uchar*>(std::aligned_alloc(rowAlignment, stride * size_t(size.height()))), &std::free };
        if (!m_pixels)
            return false;
        m_image = QImage(m_pixels.get(), size.width(), size.height(), qsizetype(stride), QImage::Format_RGB32);
        m_image.fill(Qt::black);
    }
    int target[2] = { size.width(), size.height() };
    size_t stride = size_t(m_image.bytesPerLine());
    int skipRendering = skip ? 1 : 0;
    mpv_render_param params[] = {
        { MPV_RENDER_PARAM_SW_SIZE, target },
        { MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(pixelFormat) },
        { MPV_RENDER_PARAM_SW_STRIDE, &stride },
        { MPV_RENDER_PARAM_SW_POINTER, m_pixels.get() },
        { MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering },
        { MPV_RENDER_PARAM_INVALID, nullptr },
    };
    if (mpv_render_context_render(m_render, params) < 0)
        return false;
    if (skip) {
        ++m_framesTaken;
    } else {
        m_image.setDevicePixelRatio(ratio);
        ++m_frames;
        Q_EMIT frameRendered();
    }
    return true;
}

void MpvVideoWidget::resizeEvent(QResizeEvent*)
{
    m_stale = true;
}

void MpvVideoWidget::showEvent(QShowEvent*)
{
    m_stale = true;
}

void MpvVideoWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_render && m_stale) {
        m_stale = false;
        if (!render())
            m_image = QImage();
    }
    if (!m_render || m_image.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    painter.drawImage(QPointF(0, 0), m_image);
}

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
    , m_video(new MpvVideoWidget(this))
{
}

VideoSurfaceFactory VideoSurface::factory()
{
    return [](QWidget* parent) { return new VideoSurface(parent); };
}

void VideoSurface::setPlayer(MediaPlayer* player)
{
    m_video->setPlayer(qobject_cast<MpvMediaPlayer*>(player));
}

void VideoSurface::resizeEvent(QResizeEvent*)
{
    m_video->setGeometry(rect());
}

} // namespace lumaro
