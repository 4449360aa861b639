/*
 * Paints a project's cover tile: a rounded 2 : 3 card with a drop shadow, showing the project
 * photo or generated artwork. When the project has no photo path, a title page is drawn on top:
 * media badge, status label, name, subtitle and accent bar. CoverTypographyMetrics derives every
 * measure from the tile's width, with minimum floors and a narrow layout below 72 wide.
 * fitCoverName shrinks the name until it fits its lines, and projectHanForms chooses Han glyph
 * forms, remembered per project on the GUI thread. ProjectMediaCover draws everything but the
 * shadow into a pixmap, which it reuses until the tile, pixel ratio or widget palette change;
 * setProject and setLanguage drop that pixmap.
 */
#include "ui/kit/ProjectCover.h"

#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LocalizedNames.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

// Painting and shadowMargins both read this one spec, so the widget's margins match the shadow it
// draws.
GlassShadowSpec coverShadow()
{
    return { 12, 8, QColor::fromRgbF(0, 0, 0, 0.24f) };
}

QColor coverWhite(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

// Lays `text` out in lines of `width`. Breaks follow the Unicode rules (between words, and
// between CJK characters); with `anywhere` a word wider than the line is broken too.
QStringList wrapLines(const QString& source, const QFont& font, double width, bool anywhere, bool* overflows)
{
    // Text goes through withPhraseLineBreaks before layout, and each finished line goes through
    // withoutWordJoiners after trimming, so the returned lines are what gets drawn.
    const QString text = withPhraseLineBreaks(source);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(anywhere ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    bool wide = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width is at least 1, so a zero or negative width still lays out.
        line.setLineWidth(std::max(1.0, width));
        lines << withoutWordJoiners(text.mid(line.textStart(), line.textLength()).trimmed());
        // With plain word wrapping, a word wider than the line stays whole and sticks out. Half a
        // pixel of tolerance keeps rounding from counting as overflow.
        wide = wide || line.naturalTextWidth() > width + 0.5;
    }
    layout.endLayout();
    if (overflows)
        *overflows = wide;
    return lines;
}

} // namespace

// For a 180 × 270 tile: spacing 9.45, padding 17.1, badge 43.2, and name size 21.6 on up to four
// lines. For a 60-wide tile (narrow): padding 9.6, badge 30, one name line, no status label and no
// subtitle. Fields not set here keep their declared defaults.
CoverTypographyMetrics CoverTypographyMetrics::forSize(double w, double h)
{
    CoverTypographyMetrics m;
    const bool narrow = w < 72;
    m.spacing = std::max(0.035 * h, 5.0);
    m.padding = narrow ? std::max(0.16 * w, 8.0) : std::max(0.095 * w, 12.0);
    m.badgeSide = narrow ? std::max(0.5 * w, 20.0) : std::max(0.24 * w, 28.0);
    m.badgeSymbolSize = std::max(0.12 * w, 12.0);
    m.showsStatusLabel = !narrow;
    m.statusFontSize = std::max(0.045 * w, 6.0);
    m.accentBarWidth = std::max(0.34 * w, 28.0);
    m.nameFontSize = std::max(0.12 * w, 11.0);
    m.nameMaximumLines = narrow ? 1 : 4;
    m.showsSubtitle = !narrow;
    m.subtitleFontSize = std::max(0.052 * w, 7.0);
    return m;
}

QString coverMediaSymbol(const std::optional<MediaFileType>& mediaType)
{
    // Symbol names are handed to LumaroIcons::paint. With no media type the generic symbol shows,
    // and every type but video shows the waveform.
    if (!mediaType)
        return QStringLiteral("play.rectangle");
    return *mediaType == MediaFileType::video ? QStringLiteral("film") : QStringLiteral("waveform");
}

QString coverSubtitle(const ClipProject& project, LumaroLanguage language)
{
    // A media type wins over a caption type, which wins over the processing status.
    if (project.mediaFileType)
        return localizedDisplayName(*project.mediaFileType, language);
    if (project.captionFileType)
        return displayName(*project.captionFileType);
    return localizedDisplayName(project.processStatus, language);
}

QString coverStatusLabel(const ClipProject& project, LumaroLanguage language)
{
    return localizedShortLabel(project.processStatus, language).toUpper();
}

