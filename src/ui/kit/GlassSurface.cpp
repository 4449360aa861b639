/*
 * Paints glass-like surfaces with QPainter: an outline from GlassShape, a blurred drop shadow, one
 * fill for tint over material, and an optional inner edge line. A shadow is drawn into an 8-bit
 * alpha mask, blurred by three box passes per axis, coloured and kept in QPixmapCache.
 * paintCachedShadow cuts that pixmap into a three-by-three grid so one small image serves any
 * size. glassSurfaceLook turns a colour scheme and options into colours and a shadow, and
 * paintGlassSurface draws them shadow first. GlassSurfaceCache keeps a finished surface as a
 * pixmap for partial repaints, and the widgets reserve the shadow's reach as contents margins.
 */
#include "ui/kit/GlassSurface.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace lumaro {

namespace {

// The blur radius of a shadow is read as twice the Gaussian's standard deviation.
double sigmaFor(double radius) { return radius / 2.0; }
// Room a blur needs on each side: three standard deviations rounded up, plus one. Radius 18 gives
// sigma 9 and a pad of 28; a radius of zero or less gives 0.
int blurPad(double radius) { return radius <= 0 ? 0 : int(std::ceil(3.0 * sigmaFor(radius))) + 1; }

// Three box blurs approximate a Gaussian of the given standard deviation.
std::vector<int> boxRadii(double sigma)
{
    const int n = 3;
    // The ideal box width comes from the variance of n boxes. wl is the odd width at or below it,
    // and the first m passes use wl, the rest wl + 2. For sigma 9: wIdeal ≈ 18.03, wl = 17, mIdeal
    // = 1.5, m = 2, so the radii are 8, 8 and 9.
    const double wIdeal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(wIdeal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    std::vector<int> radii;
    for (int i = 0; i < n; ++i)
        radii.push_back(((i < m ? wl : wu) - 1) / 2);
    return radii;
}

// Keeps a running sum over 2r + 1 samples; stride 1 walks a row, and bytes per line walks a
// column. Samples past either end count as zero, so edges fade out. src and dst must differ,
// because samples behind the window are read after their slot has been written.
void boxBlurLine(const uchar* src, uchar* dst, int count, int stride, int r)
{
    if (r <= 0) {
        for (int i = 0; i < count; ++i)
            dst[i * stride] = src[i * stride];
        return;
    }
    const int window = 2 * r + 1;
    int sum = 0;
    auto at = [&](int i) -> int { return (i < 0 || i >= count) ? 0 : src[i * stride]; };
    for (int i = -r; i <= r; ++i)
        sum += at(i);
    for (int i = 0; i < count; ++i) {
        dst[i * stride] = uchar((sum + window / 2) / window);
        sum += at(i + r + 1) - at(i - r);
    }
}

// For each box radius, rows are blurred from alpha into tmp, then columns from tmp back into
// alpha, so the result lands in alpha.
void blurAlpha(QImage& alpha, double sigma)
{
    if (sigma <= 0)
        return;
    const int w = alpha.width();
    const int h = alpha.height();
    QImage tmp(w, h, QImage::Format_Alpha8);
    for (int r : boxRadii(sigma)) {
        for (int y = 0; y < h; ++y)
            boxBlurLine(alpha.constScanLine(y), tmp.scanLine(y), w, 1, r);
        // tmp has alpha's width and format, so alpha's bytes per line is tmp's column stride too.
        const int stride = int(alpha.bytesPerLine());
        for (int x = 0; x < w; ++x)
            boxBlurLine(tmp.constBits() + x, alpha.bits() + x, h, stride, r);
    }
}

// The key holds everything that changes the pixels except yOffset, which the caller applies when
// placing the pixmap, so shadows that differ only in offset share one entry.
QPixmap shadowPixmap(const QSizeF& size, const GlassShape& shape, const GlassShadowSpec& spec, qreal dpr)
{
    const int pad = blurPad(spec.radius);
    const QString key = QStringLiteral("lumaro-shadow:%1:%2:%3:%4:%5:%6:%7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(int(shape.kind))
                            .arg(shape.cornerRadius)
                            .arg(spec.radius)
                            .arg(spec.color.rgba())
                            .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QSize pixelSize(int(std::ceil((size.width() + 2 * pad) * dpr)), int(std::ceil((size.height() + 2 * pad) * dpr)));
    if (pixelSize.isEmpty())
        return {};
    QImage alpha(pixelSize, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(glassShapePath(QRectF(QPointF(pad, pad), size), shape), Qt::black);
    }
    blurAlpha(alpha, sigmaFor(spec.radius) * dpr);

    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    const QColor c = spec.color;
    for (int y = 0; y < pixelSize.height(); ++y) {
        const uchar* a = alpha.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixelSize.width(); ++x) {
            // Coverage scales the colour's own alpha: full coverage gives the colour's alpha, and
            // half coverage about half of it. The result is premultiplied to suit the image
            // format.
            const int alphaValue = a[x] * c.alpha() / 255;
            out[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), alphaValue));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

// Porter-Duff source-over on straight colours: alpha a = ta + ba(1 − ta), and each channel is
// weighted by its layer's share and divided by a. White at 0.5 over opaque black gives a = 1 and
// channels of 0.5. Two transparent colours give transparent and never divide by zero.
QColor sourceOver(const QColor& top, const QColor& bottom)
{
    const double ta = top.alphaF();
    const double ba = bottom.alphaF();
    const double a = ta + ba * (1 - ta);
    if (a <= 0)
        return QColor(Qt::transparent);
    auto ch = [&](double t, double b) { return std::clamp((t * ta + b * ba * (1 - ta)) / a, 0.0, 1.0); };
    return QColor::fromRgbF(float(ch(top.redF(), bottom.redF())), float(ch(top.greenF(), bottom.greenF())),
                            float(ch(top.blueF(), bottom.blueF())), float(a));
}

// Both schemes give each strength the same radius and offset; only the opacity differs.
GlassShadowSpec glassShadowSpec(LumaroGlassShadow shadow, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    auto black = [](double a) { return QColor::fromRgbF(0, 0, 0, float(a)); };
    switch (shadow) {
    case LumaroGlassShadow::panel:
        return {18, 5, black(dark ? 0.22 : 0.055)};
    case LumaroGlassShadow::bar:
        return {12, 3, black(dark ? 0.2 : 0.06)};
    case LumaroGlassShadow::control:
        return {8, 2, black(dark ? 0.18 : 0.05)};
    case LumaroGlassShadow::none:
        break;
    }
    return {0, 0, QColor(Qt::transparent)};
}

// Two standard deviations equal the radius itself, rounded up, on every side, shifted by the
// offset. Panel (radius 18, offset 5) gives 18 left and right, 13 top and 23 bottom. A negative
// offset grows the top instead.
QMargins shadowMargins(const GlassShadowSpec& spec)
{
    if (spec.radius <= 0 || spec.color.alpha() == 0)
        return {};
    // Two standard deviations hold nearly all of the visible blur.
    const int extent = int(std::ceil(2.0 * sigmaFor(spec.radius)));
    const int y = int(std::lround(spec.yOffset));
    return QMargins(extent, std::max(0, extent - y), extent, extent + std::max(0, y));
}

QPainterPath glassShapePath(const QRectF& rect, const GlassShape& shape)
{
    QPainterPath path;
    switch (shape.kind) {
    case GlassShapeKind::circle: {
        const double d = std::min(rect.width(), rect.height());
        path.addEllipse(QRectF(rect.center().x() - d / 2, rect.center().y() - d / 2, d, d));
        break;
    }
    case GlassShapeKind::capsule: {
        const double r = std::min(rect.width(), rect.height()) / 2;
        path.addRoundedRect(rect, r, r);
        break;
    }
    case GlassShapeKind::roundedRect: {
        const double r = std::clamp(shape.cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
        if (r <= 0)
            path.addRect(rect);
        else
            path.addRoundedRect(rect, r, r);
        break;
    }
    }
    return path;
}

GlassSurfaceLook glassSurfaceLook(ColorScheme scheme, const GlassSurfaceOptions& options)
{
    const bool dark = scheme == ColorScheme::dark;
    GlassSurfaceLook look;
    look.material = LumaroStyle::regularMaterial(scheme);
    if (dark)
        look.tint = QColor::fromRgbF(0, 0, 0, 0.1f);
    else
        look.tint = options.lightTint.value_or(QColor::fromRgbF(1, 1, 1, 0.12f));
    if (options.showsEdgeStroke) {
        if (dark)
            look.edgeStroke = QColor::fromRgbF(1, 1, 1, 0.18f);
        else
            look.edgeStroke = options.lightEdgeStroke.value_or(QColor::fromRgbF(1, 1, 1, 0.58f));
    }
    look.shadow = glassShadowSpec(options.shadow, scheme);
    return look;
}

void paintCachedShadow(QPainter& painter, const QRectF& rect, const GlassShape& shape, const GlassShadowSpec& spec,
                       bool coveredInside)
{
    if (spec.color.alpha() == 0 || rect.isEmpty())
        return;
    if (spec.radius <= 0) {
        painter.fillPath(glassShapePath(rect.translated(0, spec.yOffset), shape), spec.color);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pad = blurPad(spec.radius);
    const double w = rect.width();
    const double h = rect.height();

    // Away from the corners a blurred edge is the same all along it, so the shadow of a long
    // shape is the shadow of a short one with its middle stretched: one cached pixmap serves
    // every width and height.
    double r = std::min(w, h) / 2;
    if (shape.kind == GlassShapeKind::roundedRect)
        r = std::clamp(shape.cornerRadius, 0.0, r);
    // corner is how far the rounding and its blur reach inward. For a rounded rect of radius 12
    // and a shadow radius of 18 (sigma 9): ceil(12 + 27) + 1 = 40, so a side longer than 81 is
    // sliced and cached at 81. A circle curves everywhere and is never sliced.
    const double corner = std::ceil(r + 3.0 * sigmaFor(spec.radius)) + 1;
    const bool sliceX = shape.kind != GlassShapeKind::circle && w > 2 * corner + 1;
    const bool sliceY = shape.kind != GlassShapeKind::circle && h > 2 * corner + 1;
    const QSizeF reduced(sliceX ? 2 * corner + 1 : w, sliceY ? 2 * corner + 1 : h);
    const QPixmap pixmap = shadowPixmap(reduced, shape, spec, dpr);
    if (pixmap.isNull())
        return;
    const QPointF origin(rect.x() - pad, rect.y() - pad + spec.yOffset);
    if (!sliceX && !sliceY) {
        painter.drawPixmap(origin, pixmap);
        return;
    }

    struct Span {
        double source;
        double sourceLength;
        double target;
        double targetLength;
    };
    // Unsliced, one span copies the whole length. Sliced, pad plus corner is copied as is at each
    // end and the one-pixel middle is stretched. With pad 28, corner 40 and width 300: edge is 68,
    // and the spans are 0–68 → 0–68, 68–69 → 68–288, 69–137 → 288–356.
    auto spans = [&](bool slice, double full, double small) {
        QList<Span> list;
        if (!slice) {
            list.append({0, small + 2 * pad, 0, full + 2 * pad});
            return list;
        }
        const double edge = pad + corner;
        list.append({0, edge, 0, edge});
        list.append({edge, 1, edge, full - 2 * corner});
        list.append({edge + 1, edge, edge + full - 2 * corner, edge});
        return list;
    };
    const QList<Span> columns = spans(sliceX, w, reduced.width());
    const QList<Span> rows = spans(sliceY, h, reduced.height());
    painter.save();
    // Stretching a one-pixel span along its own axis needs no filtering.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, dpr != std::floor(dpr));
    for (int r = 0; r < rows.size(); ++r) {
        const Span& row = rows[r];
        for (int c = 0; c < columns.size(); ++c) {
            const Span& column = columns[c];
            // The middle lies under the surface that casts the shadow.
            if (coveredInside && r == 1 && c == 1)
                continue;
            const QRectF target(origin.x() + column.target, origin.y() + row.target, column.targetLength, row.targetLength);
            // Spans are in logical units and the pixmap is in device pixels, so the source
            // rectangle is scaled by dpr.
            const QRectF source(column.source * dpr, row.source * dpr, column.sourceLength * dpr, row.sourceLength * dpr);
            painter.drawPixmap(target, pixmap, source);
        }
    }
    painter.restore();
}

// The shadow goes first and the fill covers its middle, which is why the middle slice is skipped
// here.
void paintGlassSurface(QPainter& painter, const QRectF& rect, const GlassShape& shape, const GlassSurfaceLook& look)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintCachedShadow(painter, rect, shape, look.shadow, true);
    const QPainterPath path = glassShapePath(rect, shape);
    // Tint over material is one colour: one fill instead of two.
    painter.fillPath(path, sourceOver(look.tint, look.material));
    if (look.edgeStroke) {
        // The 1-pixel line stays inside the shape.
        const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        GlassShape innerShape = shape;
        // The radius shrinks by the same half pixel so the line stays parallel to the fill's
        // outline.
        innerShape.cornerRadius = std::max(0.0, shape.cornerRadius - 0.5);
        QPen pen(*look.edgeStroke, 1.0);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glassShapePath(inner, innerShape));
    }
    painter.restore();
}

// The pixmap is redrawn only when the rect, shape, look or device pixel ratio changes. reach
// covers the shadow pad, its offset and one pixel: radius 8 and offset 2 give pad 13 and reach 16,
// so rect (10, 10, 100×40) caches area (−6, −6, 132×72).
void GlassSurfaceCache::paint(
    QPainter& painter, const QRegion& region, const QRectF& rect, const GlassShape& shape, const GlassSurfaceLook& look)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_pixmap.isNull() || rect != m_rect || !(shape == m_shape) || !(look == m_look)
        || m_pixmap.devicePixelRatio() != ratio) {
        const int reach = blurPad(look.shadow.radius) + int(std::ceil(std::abs(look.shadow.yOffset))) + 1;
        m_area = rect.toAlignedRect().adjusted(-reach, -reach, reach, reach);
        m_rect = rect;
        m_shape = shape;
        m_look = look;
        m_pixmap = QPixmap(m_area.size() * ratio);
        m_pixmap.setDevicePixelRatio(ratio);
        m_pixmap.fill(Qt::transparent);
        QPainter glass(&m_pixmap);
        glass.translate(-m_area.topLeft());
        paintGlassSurface(glass, rect, shape, look);
    }
    // Each exposed rectangle is clipped to the pixmap's area and copied from the matching
    // device-pixel rectangle; anything outside m_area is not drawn.
    for (const QRect& exposed : region) {
        const QRect part = exposed & m_area;
        if (!part.isEmpty())
            painter.drawPixmap(part, m_pixmap,
                QRectF(QPointF(part.topLeft() - m_area.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    }
}

LumaroGlassSurface::LumaroGlassSurface(QWidget* parent) : LumaroGlassSurface(GlassShape::rounded(12), {}, parent) {}

LumaroGlassSurface::LumaroGlassSurface(const GlassShape& shape, const GlassSurfaceOptions& options, QWidget* parent)
    : QWidget(parent), m_shape(shape), m_options(options)
{
    // Translucent so the shadow margins show what lies behind the widget.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    updateMargins();
}

// Margins depend only on the shadow option, so a new shape needs just a repaint.
void LumaroGlassSurface::setShape(const GlassShape& shape)
{
    m_shape = shape;
    update();
}

void LumaroGlassSurface::setOptions(const GlassSurfaceOptions& options)
{
    m_options = options;
    updateMargins();
    update();
}

void LumaroGlassSurface::setPadding(const QMargins& padding)
{
    m_padding = padding;
    updateMargins();
}

QMargins LumaroGlassSurface::surfaceMargins() const
{
    // The same room in both schemes, so the layout does not move when the appearance changes.
    return shadowMargins(glassShadowSpec(m_options.shadow, ColorScheme::dark));
}

QRectF LumaroGlassSurface::surfaceRect() const
{
    return QRectF(rect()).marginsRemoved(surfaceMargins().toMarginsF());
}

void LumaroGlassSurface::updateMargins()
{
    setContentsMargins(surfaceMargins() + m_padding);
}

// The look is rebuilt on each paint from the widget's current colour scheme.
void LumaroGlassSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlassSurface(painter, surfaceRect(), m_shape, glassSurfaceLook(LumaroStyle::colorScheme(this), m_options));
}

void LumaroGlassSurface::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

// Uses the panel shadow with the edge stroke and no light overrides. Padding 18 goes into the
// widget's contents margins, so the layout's own margins and spacing stay zero.
LumaroGlassPanel::LumaroGlassPanel(double cornerRadius, bool interactive, QWidget* content, QWidget* parent)
    : LumaroGlassSurface(GlassShape::rounded(cornerRadius),
                         GlassSurfaceOptions{interactive, LumaroGlassShadow::panel, std::nullopt, std::nullopt, true}, parent)
    , m_layout(new QVBoxLayout(this))
{
    setPadding(QMargins(contentPadding, contentPadding, contentPadding, contentPadding));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (content)
        setContent(content);
}

// Setting the same widget again does nothing. A replaced widget leaves the layout and is deleted
// later, and nullptr just clears. New content expands horizontally, keeps its vertical policy, and
// is added without alignment so it fills the width.
void LumaroGlassPanel::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
        m_layout->addWidget(content, 0, Qt::Alignment());
    }
}

GlassSurfaceOptions musicPlayerBarBackgroundOptions()
{
    return GlassSurfaceOptions{true, LumaroGlassShadow::bar, std::nullopt, std::nullopt, true};
}

LumaroMusicPlayerBarBackground::LumaroMusicPlayerBarBackground(QWidget* parent)
    : LumaroGlassSurface(GlassShape::capsule(), musicPlayerBarBackgroundOptions(), parent)
{
}

} // namespace lumaro
