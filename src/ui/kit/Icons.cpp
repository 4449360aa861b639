/*
 * Turns symbol names into painted icons: each name in the table maps either to a symbolic SVG in
 * the icon theme or to a path drawn here on a 16 × 16 grid. `LumaroIcons::paint` is the single
 * entry point that picks between the two. `pixmap`, `icon` and the icon engine all reach the
 * painter through it. Theme file lookups, parsed SVG renderers, tinted SVG pixmaps and built paths
 * are each cached once. `setThemeRoot` empties the file-path cache and Qt's pixmap cache so that
 * later lookups use the new root.
 */
#include "ui/kit/Icons.h"

#include "ui/l10n/LumaroLocalization.h"

#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace lumaro {

namespace {

// One row of the symbol table; both strings are static literals, so entries can be handed out by
// pointer for the program's lifetime.
struct SymbolEntry {
    const char* symbol;
    const char* adwaita; // null: drawn by ownDrawing()
};

// Symbol name → Adwaita symbolic icon. Rows without a theme icon are drawn below.
constexpr SymbolEntry symbolTable[] = {
    { "arrow.down", nullptr },
    { "arrow.up", nullptr },
    { "arrow.triangle.merge", nullptr },
    { "arrow.uturn.backward", "edit-undo" },
    { "arrow.uturn.forward", "edit-redo" },
    { "backward.fill", "media-seek-backward" },
    { "books.vertical", nullptr },
    { "calendar", "x-office-calendar" },
    { "captions.bubble", "media-view-subtitles" },
    { "checkmark", "object-select" },
    { "checkmark.circle", nullptr },
    { "checkmark.circle.fill", nullptr },
    { "chevron.left", "go-previous" },
    { "chevron.right", "go-next" },
    { "chevron.up.chevron.down", nullptr },
    { "cloud", nullptr },
    { "doc.text", "x-office-document" },
    { "exclamationmark.triangle", nullptr },
    { "exclamationmark.triangle.fill", "dialog-warning" },
    { "film", nullptr },
    { "forward.fill", "media-seek-forward" },
    { "gauge.with.needle", nullptr },
    { "gearshape", "emblem-system" },
    { "house", "go-home" },
    { "key", nullptr },
    { "line.3.horizontal", "open-menu" },
    { "line.3.horizontal.decrease.circle", nullptr },
    { "magnifyingglass", "system-search" },
    { "network", nullptr },
    { "pause.circle.fill", nullptr },
    { "pause.fill", "media-playback-pause" },
    { "pencil", "document-edit" },
    { "photo", "image-x-generic" },
    { "photo.badge.plus", nullptr },
    { "play.circle", nullptr },
    { "play.fill", "media-playback-start" },
    { "play.rectangle", nullptr },
    { "plus", "list-add" },
    { "plus.magnifyingglass", nullptr },
    { "rectangle.split.2x1", "view-dual" },
    { "repeat", "media-playlist-repeat" },
    { "sparkles", nullptr },
    { "speaker.slash.fill", "audio-volume-muted" },
    { "speaker.wave.2.fill", "audio-volume-medium" },
    { "square.and.pencil", nullptr },
    { "tag", nullptr },
    { "text.bubble", nullptr },
    { "text.magnifyingglass", nullptr },
    { "trash", "user-trash" },
    { "waveform", nullptr },
    { "xmark", nullptr },
    { "xmark.circle", nullptr },
    { "xmark.circle.fill", nullptr },
    { "xmark.octagon", nullptr },
    { "xmark.octagon.fill", nullptr },
};

// Linear, case-sensitive scan of the table; the first row whose name matches exactly wins, and any
// other name gives null.
const SymbolEntry* findEntry(const QString& symbol)
{
    for (const auto& entry : symbolTable) {
        if (symbol == QLatin1String(entry.symbol))
            return &entry;
    }
    return nullptr;
}

// A function-local static so it can be reassigned by `setThemeRoot` before or after its first use;
// callers get a reference, not a copy.
QString& themeRoot()
{
    static QString root = QStringLiteral("/usr/share/icons/Adwaita");
    return root;
}

QHash<QString, QString>& pathCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

// Resolves a theme icon name to the first existing
// `<root>/scalable/<context>/<name>-symbolic.svg`, trying the contexts in the order listed.
QString themeFile(const QString& iconName)
{
    auto& cache = pathCache();
    const auto it = cache.constFind(iconName);
    if (it != cache.constEnd())
        return *it;
    // Stays empty when no context has the file; that empty result is cached too, so a missing icon
    // costs one round of file checks, not one per paint.
    QString found;
    static const char* contexts[]
        = { "actions", "status", "devices", "mimetypes", "places", "apps", "categories", "emblems", "ui", "legacy" };
    for (const char* context : contexts) {
        const QString candidate = themeRoot() + QStringLiteral("/scalable/") + QLatin1String(context) + QLatin1Char('/')
            + iconName + QStringLiteral("-symbolic.svg");
        if (QFileInfo::exists(candidate)) {
            found = candidate;
            break;
        }
    }
    cache.insert(iconName, found);
    return found;
}

// ---- Own drawings, on a 16 × 16 grid like the theme's symbolic icons ----

constexpr double lineWidth = 1.5;

// Turns a line path into a filled outline with round caps and joins, so every drawing can be
// painted with one `fillPath`; `width` is in grid units.
QPainterPath strokeOf(const QPainterPath& path, double width = lineWidth)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath circle(double cx, double cy, double r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// The first point starts the path and each later one adds a segment; an empty list gives an empty
// path, and `closed` adds the segment back to the start.
QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath p;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            p.moveTo(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    if (closed)
        p.closeSubpath();
    return p;
}

QPainterPath octagon(double inset)
{
    const double a = inset, b = 16 - inset, k = (b - a) * 0.2929;
    return polyline({ { a + k, a }, { b - k, a }, { b, a + k }, { b, b - k }, { b - k, b }, { a + k, b }, { a, b - k },
                        { a, a + k } },
        true);
}

// Two diagonals through (c, c), each reaching `half` along both axes from the centre.
QPainterPath xMark(double c, double half)
{
    QPainterPath p = polyline({ { c - half, c - half }, { c + half, c + half } });
    p.addPath(polyline({ { c + half, c - half }, { c - half, c + half } }));
    return p;
}

QPainterPath checkMark()
{
    return polyline({ { 5.0, 8.3 }, { 7.1, 10.4 }, { 11.0, 6.0 } });
}

// Each side is a quadratic curve whose control point is the centre, so the sides bow inwards and
// the four tips lie `r` from the centre.
QPainterPath fourPointStar(double cx, double cy, double r)
{
    QPainterPath p;
    p.moveTo(cx, cy - r);
    p.quadTo(cx, cy, cx + r, cy);
    p.quadTo(cx, cy, cx, cy + r);
    p.quadTo(cx, cy, cx - r, cy);
    p.quadTo(cx, cy, cx, cy - r);
    p.closeSubpath();
    return p;
}

// The filled outline of a symbol drawn here, in grid units; empty for anything else.
// A straight arrow: shaft and open head, pointing up (or down, mirrored).
QPainterPath arrow(bool up)
{
    // Built pointing up: the shaft runs from y 13.6 to the tip at 2.6, with the head's two strokes
    // meeting at the tip.
    QPainterPath p = polyline({ { 8, 13.6 }, { 8, 2.6 } });
    p.addPath(polyline({ { 3.4, 7.2 }, { 8, 2.6 }, { 12.6, 7.2 } }));
    // Mirrors about the grid's middle row (y ↦ 16 − y), so the tip moves from 2.6 to 13.4.
    if (!up)
        p = QTransform(1, 0, 0, -1, 0, 16).map(p);
    return strokeOf(p, 1.8);
}

// A pencil lying from its tip at (6, 10) up to the right, in grid units.
QPainterPath pencil()
{
    // The body is laid out with its tip at the origin: it is 2.7 wide and reaches 10.6 along x,
    // with a pointed nose ending at x = 2.2.
    QPainterPath body;
    body.moveTo(0, 0);
    body.lineTo(2.2, -1.35);
    body.lineTo(10.6, -1.35);
    body.lineTo(10.6, 1.35);
    body.lineTo(2.2, 1.35);
    body.closeSubpath();
    QTransform t;
    // Rotation is applied before translation. The tip lands at (6, 10), and the far end ends near
    // (6 + 10.6·0.707, 10 − 10.6·0.707) ≈ (13.5, 2.5).
    t.translate(6.0, 10.0);
    t.rotate(-45);
    return t.map(body);
}

// Built by name; a name not matched below returns the empty `out`. Filled drawings subtract their
// inner marks so the background shows through them, instead of painting them in another colour.
QPainterPath ownDrawing(const QString& s)
{
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    if (s == QLatin1String("arrow.up") || s == QLatin1String("arrow.down"))
        return arrow(s == QLatin1String("arrow.up"));
    if (s == QLatin1String("square.and.pencil")) {
        // An open square: its top right corner is left free for the pencil.
        QPainterPath square;
        // The outline starts at (8.2, 2.6) and ends at (13.4, 7.8), going the long way round, so
        // the top-right corner stays open for the pencil to cross.
        square.moveTo(8.2, 2.6);
        square.lineTo(4.4, 2.6);
        square.quadTo(2.6, 2.6, 2.6, 4.4);
        square.lineTo(2.6, 11.6);
        square.quadTo(2.6, 13.4, 4.4, 13.4);
        square.lineTo(11.6, 13.4);
        square.quadTo(13.4, 13.4, 13.4, 11.6);
        square.lineTo(13.4, 7.8);
        out = strokeOf(square, 1.5);
        out.addPath(pencil());
        // Merges the stroked square and the pencil, which overlap, into one outline without
        // overlapping parts.
        return out.simplified();
    }
    if (s == QLatin1String("xmark"))
        return strokeOf(xMark(8, 4.9), 1.9);
    if (s == QLatin1String("cloud")) {
        // One cloud: a flat base under a large puff and a small one.
        QPainterPath p;
        p.moveTo(4.4, 12.6);
        p.lineTo(11.9, 12.6);
        p.arcTo(QRectF(9.2, 7.0, 5.6, 5.6), 270, 180);
        p.arcTo(QRectF(4.8, 3.4, 6.8, 6.8), 20, 160);
        p.arcTo(QRectF(1.6, 7.0, 5.6, 5.6), 110, 160);
        p.closeSubpath();
        return strokeOf(p, 1.5);
    }
    if (s == QLatin1String("network")) {
        // A globe: its outline, the equator, two parallels and a meridian's two halves.
        QPainterPath p = circle(8, 8, 6.3);
        p.addPath(polyline({ { 1.7, 8 }, { 14.3, 8 } }));
        p.addPath(polyline({ { 2.9, 4.8 }, { 13.1, 4.8 } }));
        p.addPath(polyline({ { 2.9, 11.2 }, { 13.1, 11.2 } }));
        QPainterPath meridian;
        meridian.addEllipse(QRectF(5.0, 1.7, 6.0, 12.6));
        p.addPath(meridian);
        return strokeOf(p, 1.2);
    }
    if (s == QLatin1String("arrow.triangle.merge")) {
        QPainterPath p = polyline({ { 4, 14 }, { 4, 10.5 }, { 8, 6.5 }, { 12, 10.5 }, { 12, 14 } });
        p.addPath(polyline({ { 8, 6.5 }, { 8, 2.2 } }));
        p.addPath(polyline({ { 5.2, 5.0 }, { 8, 2.2 }, { 10.8, 5.0 } }));
        return strokeOf(p);
    }
    if (s == QLatin1String("books.vertical")) {
        QPainterPath p;
        p.addRoundedRect(QRectF(1.75, 2.75, 3.5, 11.5), 0.6, 0.6);
        p.addRoundedRect(QRectF(6.25, 2.75, 3.5, 11.5), 0.6, 0.6);
        QPainterPath tilted;
        tilted.addRoundedRect(QRectF(-1.75, -5.75, 3.5, 11.5), 0.6, 0.6);
        QTransform t;
        t.translate(12.6, 8.6);
        t.rotate(-14);
        p.addPath(t.map(tilted));
        return strokeOf(p, 1.4);
    }
    if (s == QLatin1String("checkmark.circle")) {
        QPainterPath p = circle(8, 8, 6.75);
        p.addPath(checkMark());
        return strokeOf(p);
    }
    // A solid disc with the stroked check cut out of it, so the mark appears as a hole.
    if (s == QLatin1String("checkmark.circle.fill"))
        return circle(8, 8, 7.5).subtracted(strokeOf(checkMark(), 1.6));
    if (s == QLatin1String("chevron.up.chevron.down")) {
        QPainterPath p = polyline({ { 4.8, 6.2 }, { 8, 3 }, { 11.2, 6.2 } });
        p.addPath(polyline({ { 4.8, 9.8 }, { 8, 13 }, { 11.2, 9.8 } }));
        return strokeOf(p, 1.7);
    }
    if (s == QLatin1String("exclamationmark.triangle")) {
        QPainterPath p = polyline({ { 8, 1.9 }, { 14.6, 13.8 }, { 1.4, 13.8 } }, true);
        p.addPath(polyline({ { 8, 6 }, { 8, 9.2 } }));
        out = strokeOf(p);
        out.addPath(circle(8, 11.6, 0.95));
        return out;
    }
    if (s == QLatin1String("film")) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(1.5, 2, 13, 12), 2, 2);
        QPainterPath holes;
        // Four sprocket holes per side, 2.65 apart: their tops are at 3.2, 5.85, 8.5 and 11.15.
        for (int i = 0; i < 4; ++i) {
            holes.addRect(QRectF(2.6, 3.2 + i * 2.65, 1.6, 1.4));
            holes.addRect(QRectF(11.8, 3.2 + i * 2.65, 1.6, 1.4));
        }
        QPainterPath window;
        window.addRect(QRectF(5.4, 3.2, 5.2, 9.6));
        return frame.subtracted(holes).subtracted(window);
    }
    if (s == QLatin1String("gauge.with.needle")) {
        QPainterPath arc;
        // Starts at 200° and sweeps 220° clockwise (negative angles), ending at −20°; the arc's
        // centre (8, 9) is where the needle and its hub sit.
        arc.arcMoveTo(QRectF(1.5, 2.5, 13, 13), 200);
        arc.arcTo(QRectF(1.5, 2.5, 13, 13), 200, -220);
        arc.addPath(polyline({ { 8, 9 }, { 11.2, 5.6 } }));
        out = strokeOf(arc);
        out.addPath(circle(8, 9, 1.5));
        return out;
    }
    if (s == QLatin1String("key")) {
        // A key head with an off-centre hole, joined by `simplified` to a shaft and two teeth that
        // overlap it.
        out = circle(5, 8, 3.9).subtracted(circle(4.1, 8, 1.2));
        QPainterPath shaft;
        shaft.addRect(QRectF(8, 7.1, 6.5, 1.8));
        shaft.addRect(QRectF(11.2, 8.5, 1.6, 2.6));
        shaft.addRect(QRectF(13.2, 8.5, 1.3, 2.0));
        out.addPath(shaft);
        return out.simplified();
    }
    if (s == QLatin1String("line.3.horizontal.decrease.circle")) {
        QPainterPath p = circle(8, 8, 6.75);
        p.addPath(polyline({ { 4.7, 5.9 }, { 11.3, 5.9 } }));
        p.addPath(polyline({ { 5.9, 8.4 }, { 10.1, 8.4 } }));
        p.addPath(polyline({ { 7.2, 10.9 }, { 8.8, 10.9 } }));
        return strokeOf(p, 1.4);
    }
    if (s == QLatin1String("pause.circle.fill")) {
        QPainterPath bars;
        bars.addRoundedRect(QRectF(5.6, 4.9, 1.7, 6.2), 0.5, 0.5);
        bars.addRoundedRect(QRectF(8.7, 4.9, 1.7, 6.2), 0.5, 0.5);
        return circle(8, 8, 7.5).subtracted(bars);
    }
    if (s == QLatin1String("photo.badge.plus")) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(1.5, 3.5, 10.5, 9), 1.8, 1.8);
        out = strokeOf(frame, 1.4);
        out.addPath(polyline({ { 3.2, 11.0 }, { 6.0, 7.6 }, { 8.0, 9.8 }, { 9.2, 8.6 }, { 10.6, 11.0 } }, true));
        out.addPath(circle(9.0, 6.2, 0.9));
        QPainterPath badge = circle(12.6, 4.0, 3.4);
        // Clears a disc of radius 4.3 around the badge's centre from the frame and picture,
        // leaving a 0.9 gap around the 3.4-radius badge.
        out = out.subtracted(circle(12.6, 4.0, 4.3));
        QPainterPath plus = polyline({ { 12.6, 2.3 }, { 12.6, 5.7 } });
        plus.addPath(polyline({ { 10.9, 4.0 }, { 14.3, 4.0 } }));
        // The badge is solid with its plus cut out.
        out.addPath(badge.subtracted(strokeOf(plus, 1.2)));
        return out;
    }
    if (s == QLatin1String("plus.magnifyingglass") || s == QLatin1String("text.magnifyingglass")) {
        QPainterPath p = circle(6.8, 6.8, 5.0);
        p.addPath(polyline({ { 10.5, 10.5 }, { 14.2, 14.2 } }));
        out = strokeOf(p, 1.6);
        QPainterPath inner;
        if (s == QLatin1String("plus.magnifyingglass")) {
            inner = polyline({ { 6.8, 4.6 }, { 6.8, 9.0 } });
            inner.addPath(polyline({ { 4.6, 6.8 }, { 9.0, 6.8 } }));
        } else {
            inner = polyline({ { 4.6, 5.4 }, { 9.0, 5.4 } });
            inner.addPath(polyline({ { 4.6, 8.2 }, { 7.6, 8.2 } }));
        }
        out.addPath(strokeOf(inner, 1.3));
        return out;
    }
    if (s == QLatin1String("play.circle")) {
        out = strokeOf(circle(8, 8, 6.75));
        out.addPath(polyline({ { 6.4, 5.0 }, { 11.0, 8.0 }, { 6.4, 11.0 } }, true));
        return out;
    }
    if (s == QLatin1String("play.rectangle")) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(1.75, 3, 12.5, 10), 2.2, 2.2);
        out = strokeOf(frame);
        out.addPath(polyline({ { 6.5, 5.6 }, { 10.6, 8.0 }, { 6.5, 10.4 } }, true));
        return out;
    }
    if (s == QLatin1String("sparkles")) {
        out.addPath(fourPointStar(6.6, 9.2, 5.6));
        out.addPath(fourPointStar(12.6, 3.6, 2.5));
        out.addPath(fourPointStar(12.8, 12.6, 1.9));
        return out;
    }
    if (s == QLatin1String("tag")) {
        QPainterPath p;
        p.moveTo(2, 3.4);
        p.lineTo(2, 7.8);
        p.lineTo(8.6, 14.4);
        p.lineTo(14.4, 8.6);
        p.lineTo(7.8, 2);
        p.lineTo(3.4, 2);
        p.closeSubpath();
        out = strokeOf(p);
        out.addPath(circle(5.2, 5.2, 1.2));
        return out;
    }
    if (s == QLatin1String("text.bubble")) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.75, 2.25, 12.5, 9), 2.5, 2.5);
        bubble.addPath(polyline({ { 4.5, 11.25 }, { 4.2, 14.3 }, { 7.6, 11.25 } }));
        out = strokeOf(bubble, 1.4);
        QPainterPath lines = polyline({ { 4.6, 5.4 }, { 11.4, 5.4 } });
        lines.addPath(polyline({ { 4.6, 8.1 }, { 9.4, 8.1 } }));
        out.addPath(strokeOf(lines, 1.3));
        return out;
    }
    if (s == QLatin1String("waveform")) {
        const double heights[] = { 3, 7, 11.5, 6, 9.5, 4.5 };
        QPainterPath p;
        // Bars sit 2.2 apart starting at x 2.5 and are centred on y 8. For example, bar 2 is at x
        // 6.9 and runs from 2.25 to 13.75.
        for (int i = 0; i < 6; ++i) {
            const double x = 2.5 + i * 2.2;
            p.addPath(polyline({ { x, 8 - heights[i] / 2 }, { x, 8 + heights[i] / 2 } }));
        }
        return strokeOf(p, 1.4);
    }
    if (s == QLatin1String("xmark.circle")) {
        QPainterPath p = circle(8, 8, 6.75);
        p.addPath(xMark(8, 2.4));
        return strokeOf(p);
    }
    if (s == QLatin1String("xmark.circle.fill"))
        return circle(8, 8, 7.5).subtracted(strokeOf(xMark(8, 2.5), 1.7));
    if (s == QLatin1String("xmark.octagon")) {
        QPainterPath p = octagon(1.5);
        p.addPath(xMark(8, 2.4));
        return strokeOf(p);
    }
    if (s == QLatin1String("xmark.octagon.fill"))
        return octagon(0.8).subtracted(strokeOf(xMark(8, 2.5), 1.7));
    return out;
}

