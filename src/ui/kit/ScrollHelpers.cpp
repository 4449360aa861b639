/*
 * Helpers for scroll views and for the overlays that float above them. Edge scrims are attached to
 * a scroll view but confined to its viewport, and named reserve widgets stacked with the vertical
 * scroll bar shorten it at either end. FloatingCover, a QObject child of an overlay or fade,
 * registers it in one shared list for the whole run and passes presses outside its drawn shape on
 * to the widget beneath. lumaroFloatingCoverBottom measures from that list how much of an area the
 * registered overlays hide. lumaroKeepFocusInTheClear uses that measure after each focus change to
 * scroll the focused control out from under them.
 */
#include "ui/kit/ScrollHelpers.h"

#include "ui/kit/Scrim.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace lumaro {

namespace {
// Object names by which later calls find the reserve widgets and scrim overlays they made before.
const char* reserveName = "lumaroScrollIndicatorBottomReserve";
const char* edgeScrimsName = "lumaroScrollEdgeScrims";
} // namespace

LumaroForegroundScrimOverlay* lumaroScrollEdgeScrims(QAbstractScrollArea* scrollView, int topHeight, int bottomHeight)
{
    if (!scrollView)
        return nullptr;
    if (auto* existing = scrollView->findChild<LumaroForegroundScrimOverlay*>(QString::fromLatin1(edgeScrimsName),
                                                                              Qt::FindDirectChildrenOnly)) {
        existing->setHeights(topHeight, bottomHeight);
        return existing;
    }
    // Scrims are children of the scroll view, not of the viewport: the viewport's children move
    // when it scrolls.
    auto* overlay = new LumaroForegroundScrimOverlay(scrollView, topHeight, bottomHeight, scrollView->viewport());
    overlay->setObjectName(QString::fromLatin1(edgeScrimsName));
    return overlay;
}

namespace {
// A widget stacked with the vertical scroll bar at `edge` takes `height` of its length.
void reserveScrollBarEdge(QAbstractScrollArea* scrollView, Qt::Alignment edge, int height)
{
    if (!scrollView)
        return;
    QWidget* reserve = nullptr;
    // If more than one widget at that edge has the reserve name, the last one is reused or
    // removed.
    for (QWidget* w : scrollView->scrollBarWidgets(edge)) {
        if (w->objectName() == QLatin1String(reserveName))
            reserve = w;
    }
    if (height <= 0) {
        // Deleting a null pointer does nothing, so clearing an edge that has no reserve just
        // returns.
        delete reserve;
        return;
    }
    if (!reserve) {
        reserve = new QWidget;
        reserve->setObjectName(QString::fromLatin1(reserveName));
        // The reserve is empty room and takes no clicks.
        reserve->setAttribute(Qt::WA_TransparentForMouseEvents);
        scrollView->addScrollBarWidget(reserve, edge);
    }
    // setFixedHeight also sets the minimum height, which lumaroScrollIndicatorBottomReserveHeight
    // reads back.
    reserve->setFixedHeight(height);
    // Vertical bars take the widget's height; horizontal ones would take its width.
    reserve->setMinimumWidth(0);
    reserve->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}
} // namespace

void lumaroScrollIndicatorBottomReserve(QAbstractScrollArea* scrollView, int height)
{
    reserveScrollBarEdge(scrollView, Qt::AlignBottom, height);
}

void lumaroScrollIndicatorTopReserve(QAbstractScrollArea* scrollView, int height)
{
    reserveScrollBarEdge(scrollView, Qt::AlignTop, height);
}

int lumaroScrollIndicatorBottomReserveHeight(const QAbstractScrollArea* scrollView)
{
    if (!scrollView)
        return 0;
    // scrollBarWidgets is not const, hence the cast; the view is only read.
    for (QWidget* w : const_cast<QAbstractScrollArea*>(scrollView)->scrollBarWidgets(Qt::AlignBottom)) {
        if (w->objectName() == QLatin1String(reserveName))
            return w->minimumHeight();
    }
    return 0;
}

namespace {

// The shape an overlay hides, kept beside it for as long as it lives.
class FloatingCover : public QObject {
public:
    FloatingCover(QWidget* overlay, std::function<QRect()> drawn, bool fade)
        : QObject(overlay)
        , m_overlay(overlay)
        , m_drawn(std::move(drawn))
        , m_fade(fade)
    {
        setObjectName(QStringLiteral("lumaroFloatingCover"));
        // Registered in the shared list for its lifetime and taken out by the destructor; as a
        // child of the overlay it is destroyed with it.
        covers().append(this);
        overlay->installEventFilter(this);
    }
    ~FloatingCover() override { covers().removeAll(this); }

