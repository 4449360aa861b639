#include "ui/kit/ScrollHelpers.h"

#include "ui/kit/Scrim.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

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

void lumaroScrollIndicatorBottomReserve(QAbstractScrollArea* scrollView, int height)
{
    if (!scrollView)
        return;
    const auto widgets = scrollView->scrollBarWidgets(Qt::AlignBottom);
    QWidget* reserve = nullptr;
    for (QWidget* w : widgets) {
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
        scrollView->addScrollBarWidget(reserve, Qt::AlignBottom);
    }
    reserve->setFixedHeight(height);
    // Vertical bars take the widget's height; horizontal ones would take its width.
    reserve->setMinimumWidth(0);
    reserve->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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

} // namespace lumaro
