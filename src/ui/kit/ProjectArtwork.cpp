/*
 * Draws a project's picture in a frame. When the photo on disk decodes, that photo is drawn;
 * otherwise generated artwork is drawn: a three-stop gradient, three rotated translucent bands and
 * five ruled lines, tinted by a colour family chosen from the project's status or, failing that,
 * from its id. Photos are decoded no larger than the frame needs and shared through one
 * process-wide cache keyed by path and pixel size. ProjectArtworkPainter also holds its last image
 * and reuses it while the path, file time, file size and frame stay the same. ProjectArtworkView
 * wraps that painter in a widget, and the extension helpers turn extension lists into file-dialog
 * filters.
 */
#include "ui/kit/ProjectArtwork.h"

#include "model/ClipProject.h"
#include "support/Uuid.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumaro {

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// The base colours are the gradient stops at 0, 0.5 and 1 as paintPrototypeArtwork uses them; glow
// tints the middle band.
struct PaletteColors {
    std::array<QColor, 3> base;
    QColor glow;
};

PaletteColors paletteColors(LumaroArtworkPalette palette)
{
    switch (palette) {
    case LumaroArtworkPalette::neutral:
        return { { rgb(0.89, 0.88, 0.85), rgb(0.55, 0.54, 0.50), rgb(0.03, 0.03, 0.03) }, rgb(1.0, 0.81, 0.38) };
    case LumaroArtworkPalette::blue:
        return { { rgb(0.84, 0.88, 0.91), rgb(0.43, 0.51, 0.57), rgb(0.03, 0.04, 0.05) }, rgb(0.32, 0.53, 0.84) };
    case LumaroArtworkPalette::green:
        return { { rgb(0.87, 0.89, 0.79), rgb(0.40, 0.44, 0.33), rgb(0.03, 0.04, 0.03) }, rgb(0.59, 0.76, 0.47) };
    case LumaroArtworkPalette::red:
        return { { rgb(0.91, 0.84, 0.77), rgb(0.52, 0.38, 0.35), rgb(0.03, 0.02, 0.02) }, rgb(0.90, 0.44, 0.38) };
    case LumaroArtworkPalette::amber:
        return { { rgb(0.98, 0.76, 0.36), rgb(0.64, 0.30, 0.12), rgb(0.08, 0.03, 0.02) }, rgb(1.0, 0.68, 0.18) };
    case LumaroArtworkPalette::teal:
        return { { rgb(0.48, 0.88, 0.82), rgb(0.13, 0.43, 0.49), rgb(0.02, 0.05, 0.07) }, rgb(0.26, 0.78, 0.82) };
    case LumaroArtworkPalette::violet:
        return { { rgb(0.74, 0.63, 0.94), rgb(0.34, 0.25, 0.57), rgb(0.03, 0.02, 0.07) }, rgb(0.64, 0.45, 0.96) };
    case LumaroArtworkPalette::indigo:
        return { { rgb(0.47, 0.58, 0.95), rgb(0.12, 0.22, 0.52), rgb(0.02, 0.03, 0.08) }, rgb(0.36, 0.49, 0.95) };
    case LumaroArtworkPalette::graphite:
        return { { rgb(0.78, 0.80, 0.78), rgb(0.28, 0.31, 0.34), rgb(0.02, 0.02, 0.03) }, rgb(0.82, 0.86, 0.88) };
    }
    // Reached only by a value outside the listed enumerators, which then draws as neutral.
    return paletteColors(LumaroArtworkPalette::neutral);
}

QColor withAlpha(QColor color, double alpha)
{
    // The colour arrives by value, so the caller's copy keeps its alpha.
    color.setAlphaF(float(alpha));
    return color;
}

// Rejects empty text, text over 32 characters, white space, control characters and any of the
// listed punctuation, which covers dots, path separators, wildcards and list separators. "mp3"
// passes, while "tar.gz" and "*" fail.
bool isWellFormedExtension(const QString& extension)
{
    if (extension.isEmpty() || extension.size() > 32)
        return false;
    for (const QChar c : extension) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
        if (QStringView(u"./\\*?[]{}()|;,:\"'<>").contains(c))
            return false;
    }
    return true;
}

} // namespace