// Keyed by file path. `operator[]` inserts an empty slot on the first request, and a file that
// fails to parse keeps its invalid renderer, so it is not parsed again.
QSvgRenderer* rendererFor(const QString& file)
{
    // Parsed once per file; the theme's files do not change while we run. The cache owns them, so
    // they are freed at exit instead of left behind.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    std::unique_ptr<QSvgRenderer>& renderer = renderers[file];
    if (!renderer)
        renderer = std::make_unique<QSvgRenderer>(file);
    return renderer.get();
}

// How much the painter enlarges or shrinks what it draws (hover and press scales included).
double transformScale(const QPainter& painter)
{
    const QTransform t = painter.combinedTransform();
    // The length of each basis row of the transform is its scale along that axis, rotation aside.
    // The larger one is used, and a non-finite or zero result falls back to 1.
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    const double scale = std::max(sx, sy);
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// Draws a theme SVG fitted to `box` and recoloured with `color`. It does nothing when the file
// does not parse.
void paintSvg(QPainter& painter, const QRectF& box, const QString& file, const QColor& color)
{
    QSvgRenderer* renderer = rendererFor(file);
    if (!renderer->isValid())
        return;
    // An SVG without a usable default size is treated as a 16 × 16 symbol.
    QSizeF size = renderer->defaultSize();
    if (size.isEmpty())
        size = QSizeF(16, 16);
    // Fits while keeping the aspect ratio, then centres. For example, a 16 × 16 file in a 24 × 20
    // box gives scale 1.25 and a 20 × 20 target centred 2 in from each side.
    const double scale = std::min(box.width() / size.width(), box.height() / size.height());
    const QSizeF drawn = size * scale;
    const QRectF target(
        box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(), drawn.height());

    // Rendered into a mask and coloured (symbolic icons carry their own grey), then cached. The
    // mask has as many pixels as the symbol covers on the device, scales included, so drawing it
    // resamples little; what is left is filtered smoothly.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double onDevice = dpr * transformScale(painter);
    // For example, a 20 × 20 target, device ratio 2 and a painter scaled by 1.1 give 2.2 pixels
    // per unit, so ceil(44) = 44 × 44. The minimum of 1 keeps tiny boxes valid.
    const QSize pixels(std::max(1, int(std::ceil(target.width() * onDevice))),
        std::max(1, int(std::ceil(target.height() * onDevice))));
    // The key holds the file, the pixel size and the colour, so each tint and resolution of a
    // symbol gets its own cache entry.
    const QString key
        = QStringLiteral("lumaro-svg:%1:%2x%3:%4").arg(file).arg(pixels.width()).arg(pixels.height()).arg(color.rgba());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
            // SourceIn keeps only the coverage the SVG just painted and replaces its colour with
            // `color`.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
        // The inner painter's scope has ended by here, so drawing on the image is finished before
        // it is converted.
        pixmap = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, pixmap);
    }
    // `save` and `restore` keep the smooth-transform hint from leaking into the caller's painter
    // state.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

