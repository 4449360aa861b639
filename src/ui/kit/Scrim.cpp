/*
 * Paints fading bands over a widget's top and bottom edges and keeps them in place. scrimMaskStops
 * gives the alpha ramp for each edge and scrimFillColor the colour; LumaroForegroundScrim
 * multiplies one by the other into a vertical gradient, after an optional opaque band.
 * LumaroForegroundScrimOverlay, a QObject child of the host, creates or deletes the two scrim
 * widgets as their heights turn positive or not. It places them over the host or the given area
 * and raises them whenever the watched widgets resize, move, show or gain children.
 * lumaroForegroundScrim finds an existing overlay by object name, so a second call only changes
 * the heights.
 */
#include "ui/kit/Scrim.h"

#include "ui/kit/GlassSurface.h"
#include "ui/kit/ScrollHelpers.h"

#include <QChildEvent>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace lumaro {

namespace {

// Object name by which lumaroForegroundScrim finds an overlay already attached to a widget.
const char* overlayName = "lumaroForegroundScrimOverlay";

} // namespace

QList<ScrimStop> scrimMaskStops(ScrimEdge edge)
{
    switch (edge) {
    case ScrimEdge::top:
        // Top: fully visible over the first 22 %, 0.56 at 62 %, gone at the bottom; the bottom
        // ramp is its mirror image at 1 − location.
        return {{0.0, 1.0}, {0.22, 1.0}, {0.62, 0.56}, {1.0, 0.0}};
    case ScrimEdge::bottom:
        return {{0.0, 0.0}, {0.38, 0.56}, {0.78, 1.0}, {1.0, 1.0}};
    case ScrimEdge::leading:
    case ScrimEdge::trailing:
        break;
    }
    // Side edges, and any value outside the listed cases, get a flat ramp at full visibility.
    return {{0.0, 1.0}, {1.0, 1.0}};
}

QColor scrimFillColor(ColorScheme scheme)
{
    if (scheme == ColorScheme::light)
        return Qt::white;
    return sourceOver(LumaroStyle::withOpacity(LumaroStyle::canvas(ColorScheme::dark), 0.055),
                LumaroStyle::regularMaterial(ColorScheme::dark));
}

LumaroForegroundScrim::LumaroForegroundScrim(ScrimEdge edge, QWidget* parent) : QWidget(parent), m_edge(edge)
{
    // No clicks and no focus: the band lies over live content, which must still get the input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
}

void LumaroForegroundScrim::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor fill = scrimFillColor(LumaroStyle::colorScheme(this));
    // Only a top scrim uses the solid band. It is clamped to the widget, so an extent larger than
    // the height makes the whole band opaque and leaves an empty gradient rectangle.
    const int solid = m_edge == ScrimEdge::top ? std::clamp(m_solidExtent, 0, height()) : 0;
    if (solid > 0)
        painter.fillRect(QRect(0, 0, width(), solid), fill);
    // The gradient spans only the part below the solid band, so stop locations 0 to 1 map onto
    // that remainder; e.g. height 100 and solid 40 put stop 0.62 at y = 40 + 0.62 × 60 ≈ 77.
    QLinearGradient gradient(0, solid, 0, height());
    for (const auto& stop : scrimMaskStops(m_edge)) {
        QColor c = fill;
        // Each stop's alpha is the fill's own alpha times the stop's visibility, so a translucent
        // fill never grows more opaque.
        c.setAlphaF(float(fill.alphaF() * stop.visibility));
        gradient.setColorAt(stop.location, c);
    }
    painter.fillRect(QRect(0, solid, width(), height() - solid), gradient);
}

void LumaroForegroundScrim::setSolidExtent(int extent)
{
    if (extent == m_solidExtent)
        return;
    m_solidExtent = extent;
    update();
}

LumaroForegroundScrimOverlay::LumaroForegroundScrimOverlay(QWidget* host, int topHeight, int bottomHeight, QWidget* area)
    : QObject(host), m_host(host), m_area(area)
{
    // Named so lumaroForegroundScrim can find it; lumaroScrollEdgeScrims renames its overlays
    // afterwards, so the two lookups never return each other's overlay.
    setObjectName(QString::fromLatin1(overlayName));
    // Watching the host catches its resizes and new children; watching the area as well catches
    // the area's own moves and resizes inside the host.
    host->installEventFilter(this);
    if (area && area != host)
        area->installEventFilter(this);
    setHeights(topHeight, bottomHeight);
}

void LumaroForegroundScrimOverlay::setHeights(int topHeight, int bottomHeight)
{
    m_top = topHeight;
    m_bottom = bottomHeight;
    auto ensure = [this](QPointer<LumaroForegroundScrim>& scrim, ScrimEdge edge, int height) {
        if (height > 0 && !scrim) {
            // Scrims are children of the host, not of the area, and are deleted and made anew as a
            // height crosses zero; the QPointer turns null if the host deletes one first.
            scrim = new LumaroForegroundScrim(edge, m_host);
            // What lies under the bottom fade is washed out: a control with the keyboard is kept above it,
            // as above the player bar.
            if (edge == ScrimEdge::bottom)
                lumaroFadeOverContent(scrim);
            scrim->show();
        } else if (height <= 0 && scrim) {
            delete scrim.data();
            scrim = nullptr;
        }
    };
    // With the host gone only the stored heights change.
    if (!m_host)
        return;
    ensure(m_topScrim, ScrimEdge::top, m_top);
    ensure(m_bottomScrim, ScrimEdge::bottom, m_bottom);
    relayout();
}

void LumaroForegroundScrimOverlay::relayout()
{
    if (!m_host)
        return;
    QRect area = m_host->rect();
    // The area's rectangle in host coordinates; each scrim is clamped to its height, so on a short
    // area the two may overlap but never spill past it.
    if (m_area && m_area != m_host)
        area = QRect(m_area->mapTo(m_host, QPoint(0, 0)), m_area->size());
    if (m_topScrim) {
        m_topScrim->setGeometry(area.x(), area.y(), area.width(), std::min(m_top, area.height()));
        m_topScrim->raise();
    }
    if (m_bottomScrim) {
        const int h = std::min(m_bottom, area.height());
        m_bottomScrim->setGeometry(area.x(), area.y() + area.height() - h, area.width(), h);
        m_bottomScrim->raise();
    }
}

bool LumaroForegroundScrimOverlay::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
    case QEvent::Show:
        relayout();
        break;
    case QEvent::ChildAdded:
        // Children added later would otherwise cover the scrims.
        if (watched == m_host) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            if (child != m_topScrim && child != m_bottomScrim && child->isWidgetType())
                QMetaObject::invokeMethod(this, &LumaroForegroundScrimOverlay::relayout, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    // The filter only observes: every event still reaches its target.
    return QObject::eventFilter(watched, event);
}

LumaroForegroundScrimOverlay* lumaroForegroundScrim(QWidget* content, int topHeight, int bottomHeight)
{
    if (!content)
        return nullptr;
    // Only a direct child with the overlay name counts, so the renamed overlays laid by
    // lumaroScrollEdgeScrims are not reused here.
    if (auto* existing = content->findChild<LumaroForegroundScrimOverlay*>(QString::fromLatin1(overlayName),
                                                                           Qt::FindDirectChildrenOnly)) {
        existing->setHeights(topHeight, bottomHeight);
        return existing;
    }
    return new LumaroForegroundScrimOverlay(content, topHeight, bottomHeight);
}

} // namespace lumaro