QList<QColor> baseColors(LumaroArtworkPalette palette)
{
    const auto colors = paletteColors(palette);
    return { colors.base[0], colors.base[1], colors.base[2] };
}

QColor glowColor(LumaroArtworkPalette palette)
{
    return paletteColors(palette).glow;
}

// Sums the code points and indexes the seven families, which leave out green and blue. toUcs4
// joins surrogate pairs, so a character outside the BMP counts once. For "AB", 65 + 66 = 131 and
// 131 % 7 = 5, which picks graphite.
LumaroArtworkPalette artworkPaletteForIdText(QStringView idText)
{
    static constexpr std::array<LumaroArtworkPalette, 7> families {
        LumaroArtworkPalette::red,
        LumaroArtworkPalette::amber,
        LumaroArtworkPalette::teal,
        LumaroArtworkPalette::violet,
        LumaroArtworkPalette::indigo,
        LumaroArtworkPalette::graphite,
        LumaroArtworkPalette::neutral,
    };
    quint64 sum = 0;
    for (const char32_t scalar : idText.toUcs4())
        sum += scalar;
    return families[sum % families.size()];
}

// notReady, failed and any value outside the listed statuses fall through to the family derived
// from the id's text, so those projects keep one colour per id.
LumaroArtworkPalette artworkPalette(ProcessStatus status, const QUuid& id)
{
    switch (status) {
    case ProcessStatus::readyToProcess:
        return LumaroArtworkPalette::green;
    case ProcessStatus::processing:
        return LumaroArtworkPalette::teal;
    case ProcessStatus::completed:
        return LumaroArtworkPalette::blue;
    case ProcessStatus::notReady:
    case ProcessStatus::failed:
        break;
    }
    return artworkPaletteForIdText(uuidText(id));
}

LumaroArtworkPalette artworkPalette(const ClipProject& project)
{
    return artworkPalette(project.processStatus, project.id);
}

// Sizes and centres are fractions of the frame, in frame-local coordinates. Each band is wider
// than the frame so that, turned by its default rotation, it still crosses the whole width; the
// clip in paintPrototypeArtwork cuts the overhang. For a 100 × 150 frame the first band is 145 ×
// 24, centred at (54, 33).
QList<LumaroArtworkBand> prototypeArtworkBands(LumaroArtworkPalette palette, const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    return {
        { QColor::fromRgbF(1, 1, 1, 0.18f), QSizeF(1.45 * w, 0.16 * h), QPointF(0.54 * w, 0.22 * h) },
        { withAlpha(glowColor(palette), 0.28), QSizeF(1.35 * w, 0.19 * h), QPointF(0.50 * w, 0.42 * h) },
        { QColor::fromRgbF(0, 0, 0, 0.16f), QSizeF(1.20 * w, 0.18 * h), QPointF(0.52 * w, 0.74 * h) },
    };
}

// Lines are one pixel high and step by 1 + spacing, with spacing at least 7. They are inset 13% on
// each side, and the width clamps at zero. For h = 100, spacing is max(4.5, 7) = 7, so the lines
// start at y = 12, 20, 28, 36 and 44.
QList<QRectF> prototypeArtworkRuledLines(const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    const double spacing = std::max(0.045 * h, 7.0);
    const double x = 0.13 * w;
    const double width = std::max(0.0, w - 2 * x);
    QList<QRectF> lines;
    for (int i = 0; i < 5; ++i)
        lines << QRectF(x, 0.12 * h + i * (1 + spacing), width, 1);
    return lines;
}

void paintPrototypeArtwork(QPainter& painter, const QRectF& rect, LumaroArtworkPalette palette)
{
    if (rect.isEmpty())
        return;
    // Everything below changes painter state, so this save and the closing restore leave the
    // caller's painter as it was. The clip intersects, keeping any rounded clip the caller set.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect, Qt::IntersectClip);
    const auto colors = baseColors(palette);
    // In the rectangle's own unit space, so the other two corners take the middle colour.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(0.5, colors[1]);
    gradient.setColorAt(1, colors[2]);
    painter.fillRect(rect, gradient);

    // Bands and lines are computed relative to the frame's top-left corner.
    painter.translate(rect.topLeft());
    painter.setPen(Qt::NoPen);
    for (const auto& band : prototypeArtworkBands(palette, rect.size())) {
        painter.save();
        // Translating to the centre before rotating, then filling a rectangle centred on the
        // origin, turns each band about its own centre; the inner save and restore undo that for
        // each band.
        painter.translate(band.centre);
        painter.rotate(band.rotationDegrees);
        painter.fillRect(
            QRectF(-band.size.width() / 2, -band.size.height() / 2, band.size.width(), band.size.height()), band.fill);
        painter.restore();
    }
    for (const QRectF& line : prototypeArtworkRuledLines(rect.size()))
        painter.fillRect(line, QColor::fromRgbF(1, 1, 1, 0.1f));
    painter.restore();
}