std::optional<LumaroStyle::HanForms> projectHanForms(const ClipProject& project)
{
    // Every line is read, and a project may hold hundreds of thousands while its screens ask on
    // every refresh: the answer is kept per project with the clip list it came from. Holding that
    // list keeps its data from being changed in place, so a list with the same data is that list.
    struct Known {
        ClipList clips;
        std::optional<LumaroStyle::HanForms> forms;
    };
    static QHash<QUuid, Known> known;
    // The static table is used only on the GUI thread; calls from other threads, or with no
    // application object, always scan the lines.
    const bool guiThread = QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    if (guiThread) {
        const auto it = known.constFind(project.id);
        // A size difference means the clips changed, so a full scan follows.
        if (it != known.constEnd() && it->clips.size() == project.clips.size()) {
            // A list sharing its data with the known one holds the same clips, so the answer
            // stands.
            if (it->clips.isSharedWith(project.clips))
                return it->forms;
            // A pass counted in one clip copies its block, not its line: lines that share their
            // data with the known ones are those lines.
            const bool sameLines = project.clips.forEachUnshared(it->clips, [&](qsizetype i) {
                // The same text buffer and the same length mean the same text, so the answer
                // carries over.
                return it->clips[i].text.constData() == project.clips[i].text.constData()
                    && it->clips[i].text.size() == project.clips[i].text.size();
            });
            if (sameLines) {
                // Storing the new list lets later calls take the isSharedWith shortcut.
                const auto forms = it->forms;
                known.insert(project.id, { project.clips, forms });
                return forms;
            }
        }
    }
    // Line by line, as projectHanForms() of the lines (a list of them all cost more than reading them).
    std::optional<LumaroStyle::HanForms> forms;
    // A japanese answer ends the scan at once. Otherwise the last line that gives any answer
    // decides, and a project whose lines give none returns no forms.
    for (const ClipEntry& clip : project.clips) {
        const auto told = LumaroStyle::lineHanForms(clip.text);
        if (told == LumaroStyle::HanForms::japanese) {
            forms = told;
            break;
        }
        if (told)
            forms = told;
    }
    if (guiThread) {
        // Once 16 projects are held, a new one clears the whole table first, so at most 16 answers
        // are kept.
        if (known.size() >= 16 && !known.contains(project.id))
            known.clear();
        known.insert(project.id, { project.clips, forms });
    }
    return forms;
}

CoverNameFit fitCoverName(const QString& name, const QFont& font, double width, int maximumLines, double minimumScale)
{
    CoverNameFit fit;
    // The pixel size is used when set; otherwise the point size is taken as pixels, since every
    // attempt below sets a pixel size.
    const double base = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    const int lines = std::max(1, maximumLines);
    // Shrink in small steps until the name fits whole without breaking inside a word.
    for (double scale = 1.0; scale >= minimumScale - 1e-9; scale -= 0.02) {
        QFont f = font;
        // Sizes are rounded, so neighbouring steps can try the same size: for a base of 20, scales
        // 1.0 and 0.98 both give 20. The small epsilon in the loop lets floating-point drift still
        // reach minimumScale.
        f.setPixelSize(std::max(1, int(std::lround(base * scale))));
        bool overflows = false;
        const QStringList wrapped = wrapLines(name, f, width, false, &overflows);
        if (wrapped.size() <= lines && !overflows) {
            fit.fontSize = f.pixelSize();
            fit.lines = wrapped;
            return fit;
        }
    }
    // When nothing fits whole, the smallest size is used, breaking inside words where needed.
    QFont f = font;
    f.setPixelSize(std::max(1, int(std::lround(base * minimumScale))));
    const QStringList wrapped = wrapLines(name, f, width, true, nullptr);
    fit.fontSize = f.pixelSize();
    fit.lines = wrapped.mid(0, lines);
    // For two lines and four wrapped pieces, pieces 0 and 1 are kept. The last line then becomes
    // pieces 1 to 3 joined with spaces, laid out to a single line. lines is at least 1, so lines -
    // 1 stays in range.
    if (wrapped.size() > lines) {
        fit.truncated = true;
        // The rest of the name goes into the last line, cut with an ellipsis.
        QString last = wrapped.mid(lines - 1).join(QLatin1Char(' '));
        fit.lines.last() = TextLines::layOut(last, f, width, 1).lines.value(0);
    }
    return fit;
}