    // A click, the wheel or a secondary click on the room around the shape (its shadow) is for what
    // lies beneath: a card there opens as where nothing floats.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_overlay)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu: {
            // Context-menu events carry an integer position; the other three are single-point
            // events with a floating one.
            const QPoint at = event->type() == QEvent::ContextMenu
                ? static_cast<QContextMenuEvent*>(event)->pos()
                : static_cast<QSinglePointEvent*>(event)->position().toPoint();
            // Inside the drawn shape the overlay keeps the event.
            if (drawn().contains(at))
                return false;
            QWidget* beneath = widgetBeneath(at);
            if (!beneath)
                return false;
            // Presses and double-clicks remember their target so the following moves and the
            // release go there too, as a mouse grab would; wheel and context-menu events stand
            // alone.
            if (event->type() != QEvent::Wheel && event->type() != QEvent::ContextMenu)
                m_pressedBeneath = beneath;
            passOn(event, beneath);
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease: {
            QPointer<QWidget> beneath = m_pressedBeneath;
            if (!beneath)
                return false;
            // The target is dropped only once a release leaves no button held.
            if (event->type() == QEvent::MouseButtonRelease
                && !(static_cast<QMouseEvent*>(event)->buttons() & Qt::MouseButtonMask))
                m_pressedBeneath = nullptr;
            passOn(event, beneath);
            return true;
        }
        default:
            return false;
        }
    }

    void setDrawn(std::function<QRect()> drawn) { m_drawn = std::move(drawn); }
    QWidget* overlay() const { return m_overlay; }
    bool isFade() const { return m_fade; }
    // With no drawn function the whole overlay counts as drawn, which is how fades are registered.
    QRect drawn() const { return m_drawn ? m_drawn() : m_overlay->rect(); }

    // Every cover of the run (a few: the GUI thread's windows' bars and cards).
    static QList<FloatingCover*>& covers()
    {
        static QList<FloatingCover*> list;
        return list;
    }

private:
    // The widget under `at` (the overlay's own coordinates) once the overlays that don't draw there are
    // seen through.
    QWidget* widgetBeneath(QPoint at) const
    {
        QWidget* window = m_overlay->window();
        const QPoint inWindow = m_overlay->mapTo(window, at);
        QList<QWidget*> through { m_overlay };
        // Hit testing sees through overlays one at a time: first this one, then each registered
        // overlay the point falls on outside its drawn shape. It stops at a widget that belongs to
        // no overlay, at an overlay drawn at that point (it takes the event), or at one already
        // seen through, which ends the loop. The attribute is cleared again on every overlay in
        // the list before returning.
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QWidget* found = window->childAt(inWindow);
        for (;;) {
            const auto cover = std::find_if(covers().cbegin(), covers().cend(), [&](const FloatingCover* c) {
                return found && (c->overlay() == found || c->overlay()->isAncestorOf(found));
            });
            if (cover == covers().cend() || (*cover)->drawn().contains((*cover)->overlay()->mapFrom(window, inWindow))
                || through.contains((*cover)->overlay()))
                break;
            through << (*cover)->overlay();
            (*cover)->overlay()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            found = window->childAt(inWindow);
        }
        for (QWidget* overlay : through)
            overlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // Nothing hit falls back to the window itself.
        return found ? found : window;
    }

    void passOn(QEvent* event, QWidget* target) const
    {
        // Each event is made anew with its position mapped into the target from the global
        // position, since the original's local position is in the overlay's coordinates.
        if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            QContextMenuEvent copy(menu->reason(), target->mapFromGlobal(menu->globalPos()), menu->globalPos(),
                menu->modifiers());
            QApplication::sendEvent(target, &copy);
            return;
        }
        if (event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QWheelEvent copy(target->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                wheel->source(), wheel->pointingDevice());
            QApplication::sendEvent(target, &copy);
            return;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QMouseEvent copy(mouse->type(), target->mapFromGlobal(mouse->globalPosition()), mouse->scenePosition(),
            mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(), mouse->pointingDevice());
        QApplication::sendEvent(target, &copy);
    }

    QWidget* m_overlay;
    std::function<QRect()> m_drawn;
    bool m_fade;
    QPointer<QWidget> m_pressedBeneath;
};

} // namespace