// Returns a null image when the file cannot be decoded or would pass the allocation limit. When
// either size is unknown or the target is empty, the picture decodes at full size.
QImage readArtworkImage(const QString& path, const QSize& targetSize)
{
    QImageReader reader(path);
    // The reader applies the orientation stored in the file.
    reader.setAutoTransform(true);
    // A picture that would need more than this to decode is not shown (the artwork stands in).
    reader.setAllocationLimit(artworkAllocationLimitMB);
    const QSize full = reader.size();
    if (full.isValid() && targetSize.isValid() && !targetSize.isEmpty()) {
        // Decode no larger than needed to fill the frame (JPEG decodes scaled for free).
        const QSize fill = full.scaled(targetSize, Qt::KeepAspectRatioByExpanding);
        // Scales only down. KeepAspectRatioByExpanding gives the smallest size covering the
        // target, so a 4000 × 3000 photo for a 300 × 450 frame decodes at 600 × 450, while a
        // picture already smaller decodes as is.
        if (fill.width() < full.width() && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(fill);
    }
    QImage image = reader.read();
    return image;
}

// The source keeps the frame's aspect ratio at the scale that covers the frame, centred in the
// image. For a 600 × 450 image in a 200 × 300 frame, scale = max(0.33, 0.67) = 0.67, so the
// visible part is 300 × 450 at x = 150, y = 0. An empty image or frame gives the whole image.
QRectF aspectFillSourceRect(const QSizeF& imageSize, const QSizeF& frame)
{
    if (imageSize.isEmpty() || frame.isEmpty())
        return QRectF(QPointF(0, 0), imageSize);
    const double scale = std::max(frame.width() / imageSize.width(), frame.height() / imageSize.height());
    const QSizeF visible(frame.width() / scale, frame.height() / scale);
    return QRectF(
        QPointF((imageSize.width() - visible.width()) / 2, (imageSize.height() - visible.height()) / 2), visible);
}

namespace {

// Decoded pictures shared by every painter: a screen rebuilt with new widgets finds its covers
// already decoded at the size it draws them.
struct SharedArtworkImages {
    // Holds the file's modification time and size at decode time; a lookup whose stamp differs
    // decodes again.
    struct Entry {
        QImage image;
        QDateTime modified;
        qint64 fileSize = -1;
    };
    // QCache owns the entries, deletes them when it evicts the least recently used ones, and caps
    // their summed cost at 48 MiB.
    QCache<QString, Entry> cache { 48 * 1024 }; // in KiB
};

SharedArtworkImages& sharedArtworkImages()
{
    // Built on first use and kept for the life of the process.
    static SharedArtworkImages images;
    return images;
}

} // namespace

QImage cachedArtworkImage(const QString& path, const QSize& targetSize, const QDateTime& modified, qint64 fileSize)
{
    auto& shared = sharedArtworkImages().cache;
    // A control character separates the path from the pixel size, so one file drawn at two frame
    // sizes gets two entries.
    const QString key
        = path + u'\x1F' + QString::number(targetSize.width()) + u'x' + QString::number(targetSize.height());
    if (const auto* entry = shared.object(key); entry && entry->modified == modified && entry->fileSize == fileSize)
        return entry->image;
    QImage image = readArtworkImage(path, targetSize);
    // Cost is in KiB and at least 1, so a null image from a failed read is cached too, and the
    // file is not read again until its time or size changes. An image costing more than the whole
    // limit is not kept by QCache, but it is still returned.
    const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    shared.insert(key, new SharedArtworkImages::Entry { image, modified, fileSize }, cost);
    return image;
}

void ProjectArtworkPainter::paint(QPainter& painter, const QRectF& rect, const std::optional<QString>& path,
    double cornerRadius, LumaroArtworkPalette palette)
{
    if (rect.isEmpty())
        return;
    // Decoding at device pixels keeps the photo sharp on high-density screens; without a device
    // the ratio is 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image;
    // A missing path, or one that is not a regular file, leaves image null, and the generated
    // artwork is drawn instead.
    if (path && !path->isEmpty()) {
        const QFileInfo info(*path);
        const QSize pixels = (rect.size() * dpr).toSize();
        if (info.isFile()) {
            // Any change in path, file time, file size or frame pixels refetches through the
            // shared cache; otherwise the held image is reused without a cache lookup.
            if (m_path != *path || m_modified != info.lastModified() || m_fileSize != info.size()
                || m_pixelSize != pixels) {
                m_path = *path;
                m_modified = info.lastModified();
                m_fileSize = info.size();
                m_pixelSize = pixels;
                m_image = cachedArtworkImage(*path, pixels, m_modified, m_fileSize);
            }
            image = m_image;
        }
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    // The centred aspect-fill part of the image fills the whole rect, and the rounded clip above
    // trims its corners.
    if (!image.isNull())
        painter.drawImage(rect, image, aspectFillSourceRect(image.size(), rect.size()));
    else
        paintPrototypeArtwork(painter, rect, palette);
    // The lower half darkens towards the bottom edge.
    QLinearGradient shade(QPointF(0, rect.center().y()), QPointF(0, rect.bottom()));
    shade.setColorAt(0, Qt::transparent);
    // Stops are positions along the lower half: clear at the middle, light at three quarters of
    // the height and deep at the bottom edge.
    shade.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, 0.18f));
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.86f));
    painter.fillRect(QRectF(rect.left(), rect.center().y(), rect.width(), rect.height() / 2), shade);
    painter.restore();
}