void paintCoverTypography(QPainter& painter, const QRectF& rect, const ClipProject& project, LumaroLanguage language)
{
    const double w = rect.width();
    const double h = rect.height();
    // An empty or inverted rect draws nothing.
    if (w <= 0 || h <= 0)
        return;
    const auto m = CoverTypographyMetrics::forSize(w, h);
    const QRectF inner = rect.adjusted(m.padding, m.padding, -m.padding, -m.padding);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Top row: the media badge, and the status label at the trailing edge.
    const QRectF badge(inner.left(), inner.top(), m.badgeSide, m.badgeSide);
    QPainterPath badgePath;
    badgePath.addRoundedRect(badge, m.badgeCornerRadius, m.badgeCornerRadius);
    painter.fillPath(badgePath, coverWhite(0.14));
    LumaroIcons::paint(painter, LumaroIcons::boxAround(badge.center(), m.badgeSymbolSize),
        coverMediaSymbol(project.mediaFileType), coverWhite(0.86));
    if (m.showsStatusLabel) {
        const QFont statusFont = LumaroStyle::systemFont(int(std::lround(m.statusFontSize)), QFont::Bold);
        const QFontMetricsF metrics(statusFont);
        // The label takes the row beside the badge, less an 8-pixel gap, and is right-aligned and
        // elided when longer.
        const double room = std::max(0.0, inner.width() - m.badgeSide - 8);
        const QString label = metrics.elidedText(coverStatusLabel(project, language), Qt::ElideRight, room);
        painter.setFont(statusFont);
        painter.setPen(coverWhite(0.62));
        painter.drawText(QRectF(inner.right() - room, inner.top(), room, metrics.height()),
            Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, label);
    }

    // From the bottom up: subtitle, name, accent bar.
    double bottom = inner.bottom();
    if (m.showsSubtitle) {
        const QFont subtitleFont = LumaroStyle::systemFont(int(std::lround(m.subtitleFontSize)), QFont::DemiBold);
        const QFontMetricsF metrics(subtitleFont);
        const QRectF line(inner.left(), bottom - metrics.height(), inner.width(), metrics.height());
        painter.setFont(subtitleFont);
        painter.setPen(coverWhite(0.68));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            metrics.elidedText(coverSubtitle(project, language).toUpper(), Qt::ElideRight, line.width()));
        // bottom moves above the subtitle and its spacing, so the name stacks on it.
        bottom = line.top() - m.spacing;
    }
    // The name's font depends on its own text and on the Han forms found in the project's lines.
    const QFont nameBase = LumaroStyle::fontForText(
        LumaroStyle::systemFont(int(std::lround(m.nameFontSize)), QFont::Bold), project.name, projectHanForms(project));
    const CoverNameFit fit
        = fitCoverName(project.name, nameBase, inner.width(), m.nameMaximumLines, m.nameMinimumScale);
    QFont nameFont = nameBase;
    nameFont.setPixelSize(std::max(1, int(fit.fontSize)));
    const QFontMetricsF nameMetrics(nameFont);
    // The name block is one line height per fitted line, drawn downward from bottom − nameHeight
    // so that its last line ends at bottom.
    const double nameHeight = nameMetrics.height() * fit.lines.size();
    painter.setFont(nameFont);
    painter.setPen(coverWhite(1));
    double y = bottom - nameHeight;
    for (const QString& line : fit.lines) {
        // The kit's line: a joined emoji in the name is one picture.
        TextLines::drawLine(painter, QRectF(inner.left(), y, inner.width(), nameMetrics.height()), line, nameFont);
        y += nameMetrics.height();
    }
    // The bar sits one spacing above the name, or directly at bottom when the name gives no lines.
    const double barBottom = bottom - nameHeight - (fit.lines.isEmpty() ? 0 : m.spacing);
    // Uses the same palette as the artwork behind it, so the bar takes that artwork's glow colour;
    // the width below is capped at the inner width.
    QColor glow = glowColor(artworkPalette(project));
    glow.setAlphaF(0.78f);
    painter.fillRect(QRectF(inner.left(), barBottom - m.accentBarHeight, std::min(m.accentBarWidth, inner.width()),
                         m.accentBarHeight),
        glow);
    painter.restore();
}

