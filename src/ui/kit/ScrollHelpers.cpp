#include "ui/kit/ScrollHelpers.h"

#include "ui/kit/Scrim.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace lumaro {

namespace {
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
    for (QWidget* w : scrollView->scrollBarWidgets(edge)) {
        if (w->objectName() == QLatin1String(reserveName))
            reserve = w;
    }
    if (height <= 0) {
        delete reserve;
        return;
    }
    if (!reserve) {
        reserve = new QWidget;
        reserve->setObjectName(QString::fromLatin1(reserveName));
        reserve->setAttribute(Qt::WA_TransparentForMouseEvents);
        scrollView->addScrollBarWidget(reserve, edge);
    }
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
    FloatingCover(QWidget* overlay, std::function<QRect()> drawn)
        : QObject(overlay)
        , m_overlay(overlay)
        , m_drawn(std::move(drawn))
    {
        setObjectName(QStringLiteral("lumaroFloatingCover"));
        covers().append(this);
    }
    ~FloatingCover() override { covers().removeAll(this); }

    void setDrawn(std::function<QRect()> drawn) { m_drawn = std::move(drawn); }
    QWidget* overlay() const { return m_overlay; }
    QRect drawn() const { return m_drawn ? m_drawn() : m_overlay->rect(); }

    // Every cover of the run (a few: the GUI thread's windows' bars and cards).
    static QList<FloatingCover*>& covers()
    {
        static QList<FloatingCover*> list;
        return list;
    }

private:
    QWidget* m_overlay;
    std::function<QRect()> m_drawn;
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
    new FloatingCover(overlay, std::move(drawn));
}

int lumaroFloatingCoverBottom(const QWidget* area)
{
    if (!area)
        return 0;
    const QWidget* window = area->window();
    const QRect own = area->rect();
    int covered = 0;
    for (const FloatingCover* cover : FloatingCover::covers()) {
        QWidget* overlay = cover->overlay();
        // Over the area, not part of it: an overlay inside the area scrolls with what it covers.
        if (overlay->window() != window || overlay->isHidden() || !overlay->isVisibleTo(window) || overlay == area
            || overlay->isAncestorOf(area) || area->isAncestorOf(overlay))
            continue;
        const QRect drawn = cover->drawn();
        const QRect over(area->mapFrom(window, overlay->mapTo(window, drawn.topLeft())), drawn.size());
        if (!over.intersects(own))
            continue;
        covered = std::max(covered, own.bottom() + 1 - over.top());
    }
    return std::clamp(covered, 0, own.height());
}

void lumaroKeepFocusInTheClear(QScrollArea* scrollView, std::function<QMargins()> covered)
{
    if (!scrollView)
        return;
    // Room for the focus ring (and its halo) beyond the control.
    constexpr int ringRoom = 8;
    const auto reveal = [scrollView = QPointer<QScrollArea>(scrollView), covered](QWidget* focus) {
        if (!scrollView || !focus || !scrollView->widget() || !scrollView->widget()->isAncestorOf(focus)
            || !focus->isVisible())
            return;
        QWidget* viewport = scrollView->viewport();
        const QMargins cover = covered ? covered() : QMargins();
        const int clearTop = cover.top();
        const int clearBottom = viewport->height() - std::max(cover.bottom(), lumaroFloatingCoverBottom(viewport));
        if (clearBottom <= clearTop)
            return;
        const QRect control(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
        const int top = control.top() - ringRoom;
        const int bottom = control.bottom() + 1 + ringRoom;
        int by = 0;
        if (bottom > clearBottom)
            by = bottom - clearBottom;
        // A control taller than the clear part shows its top.
        if (top - by < clearTop)
            by = top - clearTop;
        if (by != 0) {
            QScrollBar* bar = scrollView->verticalScrollBar();
            bar->setValue(bar->value() + by);
        }
    };
    auto* watcher = new QObject(scrollView);
    QObject::connect(qApp, &QApplication::focusChanged, watcher, [watcher, reveal](QWidget*, QWidget* now) {
        if (!now)
            return;
        // After the scroll area's own scrolling for the new focus (which knows nothing of what
        // floats over it).
        QTimer::singleShot(0, watcher, [reveal, now = QPointer<QWidget>(now)] {
            if (now && now->hasFocus())
                reveal(now);
        });
    });
}

} // namespace lumaro