ProjectArtworkView::ProjectArtworkView(
    const std::optional<QString>& path, double cornerRadius, LumaroArtworkPalette palette, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_cornerRadius(cornerRadius)
    , m_palette(palette)
{
    // Recording the stamp now means a later setPath with the same path and an unchanged file does
    // not repaint.
    m_stamp = fileStamp();
}

std::pair<QDateTime, qint64> ProjectArtworkView::fileStamp() const
{
    // No path gives a null time and size 0, which compares equal to any other pathless stamp.
    if (!m_path)
        return {};
    const QFileInfo info(*m_path);
    return { info.lastModified(), info.size() };
}

void ProjectArtworkView::setPath(const std::optional<QString>& path)
{
    // Given again at every counted pass of the clip that plays (the return card): a photo replaced at the same path
    // is told by its file.
    const bool same = path == m_path;
    m_path = path;
    const auto stamp = fileStamp();
    // m_path is stored before this test because fileStamp reads it. The view repaints when the
    // path changes, or when the same path's file has a different time or size.
    if (same && stamp == m_stamp)
        return;
    m_stamp = stamp;
    update();
}

void ProjectArtworkView::setCornerRadius(double cornerRadius)
{
    // Repaints even when the radius is unchanged.
    m_cornerRadius = cornerRadius;
    update();
}

void ProjectArtworkView::setPalette(LumaroArtworkPalette palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    update();
}

void ProjectArtworkView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The member painter keeps its decoded photo between paint events.
    m_painter.paint(painter, QRectF(rect()), m_path, m_cornerRadius, m_palette);
}

QStringList allowedTypes(const QStringList& extensions)
{
    // Patterns are lower-cased and keep the input order; for {"MP3", "tar.gz"} the result is
    // {"*.mp3"}.
    QStringList patterns;
    for (const QString& extension : extensions) {
        if (isWellFormedExtension(extension))
            patterns << QStringLiteral("*.") + extension.toLower();
    }
    return patterns;
}

QString fileDialogNameFilter(const QString& title, const QStringList& patterns)
{
    // For "Audio" and {"*.mp3", "*.wav"} this gives "Audio (*.mp3 *.wav)"; no patterns give empty
    // parentheses.
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace lumaro