// Builds each own-drawn path once, on its first request, and keeps it for the rest of the run.
const QPainterPath& cachedOwnDrawing(const QString& symbol)
{
    static QHash<QString, QPainterPath> paths;
    auto it = paths.find(symbol);
    if (it == paths.end())
        it = paths.insert(symbol, ownDrawing(symbol));
    return *it;
}

} // namespace

// Lists the names in table order.
QStringList LumaroIcons::knownSymbols()
{
    QStringList list;
    for (const auto& entry : symbolTable)
        list << QString::fromLatin1(entry.symbol);
    return list;
}

bool LumaroIcons::isKnownSymbol(const QString& symbol)
{
    return findEntry(symbol) != nullptr;
}

QString LumaroIcons::adwaitaName(const QString& symbol)
{
    const SymbolEntry* entry = findEntry(symbol);
    return entry && entry->adwaita ? QString::fromLatin1(entry->adwaita) : QString();
}

// True only for names in the table that have no theme icon. Unknown names give false.
bool LumaroIcons::hasOwnDrawing(const QString& symbol)
{
    const SymbolEntry* entry = findEntry(symbol);
    return entry && !entry->adwaita;
}

// Empty for own-drawn or unknown symbols, and also when no context of the theme holds the file.
QString LumaroIcons::svgPath(const QString& symbol)
{
    const QString name = adwaitaName(symbol);
    return name.isEmpty() ? QString() : themeFile(name);
}

