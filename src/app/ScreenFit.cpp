/*
 * Keeps a window's minimum size within the area its screen leaves free, minus the window frame, so
 * a small screen or large scaling can still show the whole window. The constructor and the event
 * filter (on Show and on a screen change) call apply(). apply() picks the screen, moves the single
 * availableGeometryChanged connection to it through watch(), estimates the frame, and gets the
 * bound from fittedMinimum(). It then shrinks an oversized normal window.
 */
#include "app/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace lumaro {

namespace {

// Room for a title bar and borders before the window manager has told us the real frame.
constexpr QSize assumedFrame(0, 40);

} // namespace

// The filter is parented to the window, so it is deleted with it.
ScreenFit::ScreenFit(QWidget* window, QSize wanted, QWidget* content)
    : QObject(window)
    , m_window(window)
    , m_content(content)
    , m_wanted(wanted)
{
    window->installEventFilter(this);
    apply();
}

QSize ScreenFit::fittedMinimum(QSize wanted, QSize available, QSize frame)
{
    if (available.isEmpty())
        return wanted;
    // Example: wanted 1000x700, available 1280x720, frame 0x40 gives room 1280x680 and minimum
    // 1000x680; expandedTo keeps room at least 1x1 when the frame exceeds the area.
    const QSize room = (available - frame).expandedTo(QSize(1, 1));
    return wanted.boundedTo(room);
}

void ScreenFit::apply()
{
    if (!m_window)
        return;
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    watch(screen);
    if (!screen)
        return;
    QSize frame = m_window->frameGeometry().size() - m_window->geometry().size();
    // Before creation, or while geometry reports no frame or a negative one, the frame is
    // estimated; a frameless top-level window gets none.
    if (!m_window->testAttribute(Qt::WA_WState_Created) || frame.isNull() || frame.width() < 0 || frame.height() < 0)
        frame = m_window->isWindow() && m_window->windowFlags().testFlag(Qt::FramelessWindowHint) ? QSize()
                                                                                               : assumedFrame;
    const QSize minimum = fittedMinimum(m_wanted, screen->availableGeometry().size(), frame);
    if (m_content)
        m_content->setMinimumWidth(minimum.width());
    m_window->setMinimumSize(minimum);
    // A window larger than the room it has is shrunk to it (full screen and maximised windows are
    // the window manager's).
    if (!m_window->isFullScreen() && !m_window->isMaximized()) {
        // expandedTo(minimum) keeps the resize from going below the minimum just set.
        const QSize room = (screen->availableGeometry().size() - frame).expandedTo(minimum);
        if (m_window->width() > room.width() || m_window->height() > room.height())
            m_window->resize(m_window->size().boundedTo(room));
    }
}

void ScreenFit::watch(QScreen* screen)
{
    // Returning early avoids a second connection to the same screen.
    if (screen == m_screen)
        return;
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, this, &ScreenFit::apply);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window
        && (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal))
        apply();
    return QObject::eventFilter(watched, event);
}

} // namespace lumaro
