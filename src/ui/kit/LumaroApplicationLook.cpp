/*
 * Sets up the whole application's look. lumaroApplyApplicationLook reads the colour scheme from
 * the current palette, then installs a Fusion-based proxy style and the kit palette. It adds an
 * application-wide filter that turns tooltips into the kit's hover tip, and strips word joiners
 * from clipboard copies. The proxy style draws scroll bars as thin capsules, with no arrow buttons
 * and a thumb sized by page step. The proxy also puts off making the toolbar extension icon until
 * it is first drawn or measured.
 */
#include "ui/kit/LumaroApplicationLook.h"
#include "ui/kit/LineBreaks.h"

#include "ui/kit/HoverTip.h"
#include "ui/kit/LumaroStyle.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

namespace lumaro {

namespace {

// Every tooltip becomes the kit's hover tip; a control with a kit tip of its own shows only that.
class KitToolTips : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only tooltip events on widgets are taken over; every other event passes through
        // unchanged.
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (!hasKitTip(widget) && !widget->toolTip().isEmpty()) {
            // A tall control (a list whose tip names the row under the pointer) is tipped at the
            // pointer's height, not at its top.
            const int y = static_cast<QHelpEvent*>(event)->pos().y();
            const int band = 14;
            // For a widget 100 tall with the pointer at y = 40, the margins are 26 above and 46
            // below, leaving a 28-pixel band around the pointer. Each margin is clamped at 0 near
            // an edge.
            const QMargins around(0, std::max(0, y - band), 0, std::max(0, widget->height() - (y + band)));
            LumaroHoverTipPresenter::shared().show(widget->toolTip(), LumaroHoverTipPlacement::above, widget, around);
        }
        // Every tooltip event is swallowed, including those for widgets with a kit tip or an empty
        // tooltip, so Qt's own tooltip never appears.
        return true;
    }

private:
    static bool hasKitTip(const QWidget* widget)
    {
        // Only a direct child attachment counts; one on a nested child does not stop this widget's
        // tip.
        return widget->findChild<LumaroHoverTipAttachment*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    }
};

// An icon made by `make` the first time it is drawn or measured.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Each method goes through icon(), so whichever is called first builds the icon.
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("LumaroDeferredIcon"); }
    QIconEngine* clone() const override
    {
        // A copy made after the icon was built shares it; a copy made earlier calls make on its
        // own.
        auto* copy = new DeferredIconEngine(m_make);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    QIcon& icon()
    {
        // A null icon from make is still stored and is not asked for again.
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

} // namespace

// The Fusion style draws everything this proxy does not override.
LumaroProxyStyle::LumaroProxyStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int LumaroProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarThickness;
    case PM_ScrollBarSliderMin:
        return scrollBarMinimumThumb;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect LumaroProxyStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex* option, SubControl subControl, const QWidget* widget) const
{
    const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    if (!bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect r = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int thumb = length;
    if (range > 0) {
        // Thumb length is length × page / (range + page). For example, a length of 200, range 800
        // and page 200 give 40. The page step is taken as at least 1. The lower bound never
        // exceeds the bar's length, so a short bar is filled by its thumb.
        thumb = int(qint64(length) * std::max(bar->pageStep, 1) / (range + std::max(bar->pageStep, 1)));
        thumb = std::clamp(thumb, std::min(scrollBarMinimumThumb, length), length);
    }
    // The thumb travels over length − thumb; with no range it sits at 0 and fills the bar.
    const int start = range > 0
        ? sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb, bar->upsideDown)
        : 0;
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                          : QRect(r.left(), r.top() + from, r.width(), size);
    };
    switch (subControl) {
    case SC_ScrollBarSlider:
        return along(start, thumb);
    case SC_ScrollBarSubPage:
        return along(0, start);
    case SC_ScrollBarAddPage:
        // The add page is whatever lies past the thumb's end.
        return along(start + thumb, length - start - thumb);
    case SC_ScrollBarGroove:
        return r;
    default: // no arrow buttons, no first/last buttons
        return QRect();
    }
}

QStyle::SubControl LumaroProxyStyle::hitTestComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, const QPoint& point, const QWidget* widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::hitTestComplexControl(control, option, point, widget);
    // Only the thumb and the two page areas can be hit; any point outside them gives SC_None.
    for (const SubControl part : { SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage }) {
        if (subControlRect(control, option, part, widget).contains(point))
            return part;
    }
    return SC_None;
}

void LumaroProxyStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    if (!bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // With no range, nothing is drawn at all, neither groove nor thumb.
    if (bar->maximum <= bar->minimum)
        return;
    const ColorScheme scheme = LumaroStyle::colorScheme(bar->palette);
    // The thumb counts as active only when the slider is the active part and is hovered or
    // pressed; then it is darker and thicker.
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    QColor thumb = scheme == ColorScheme::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    thumb.setAlphaF(active ? 0.5f : 0.3f);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    QRectF rect = subControlRect(control, option, SC_ScrollBarSlider, widget);
    // A capsule inset from the bar's edges, thinner at rest.
    const double inset = active ? 2.0 : 2.5;
    // Insets 1 pixel at each end and by the inset across the bar; the radius is half the remaining
    // thickness, which makes a full capsule.
    rect = horizontal ? rect.adjusted(1, inset, -1, -inset) : rect.adjusted(inset, 1, -inset, -1);
    const double radius = (horizontal ? rect.height() : rect.width()) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(thumb);
    painter->drawRoundedRect(rect, radius, radius);
    painter->restore();
}

QIcon LumaroProxyStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Every menu bar makes an overflow button, hidden until its menus don't fit. The button's icon
    // is a set of image files, and adding those reads each with every image plugin loaded (four
    // libraries, at the start of the program): it is read when first shown instead. The option
    // and the widget only give the layout direction, the application's when shown.
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
        // The QPointer yields a null icon if the base style is gone by the time the icon is first
        // needed.
        return QIcon(new DeferredIconEngine([base = QPointer<QStyle>(baseStyle()), icon] {
            return base ? base->standardIcon(icon) : QIcon();
        }));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

void lumaroApplyApplicationLook(QApplication* application)
{
    if (!application)
        return;
    // The scheme is read from the palette in place before the kit palette replaces it.
    const ColorScheme scheme = LumaroStyle::colorScheme(QApplication::palette());
    QApplication::setStyle(new LumaroProxyStyle);
    QApplication::setPalette(LumaroStyle::palette(scheme));
    // Parented to the application and installed on it, so it sees the tooltip events of every
    // widget.
    application->installEventFilter(new KitToolTips(application));
    keepWordJoinersOffTheClipboard();
}

} // namespace lumaro