// Rounds to the nearest half pixel. For example, 13 px text gives 13 × 1.15 = 14.95, doubled 29.9,
// rounded 30, halved to a 15 px box.
double LumaroIcons::boxForFontSize(double pixelSize)
{
    // Symbols set beside text run a little larger than the text's own size.
    return std::round(pixelSize * 1.15 * 2) / 2;
}

QRectF LumaroIcons::boxAround(QPointF centre, double pixelSize)
{
    const double box = boxForFontSize(pixelSize);
    return QRectF(centre.x() - box / 2, centre.y() - box / 2, box, box);
}

// Own drawings are checked first, then the theme file. A symbol that is neither, or whose file is
// missing, paints nothing.
void LumaroIcons::paint(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color)
{
    // An empty box or a fully transparent colour would draw nothing, so both return before any
    // cache work.
    if (box.isEmpty() || color.alpha() == 0)
        return;
    if (hasOwnDrawing(symbol)) {
        const QPainterPath& path = cachedOwnDrawing(symbol);
        // Maps the 16-unit grid onto the largest centred square. For example, a 24 × 20 box gives
        // side 20, an offset of (2, 0) and a scale of 1.25.
        const double side = std::min(box.width(), box.height());
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
        painter.scale(side / 16.0, side / 16.0);
        painter.fillPath(path, color);
        painter.restore();
        return;
    }
    const QString file = svgPath(symbol);
    if (!file.isEmpty())
        paintSvg(painter, box, file, color);
}