void lumaroFloatOverContent(QWidget* overlay, std::function<QRect()> drawn)
{
    if (!overlay)
        return;
    if (auto* existing
        = overlay->findChild<FloatingCover*>(QStringLiteral("lumaroFloatingCover"), Qt::FindDirectChildrenOnly)) {
        existing->setDrawn(std::move(drawn));
        return;
    }
    // The cover is owned by the overlay; a later call on the same overlay only replaces the drawn
    // function.
    new FloatingCover(overlay, std::move(drawn), false);
}

void lumaroFadeOverContent(QWidget* fade)
{
    // A widget already marked, as a fade or as a floating overlay, keeps its mark, since both use
    // the same object name.
    if (fade && !fade->findChild<FloatingCover*>(QStringLiteral("lumaroFloatingCover"), Qt::FindDirectChildrenOnly))
        new FloatingCover(fade, {}, true);
}

int lumaroFloatingCoverBottom(const QWidget* area, bool withFades)
{
    if (!area)
        return 0;
    const QWidget* window = area->window();
    const QRect own = area->rect();
    int covered = 0;
    for (const FloatingCover* cover : FloatingCover::covers()) {
        QWidget* overlay = cover->overlay();
        if (cover->isFade() && !withFades)
            continue;
        // Over the area, not part of it: an overlay inside the area scrolls with what it covers.
        if (overlay->window() != window || overlay->isHidden() || !overlay->isVisibleTo(window) || overlay == area
            || overlay->isAncestorOf(area) || area->isAncestorOf(overlay))
            continue;
        const QRect drawn = cover->drawn();
        // The drawn rectangle's corner is carried through window coordinates into the area's; its
        // size carries over unchanged.
        const QRect over(area->mapFrom(window, overlay->mapTo(window, drawn.topLeft())), drawn.size());
        if (!over.intersects(own))
            continue;
        // The covered height runs from the overlay's top to the area's bottom, and the largest
        // over all covers wins; e.g. an area 300 high and a bar whose top maps to y = 240 give 299
        // + 1 − 240 = 60.
        covered = std::max(covered, own.bottom() + 1 - over.top());
    }
    // An overlay reaching above the area's top counts as covering all of it and no more.
    return std::clamp(covered, 0, own.height());
}

void lumaroKeepFocusInTheClear(QScrollArea* scrollView, std::function<QMargins()> covered)
{
    if (!scrollView)
        return;
    // Room for the focus ring (and its halo) beyond the control.
    constexpr int ringRoom = 8;
    // reveal holds the scroll area weakly. It does nothing once the area is gone, when the focus
    // lies outside its content widget, or when the control is hidden.
    const auto reveal = [scrollView = QPointer<QScrollArea>(scrollView), covered](QWidget* focus) {
        if (!scrollView || !focus || !scrollView->widget() || !scrollView->widget()->isAncestorOf(focus)
            || !focus->isVisible())
            return;
        QWidget* viewport = scrollView->viewport();
        const QMargins cover = covered ? covered() : QMargins();
        const int clearTop = cover.top();
        // The free band ends at the larger of the caller's bottom cover and what the floating
        // overlays and fades hide of the viewport.
        const int clearBottom = viewport->height() - std::max(cover.bottom(), lumaroFloatingCoverBottom(viewport));
        if (clearBottom <= clearTop)
            return;
        const QRect control(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
        const int top = control.top() - ringRoom;
        const int bottom = control.bottom() + 1 + ringRoom;
        // by is the scroll amount; a positive one scrolls down. E.g. clearBottom 500 and
        // control.bottom() 509 give bottom 518 and by 18.
        int by = 0;
        if (bottom > clearBottom)
            by = bottom - clearBottom;
        // A control taller than the clear part shows its top.
        if (top - by < clearTop)
            by = top - clearTop;
        if (by != 0) {
            QScrollBar* bar = scrollView->verticalScrollBar();
            // QScrollBar clamps the value to its range, so near either end of the content it
            // scrolls only as far as the content goes.
            bar->setValue(bar->value() + by);
        }
    };
    // The connection's context is a child of the scroll area, so the connection and the deferred
    // calls are dropped when the area is destroyed.
    auto* watcher = new QObject(scrollView);
    QObject::connect(qApp, &QApplication::focusChanged, watcher, [watcher, reveal](QWidget*, QWidget* now) {
        // A null new focus needs no scrolling.
        if (!now)
            return;
        // After the scroll area's own scrolling for the new focus (which knows nothing of what
        // floats over it).
        QTimer::singleShot(0, watcher, [reveal, now = QPointer<QWidget>(now)] {
            // Skipped when the control was destroyed or lost the focus again before the deferred
            // call ran.
            if (now && now->hasFocus())
                reveal(now);
        });
    });
}

} // namespace lumaro
