#pragma once

#include "ui/kit/LumaroStyle.h"

#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <optional>

class QPainter;
class QVBoxLayout;

namespace lumaro {

// Shadow strengths of a glass surface.
enum class LumaroGlassShadow { panel, bar, control, none };

// Black shadow with a blur radius and a downward offset (horizontal offset is always 0).
struct GlassShadowSpec {
    double radius = 0;
    double yOffset = 0;
    QColor color = Qt::transparent;
    friend bool operator==(const GlassShadowSpec&, const GlassShadowSpec&) = default;
};

GlassShadowSpec glassShadowSpec(LumaroGlassShadow shadow, ColorScheme scheme);
// Room a shadow needs around its shape so that the blur is not cut off.
QMargins shadowMargins(const GlassShadowSpec& spec);

// Outline of a surface. Continuous (squircle) corners are drawn as circular ones.
enum class GlassShapeKind { roundedRect, capsule, circle };
struct GlassShape {
    GlassShapeKind kind = GlassShapeKind::roundedRect;
    double cornerRadius = 0;

    static GlassShape capsule() { return {GlassShapeKind::capsule, 0}; }
    static GlassShape circle() { return {GlassShapeKind::circle, 0}; }
    static GlassShape rounded(double radius) { return {GlassShapeKind::roundedRect, radius}; }
    friend bool operator==(const GlassShape&, const GlassShape&) = default;
};
QPainterPath glassShapePath(const QRectF& rect, const GlassShape& shape);

struct GlassSurfaceOptions {
    // Only the newest platform glass reacts to the pointer; kept so callers state what they want.
    bool interactive = false;
    LumaroGlassShadow shadow = LumaroGlassShadow::control;
    std::optional<QColor> lightTint;
    std::optional<QColor> lightEdgeStroke;
    bool showsEdgeStroke = true;
};

// The drawn layers of a glass surface: material, tint over it, an optional 1-pixel inner edge
// stroke, and the shadow.
struct GlassSurfaceLook {
    QColor material;
    QColor tint;
    std::optional<QColor> edgeStroke;
    GlassShadowSpec shadow;
    friend bool operator==(const GlassSurfaceLook&, const GlassSurfaceLook&) = default;
};

GlassSurfaceLook glassSurfaceLook(ColorScheme scheme, const GlassSurfaceOptions& options);

// Draws the shadow (from a cache of blurred pixmaps), then material, tint and edge stroke.
void paintGlassSurface(QPainter& painter, const QRectF& rect, const GlassShape& shape, const GlassSurfaceLook& look);
// paintGlassSurface drawn once into a pixmap and copied into each repaint's region: for a surface
// under something that repaints a strip of it many times a second.
class GlassSurfaceCache {
public:
    void paint(QPainter& painter, const QRegion& region, const QRectF& rect, const GlassShape& shape,
        const GlassSurfaceLook& look);

private:
    QPixmap m_pixmap;
    QRect m_area; // what the pixmap covers, shadow included
    QRectF m_rect;
    GlassShape m_shape;
    GlassSurfaceLook m_look;
};

// Draws only a blurred shadow of `shape` at `rect` (one cached pixmap per shape, blur and colour,
// its middle stretched for any size). `coveredInside`: an opaque enough surface will cover the
// middle, which is then left out.
void paintCachedShadow(QPainter& painter, const QRectF& rect, const GlassShape& shape, const GlassShadowSpec& spec,
                       bool coveredInside = false);
// `top` drawn over `bottom`, as one colour.
QColor sourceOver(const QColor& top, const QColor& bottom);

// A container drawn as a glass surface. The surface fills the widget minus the shadow's margins,
// which are also the layout's contents margins (plus any padding), so children sit on the glass.
class LumaroGlassSurface : public QWidget {
    Q_OBJECT
public:
    explicit LumaroGlassSurface(QWidget* parent = nullptr);
    LumaroGlassSurface(const GlassShape& shape, const GlassSurfaceOptions& options, QWidget* parent = nullptr);

    void setShape(const GlassShape& shape);
    GlassShape shape() const { return m_shape; }
    void setOptions(const GlassSurfaceOptions& options);
    GlassSurfaceOptions options() const { return m_options; }
    // Room kept inside the surface around the children.
    void setPadding(const QMargins& padding);
    QMargins padding() const { return m_padding; }

    // Margins the shadow takes around the surface (for the current colour scheme).
    QMargins surfaceMargins() const;
    QRectF surfaceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateMargins();

    GlassShape m_shape;
    GlassSurfaceOptions m_options;
    QMargins m_padding;
};

// Panel of the study screen: content padded by 18 on every side, stretched to the full width and
// aligned leading, on a glass surface in a rounded rectangle (shadow `panel`, edge stroke shown).
class LumaroGlassPanel : public LumaroGlassSurface {
    Q_OBJECT
public:
    explicit LumaroGlassPanel(double cornerRadius, bool interactive = false, QWidget* content = nullptr,
                              QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    static constexpr int contentPadding = 18;

private:
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

// Background of a player bar: a glass capsule, interactive, shadow `bar`, edge stroke shown.
GlassSurfaceOptions musicPlayerBarBackgroundOptions();
class LumaroMusicPlayerBarBackground : public LumaroGlassSurface {
    Q_OBJECT
public:
    explicit LumaroMusicPlayerBarBackground(QWidget* parent = nullptr);
};

// The platform's background-extension effect exists only on the newest macOS; here it leaves the
// widget as it is.
inline void lumaroBackgroundExtensionEffect(QWidget*) {}

} // namespace lumaro