ProjectMediaCover::ProjectMediaCover(
    const ClipProject& project, std::optional<QSizeF> size, LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
    , m_size(size)
    , m_language(language)
{
    setAccessibleName(project.name);
    applySizePolicy();
}

void ProjectMediaCover::applySizePolicy()
{
    // A fixed tile keeps its size; a free one follows the offered width at 2 : 3.
    QSizePolicy policy(
        m_size ? QSizePolicy::Fixed : QSizePolicy::Preferred, m_size ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    // Height-for-width lets a free tile's height follow the width the layout offers, through
    // heightForWidth.
    policy.setHeightForWidth(!m_size);
    setSizePolicy(policy);
}

void ProjectMediaCover::dropPicture()
{
    // A null pixmap forces the next paintEvent to rebuild the picture.
    m_picture = QPixmap();
}

void ProjectMediaCover::setProject(const ClipProject& project)
{
    // The picture depends on the project's photo, name, status and clips, so it is dropped before
    // the repaint.
    dropPicture();
    m_project = project;
    setAccessibleName(project.name);
    update();
}

void ProjectMediaCover::setLanguage(LumaroLanguage language)
{
    m_language = language;
    dropPicture();
    update();
}

QMargins ProjectMediaCover::shadowMargins()
{
    return lumaro::shadowMargins(coverShadow());
}

QRectF ProjectMediaCover::coverRect() const
{
    // The shadow margins are kept free around the tile so the widget's edges do not cut the
    // shadow.
    const QRectF area = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
    if (m_size)
        return QRectF(area.topLeft(), *m_size);
    if (area.width() <= 0 || area.height() <= 0)
        return QRectF(area.topLeft(), QSizeF(0, 0));
    // The largest 2 : 3 tile that fits, centred.
    const double w = std::min(area.width(), area.height() / 1.5);
    // For a 200 × 240 area, w = min(200, 160) = 160, giving a 160 × 240 tile placed 20 in from the
    // left.
    return QRectF(area.left() + (area.width() - w) / 2, area.top() + (area.height() - 1.5 * w) / 2, w, 1.5 * w);
}

QSize ProjectMediaCover::sizeHint() const
{
    const QSizeF tile = m_size ? *m_size : QSizeF(120, 180);
    // A free tile suggests 120 × 180; sizes are rounded up and grown by the shadow margins.
    return QSize(int(std::ceil(tile.width())), int(std::ceil(tile.height()))).grownBy(shadowMargins());
}

bool ProjectMediaCover::hasHeightForWidth() const
{
    return !m_size;
}

int ProjectMediaCover::heightForWidth(int width) const
{
    if (m_size)
        return sizeHint().height();
    const QMargins margins = shadowMargins();
    // Width less the horizontal shadow margins, clamped at zero, times 1.5 gives the tile's
    // height; a 100-wide tile needs 150 plus the vertical margins.
    const double tile = std::max(0, width - margins.left() - margins.right());
    return int(std::ceil(1.5 * tile)) + margins.top() + margins.bottom();
}

void ProjectMediaCover::paintEvent(QPaintEvent*)
{
    const QRectF tile = coverRect();
    if (tile.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GlassShape shape = GlassShape::rounded(cornerRadius);
    // The shadow lies around the tile, outside the cached picture, so it is painted on every
    // event.
    paintCachedShadow(painter, tile, shape, coverShadow(), true); // the opaque tile hides the middle

    const qreal ratio = devicePixelRatioF();
    // The picture is rebuilt when it was dropped, or when the tile rect, the device pixel ratio or
    // the widget palette's cache key differ from those it was drawn for.
    if (m_picture.isNull() || m_pictureTile != tile || m_picture.devicePixelRatio() != ratio
        || m_picturePalette != palette().cacheKey()) {
        // One extra pixel covers the rounding of a fractional tile size to whole device pixels.
        m_picture = QPixmap((tile.size() * ratio).toSize() + QSize(1, 1));
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        m_pictureTile = tile;
        m_picturePalette = palette().cacheKey();
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), tile.size());
        const LumaroArtworkPalette artwork = artworkPalette(m_project);
        // m_artwork keeps its decoded photo, so a rebuild for a palette change does not decode
        // again.
        m_artwork.paint(p, local, m_project.photoPath, cornerRadius, artwork);
        // The title page stands in for a missing photo; a photo whose file is gone shows the bare artwork.
        if (!m_project.photoPath) {
            p.save();
            p.setClipPath(glassShapePath(local, shape));
            paintCoverTypography(p, local, m_project, m_language);
            p.restore();
        }
        // Both strokes follow a path inset half a pixel with a radius half a pixel smaller, so the
        // 1-pixel pen lies inside the tile: first a faint white line, then a multiplied dark line
        // over the same path.
        const QRectF border = local.adjusted(0.5, 0.5, -0.5, -0.5);
        const GlassShape borderShape = GlassShape::rounded(cornerRadius - 0.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(coverWhite(0.16), 1));
        p.drawPath(glassShapePath(border, borderShape));
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.14f), 1));
        p.drawPath(glassShapePath(border, borderShape));
    }
    // The pixmap carries the device pixel ratio, so it is drawn at the tile's logical size.
    painter.drawPixmap(tile.topLeft(), m_picture);
}

} // namespace lumaro
