#pragma once

#include "ui/kit/LumaroStyle.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace lumaro {

enum class ScrimEdge { top, leading, bottom, trailing };

// Visibility along the scrim from its top (0) to its bottom (1): opaque at the top edge fading
// downwards, fading in towards the bottom edge, flat for the side edges.
struct ScrimStop {
    double location;
    double visibility;
    bool operator==(const ScrimStop&) const = default;
};
QList<ScrimStop> scrimMaskStops(ScrimEdge edge);
// The fill under the mask: white in light windows; in dark ones the material under the window
// colour at 0.055, flattened to one colour.
QColor scrimFillColor(ColorScheme scheme);

// A band that fades scrolling content under the top or bottom chrome. Takes no clicks and is
// hidden from accessibility; the caller gives it its height.
class LumaroForegroundScrim : public QWidget {
    Q_OBJECT
public:
    explicit LumaroForegroundScrim(ScrimEdge edge, QWidget* parent = nullptr);
    ScrimEdge edge() const { return m_edge; }
    // A band at its outer edge (the top of a top scrim) drawn wholly opaque, the fade running over
    // the rest: chrome over that band (a toolbar) never shows the content beneath it.
    void setSolidExtent(int extent);
    int solidExtent() const { return m_solidExtent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScrimEdge m_edge;
    int m_solidExtent = 0;
};

// Scrims laid over a widget: a top scrim of `topHeight` and a bottom one of `bottomHeight`, each
// the full width of the covered area; a height of 0 or less gives no scrim at that edge.
class LumaroForegroundScrimOverlay : public QObject {
    Q_OBJECT
public:
    // Covers the whole of `host`, or only the part of it that `area` occupies when given (a scroll
    // view's viewport: the scroll bars stay uncovered).
    LumaroForegroundScrimOverlay(QWidget* host, int topHeight, int bottomHeight, QWidget* area = nullptr);

    void setHeights(int topHeight, int bottomHeight);
    int topHeight() const { return m_top; }
    int bottomHeight() const { return m_bottom; }
    // The scrim widgets, or null where there is none.
    LumaroForegroundScrim* topScrim() const { return m_topScrim; }
    LumaroForegroundScrim* bottomScrim() const { return m_bottomScrim; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_area;
    QPointer<LumaroForegroundScrim> m_topScrim;
    QPointer<LumaroForegroundScrim> m_bottomScrim;
    int m_top = 0;
    int m_bottom = 0;
};

// Lays scrims of the given heights over `content` (replacing any laid before).
LumaroForegroundScrimOverlay* lumaroForegroundScrim(QWidget* content, int topHeight, int bottomHeight);

} // namespace lumaro
