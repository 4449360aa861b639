#include "ui/kit/ScrollHelpers.h"

#include "ui/kit/Scrim.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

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
        const int clearBottom = viewport->height() - cover.bottom();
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