// Returns an empty pixmap for an empty size. Results are cached under symbol, size, colour and
// ratio.
QPixmap LumaroIcons::pixmap(const QString& symbol, const QSize& size, const QColor& color, qreal devicePixelRatio)
{
    if (size.isEmpty())
        return {};
    const QString key = QStringLiteral("lumaro-symbol:%1:%2x%3:%4:%5")
                            .arg(symbol)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba())
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Physical pixels are size × ratio, and setting the ratio lets `paint` work in logical units,
    // with the box the logical size.
    QPixmap pm(size * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        paint(p, QRectF(QPointF(0, 0), QSizeF(size)), symbol, color);
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

namespace {

// Lets `QIcon` draw a symbol at whatever size a widget asks for, by deferring to
// `LumaroIcons::paint`. The icon's state is not used.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor color)
        : m_symbol(std::move(symbol))
        , m_color(color)
    {
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = m_color;
        // Disabled icons keep their colour at 40 % of its opacity; every other mode draws the
        // colour as given.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.4f);
        LumaroIcons::paint(*painter, rect, m_symbol, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Sized in the requested pixels, with no device pixel ratio set on the result.
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    // Copies the symbol and colour, so the clone paints the same way.
    QIconEngine* clone() const override { return new SymbolIconEngine(m_symbol, m_color); }

private:
    QString m_symbol;
    QColor m_color;
};

} // namespace

namespace {

// Pairs a symbol with the English text that is looked up when the symbol stands alone on a
// control.
struct SymbolLabel {
    const char* symbol;
    const char* english;
};

// Names of the symbols that stand alone on a control. All but the three message kinds are texts
// of the translation tables.
constexpr SymbolLabel symbolLabels[] = {
    { "arrow.down", "Move Down" },
    { "arrow.triangle.merge", "Merge" },
    { "arrow.up", "Move Up" },
    { "arrow.uturn.backward", "Undo" },
    { "arrow.uturn.forward", "Redo" },
    { "backward.fill", "Previous clip" },
    { "captions.bubble", "Captions" },
    { "chevron.left", "Back" },
    { "checkmark.circle.fill", "Success" },
    { "exclamationmark.triangle.fill", "Warning" },
    { "forward.fill", "Next clip" },
    { "gauge.with.needle", "Speed" },
    { "gearshape", "Settings" },
    { "house", "Home" },
    { "line.3.horizontal", "Contents" },
    { "line.3.horizontal.decrease.circle", "Filter" },
    { "magnifyingglass", "Search" },
    { "pause.circle.fill", "Pause" },
    { "pause.fill", "Pause" },
    { "pencil", "Edit" },
    { "play.circle", "Play" },
    { "play.fill", "Play" },
    { "plus", "Add" },
    { "rectangle.split.2x1", "Split" },
    { "repeat", "Repeat" },
    { "speaker.slash.fill", "Volume" },
    { "speaker.wave.2.fill", "Volume" },
    { "square.and.pencil", "Edit" },
    { "trash", "Delete" },
    { "xmark", "Close" },
    { "xmark.octagon.fill", "Error" },
};

// The message kinds' names are not interface texts of the tables; the kit carries them itself.
QString kindName(QStringView english, LumaroLanguage language)
{
    const bool zh = language == LumaroLanguage::chineseSimplified;
    const bool ja = language == LumaroLanguage::japanese;
    if (english == u"Success")
        return zh ? QStringLiteral("成功") : ja ? QStringLiteral("成功") : english.toString();
    if (english == u"Warning")
        return zh ? QStringLiteral("警告") : ja ? QStringLiteral("警告") : english.toString();
    if (english == u"Error")
        return zh ? QStringLiteral("错误") : ja ? QStringLiteral("エラー") : english.toString();
    // An empty result for any other text lets `accessibilityLabel` fall back to the localization
    // tables.
    return {};
}

} // namespace

// Scans `symbolLabels`; symbols without a row, for example "cloud", give an empty key.
QString LumaroIcons::accessibilityLabelKey(const QString& symbol)
{
    for (const auto& label : symbolLabels) {
        if (symbol == QLatin1String(label.symbol))
            return QString::fromLatin1(label.english);
    }
    return {};
}

QString LumaroIcons::accessibilityLabel(const QString& symbol, LumaroLanguage language)
{
    const QString english = accessibilityLabelKey(symbol);
    if (english.isEmpty())
        return {};
    const QString kind = kindName(english, language);
    // The three message kinds take the kit's own names; every other label goes through
    // `LumaroLocalization` in the requested language.
    return kind.isEmpty() ? LumaroLocalization::localized(english, language) : kind;
}

QIcon LumaroIcons::icon(const QString& symbol, const QColor& color)
{
    // The engine is given to the `QIcon`, which takes ownership of it.
    return QIcon(new SymbolIconEngine(symbol, color));
}

// Replaces the directory that theme lookups start from.
void LumaroIcons::setThemeRoot(const QString& path)
{
    themeRoot() = path;
    // Cached paths point into the old root, and misses are cached as empty strings too, so every
    // entry must be dropped.
    pathCache().clear();
    // This drops every pixmap in Qt's global pixmap cache, not only the icons drawn here.
    QPixmapCache::clear();
}

} // namespace lumaro
