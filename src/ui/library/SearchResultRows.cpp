/*
 * Builds the rows of the search results page and the scope tabs above them. SearchResultList shows
 * one kind of hit (projects, tags or clips) as fixed-height rows. Its constructor measures every
 * row once into m_offsets, and rowRect, rowAt, painting and hit testing all read those offsets.
 * Painting lays out text lazily through the per-list caches m_rowLines and m_hanForms. It shares
 * the static translation-line cache and QPixmapCache covers with every other list, since a new
 * list is built on each keystroke. SearchSection puts a list under an optional title and count
 * chip, and SearchScopeTabFilter rebuilds its capsule tabs on each setState and moves the
 * selection to the first scope when the chosen one disappears.
 */
#include "ui/library/SearchResultRows.h"

#include "captions/TimecodeFormatter.h"
#include "support/Text.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/Icons.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectCover.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/LibraryText.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeyEvent>
#include <QPointer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace lumaro {

// Joins the project's status name, its clip count and at most its first two tags with a middle
// dot; a project with three tags gives four pieces, and one with no tags gives two.
QString projectResultMetadata(const ClipProject& project, LumaroLanguage language)
{
    QStringList pieces { localizedDisplayName(project.processStatus, language),
        format(language, "%d clips", { qint64(project.clips.size()) }) };
    for (qsizetype i = 0; i < std::min<qsizetype>(2, project.tags.size()); ++i)
        pieces << project.tags[i];
    return pieces.join(QStringLiteral(" \u00B7 "));
}

// The tag row's second line, from the result's projectCount run through the language's "%d
// projects" pattern.
QString tagResultCountLine(const LumaroTagSearchResult& result, LumaroLanguage language)
{
    return format(language, "%d projects", { qint64(result.projectCount) });
}

// Four pieces joined with " - ": the clip number through the "Clip %02d" pattern, the owning
// project's name, and the start and end timecodes.
QString clipResultDetail(const LumaroClipSearchResult& result, LumaroLanguage language)
{
    return QStringList { format(language, "Clip %02d", { qint64(result.clip().index) }), result.project->name,
        TimecodeFormatter::string(result.clip().startTime), TimecodeFormatter::string(result.clip().endTime) }
        .join(QStringLiteral(" - "));
}

namespace {

// True as soon as one character is not whitespace or a newline, so an empty string or one of
// spaces alone counts as no text.
bool hasVisibleText(const QString& text)
{
    for (QChar c : text)
        if (!isWhitespaceOrNewline(c.unicode()))
            return true;
    return false;
}

QFont rowTitleFont()
{
    return LumaroStyle::systemFont(14, QFont::DemiBold);
}
QFont rowDetailFont()
{
    return LumaroStyle::systemFont(13);
}
// Rounds the font's fractional height up, so a line box is never shorter than the glyphs drawn in
// it.
int lineHeightOf(const QFont& font)
{
    return qCeil(QFontMetricsF(font).height());
}

// Which clips of a project show a translation line, worked out once per shared project copy (one
// per change of the store's list): reading every hit's translation on each keystroke would touch
// the text of up to every clip in the library.
const QList<bool>& translationLines(const SharedClipProject& project)
{
    struct Entry {
        std::weak_ptr<const ClipProject> owner;
        QList<bool> lines;
    };
    // Keyed by raw address, so each hit checks the weak owner: a freed copy's address can be
    // reused by a new one, and lock() matching the shared pointer proves the entry belongs to this
    // very copy.
    static QHash<const ClipProject*, Entry> cache;
    auto it = cache.find(project.get());
    if (it != cache.end() && it->owner.lock() == project)
        return it->lines;
    // Pruning starts only at 1024 entries and drops only entries whose copy has expired, so while
    // every copy is alive the table keeps growing.
    if (cache.size() >= 1024)
        cache.removeIf([](const auto& entry) { return entry.value().owner.expired(); });
    Entry entry { project, {} };
    entry.lines.reserve(project->clips.size());
    for (const ClipEntry& clip : project->clips)
        entry.lines << hasVisibleText(clip.translation);
    // Inserting under the same address replaces a stale entry; the returned reference lives in the
    // hash and holds only until a later call inserts or prunes.
    return cache.insert(project.get(), std::move(entry))->lines;
}

} // namespace

// The translation comes back untrimmed, exactly as stored, once it holds any visible character.
std::optional<QString> clipResultTranslationLine(const ClipEntry& clip)
{
    if (!hasVisibleText(clip.translation))
        return std::nullopt;
    return clip.translation;
}

// One device pixel in logical units: a scale of 2 gives 0.5. Scales under 1 are raised to 1, so
// the line is never thicker than one logical pixel.
double searchResultSeparatorHeight(double displayScale)
{
    return 1.0 / std::max(displayScale, 1.0);
}

// The content floors (58 and 40) match the leading tile heights used in paintRow, and the added 24
// is paintRow's 12-pixel inset above and below. For example, with a title line of 17 and a detail
// line of 16, a clip row gives max(58, 55) + 24 = 82 without a translation and 76 + 24 = 100 with
// one.
int SearchResultList::rowHeight(Kind kind, bool hasTranslation)
{
    const int title = lineHeightOf(rowTitleFont());
    const int detail = lineHeightOf(rowDetailFont());
    int content = 0;
    switch (kind) {
    case Kind::projects:
        content = std::max(58, title + 5 + detail);
        break;
    case Kind::tags:
        content = std::max(40, title + 4 + detail);
        break;
    case Kind::clips:
        // Room for two lines of clip text, so heights never depend on measuring every hit.
        content = std::max(58, 2 * title + 5 + detail + (hasTranslation ? 5 + detail : 0));
        break;
    }
    // minimumRowHeight is the final floor, whatever the fonts measure.
    return std::max(minimumRowHeight, content + 24);
}

namespace {

// The rows as a screen reader reads them: a list of named items whose action opens the result.
QAccessibleInterface* resultListAccessibleFactory(const QString&, QObject* object)
{
    // Other objects get nullptr so other factories can serve them; count reports 0 once the
    // guarded list is gone.
    auto* list = qobject_cast<SearchResultList*>(object);
    if (!list)
        return nullptr;
    const QPointer<SearchResultList> l(list);
    AccessibleItems items;
    items.count = [l] { return l ? l->rowCount() : 0; };
    items.name = [l](int row) { return l->rowName(row); };
    items.rect = [l](int row) { return l->rowRect(row); };
    items.current = [l] { return l->currentRow(); };
    items.press = [l](int row) { l->activateRow(row); };
    return accessibleItemList(list, std::move(items));
}

} // namespace

// m_offsets holds count + 1 entries: each row's top and then the total. Three rows of 82 give 0,
// 82, 164, 246 and a fixed height of 247, where the extra pixel is the top hairline that rowRect
// and rowAt shift past.
SearchResultList::SearchResultList(Kind kind, const LumaroSearchResults& results,
    const QList<LumaroTagSearchResult>& tags, LumaroLanguage language, std::function<void(int)> activate,
    QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_results(results)
    , m_tags(tags)
    , m_language(language)
    , m_activate(std::move(activate))
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    installAccessibleFactoryOnce(&resultListAccessibleFactory);
    const int count = rowCount();
    m_offsets.reserve(count + 1);
    int y = 0;
    const int plain = rowHeight(kind, false);
    const int withTranslation = rowHeight(kind, true);
    const ClipProject* lastProject = nullptr;
    const QList<bool>* lines = nullptr;
    for (int i = 0; i < count; ++i) {
        m_offsets << y;
        bool translated = false;
        // Hits from one project come in runs, so the translation table is looked up only when the
        // project changes, and clipPosition indexes that project's clips.
        if (kind == Kind::clips) {
            const LumaroClipSearchResult& result = m_results.clips[i];
            if (result.project.get() != lastProject) {
                lastProject = result.project.get();
                lines = &translationLines(result.project);
            }
            translated = lines->at(result.clipPosition);
        }
        y += translated ? withTranslation : plain;
    }
    m_offsets << y;
    setFixedHeight(y + 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Project and clip hits come from m_results; tag hits come from the separate m_tags list.
int SearchResultList::rowCount() const
{
    switch (m_kind) {
    case Kind::projects:
        return int(m_results.projects.size());
    case Kind::tags:
        return int(m_tags.size());
    case Kind::clips:
        return int(m_results.clips.size());
    }
    return 0;
}

QSize SearchResultList::sizeHint() const
{
    // The height matches the fixed height set in the constructor; the width is only a hint, since
    // the list expands horizontally.
    return { 400, m_offsets.constLast() + 1 };
}

QRect SearchResultList::rowRect(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // A row starts one pixel down, below the top hairline. Out-of-range rows, including -1, give
    // an empty rect, so update(rowRect(-1)) repaints nothing.
    return QRect(0, 1 + m_offsets[row], width(), m_offsets[row + 1] - m_offsets[row]);
}

// With offsets 0, 82, 164, 246, widget y 101 becomes 100, upper_bound lands on 164 at index 2, and
// the row is 1. Widget y 0, the hairline, gives -1, and so does anything at or past the total
// height.
int SearchResultList::rowAt(int y) const
{
    y -= 1;
    if (y < 0 || y >= m_offsets.constLast())
        return -1;
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), y);
    return int(it - m_offsets.begin()) - 1;
}

void SearchResultList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const bool dark = LumaroStyle::isDark(this);
    // Only the light scheme gets an opaque white ground; in the dark scheme the surface behind
    // shows through.
    if (!dark)
        painter.fillRect(event->rect() & visibleRegion().boundingRect(), Qt::white);
    const double hairline = searchResultSeparatorHeight(devicePixelRatioF());
    const QColor separator = dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.10f);
    painter.fillRect(QRectF(0, 0, width(), hairline), separator);
    // Only what the scroll view shows: a render of the page asks for the whole list otherwise.
    const QRect area = event->rect() & visibleRegion().boundingRect();
    // A top above the first row gives -1, clamped to row 0. The loop stops at the first row whose
    // top is past the visible area.
    const int first = std::max(0, rowAt(area.top()));
    for (int row = first; row < rowCount(); ++row) {
        const QRect r = rowRect(row);
        if (r.top() > area.bottom())
            break;
        if (row == m_hovered)
            painter.fillRect(r, dark ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor::fromRgbF(0, 0, 0, 0.035f));
        // save and restore keep paintRow's render hints, pens and fonts from reaching the
        // separator and focus ring drawn after it.
        painter.save();
        paintRow(painter, row, r, area);
        painter.restore();
        painter.fillRect(QRectF(r.left(), r.bottom() + 1 - hairline, r.width(), hairline), separator);
        // The ring shows only while the list has focus and that focus arrived in a way
        // focusShowsRing accepts, so clicks don't light it.
        if (row == m_current && m_keyboardFocus && hasFocus())
            LumaroStyle::paintFocusRing(painter, QRectF(r).adjusted(2, 2, -2, -2), 8, LumaroStyle::colorScheme(this));
    }
}

// The same lines the row paints, one per line: title, detail, and for clips the translation when
// it has visible text.
QString SearchResultList::rowName(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    QStringList parts;
    switch (m_kind) {
    case Kind::projects: {
        const ClipProject& project = *m_results.projects[row].project;
        parts << project.name << projectResultMetadata(project, m_language);
        break;
    }
    case Kind::tags:
        parts << m_tags[row].name << tagResultCountLine(m_tags[row], m_language);
        break;
    case Kind::clips: {
        const LumaroClipSearchResult& clip = m_results.clips[row];
        parts << clip.clip().text << clipResultDetail(clip, m_language);
        if (const auto translation = clipResultTranslationLine(clip.clip()))
            parts << *translation;
        break;
    }
    }
    return parts.join(QLatin1Char('\n'));
}

void SearchResultList::setCurrentRow(int row)
{
    moveCurrentRow(row, true);
}

// Out-of-range rows are clamped: with 5 rows, 9 becomes 4, and with no rows anything becomes -1.
// Setting the same row again does nothing, including any repaint or announcement.
void SearchResultList::moveCurrentRow(int row, bool announce)
{
    row = rowCount() > 0 ? std::clamp(row, 0, rowCount() - 1) : -1;
    if (row == m_current)
        return;
    update(rowRect(m_current));
    m_current = row;
    update(rowRect(m_current));
    if (row < 0)
        return;
    // Bring the row into the page's scroll view.
    if (m_reveal) {
        // A reveal hook, when set, takes over scrolling. Otherwise the nearest ancestor
        // QScrollArea is asked to show the row's centre with a vertical margin of half the row
        // plus 8, which brings the whole row into view.
        m_reveal(row);
    } else {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                const QRect r = rowRect(row);
                const QPoint inContent = mapTo(scroll->widget(), r.center());
                scroll->ensureVisible(inContent.x(), inContent.y(), 0, r.height() / 2 + 8);
                break;
            }
        }
    }
    if (announce)
        announceFocusedItem(this, row);
}

// -1, rows out of range and a missing handler are ignored, so Enter with no current row does
// nothing.
void SearchResultList::activateRow(int row)
{
    if (row < 0 || row >= rowCount() || !m_activate)
        return;
    // The handler may rebuild the page and delete this list.
    const auto activate = m_activate;
    activate(row);
}

void SearchResultList::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is masked out so keypad arrows and Enter count as bare keys; any other
    // modifier passes the key on untouched.
    const bool bare = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!bare || rowCount() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        // From no current row (-1) Up lands on 0. Down past the end is clamped by moveCurrentRow.
        setCurrentRow(std::max(0, m_current - 1));
        break;
    case Qt::Key_Down:
        setCurrentRow(m_current + 1);
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    case Qt::Key_End:
        setCurrentRow(rowCount() - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activateRow(m_current);
        break;
    default:
        // Unhandled keys return before accept, so the parent still sees them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SearchResultList::focusInEvent(QFocusEvent* event)
{
    // The first row becomes current without its own announcement, because announceFocusInOnItem
    // below announces the focused item.
    m_keyboardFocus = focusShowsRing(event->reason());
    if (m_current < 0 && rowCount() > 0)
        moveCurrentRow(0, false);
    QWidget::focusInEvent(event);
    update(rowRect(m_current));
    announceFocusInOnItem(this, [this] { return m_current; });
}

void SearchResultList::focusOutEvent(QFocusEvent* event)
{
    // Dropping the flag and repainting the current row removes its ring.
    m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update(rowRect(m_current));
}

// The cache key covers everything the tile depends on: project id, last update time, pixel size,
// language and colour scheme. The photo's modification time is added when there is one. An evicted
// entry is simply drawn again.
void SearchResultList::paintCover(QPainter& painter, const QRectF& tile, const ClipProject& project)
{
    // The tile is drawn once per project state and size and then reused by every list (a new
    // list is built on each keystroke); a photo's own file time keeps its entry honest.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (tile.size() * dpr).toSize();
    QString key = QStringLiteral("lumaro-result-cover:") + project.id.toString() + u':'
        + QString::number(project.updatedAt.toMSecsSinceEpoch()) + u':' + QString::number(pixels.width()) + u'x'
        + QString::number(pixels.height()) + u':' + QString::number(int(m_language)) + u':'
        + QString::number(int(LumaroStyle::colorScheme(this)));
    if (project.photoPath)
        key += u':' + QString::number(QFileInfo(*project.photoPath).lastModified().toMSecsSinceEpoch());
    QPixmap cover;
    if (!QPixmapCache::find(key, &cover)) {
        // The image is sized in device pixels and tagged with the ratio, so drawPixmap at the
        // tile's logical corner fills exactly the tile.
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter tilePainter(&image);
        tilePainter.setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), tile.size());
        // The tile as the kit draws a project cover: photo or artwork with its title page, and a hairline.
        const GlassShape shape = GlassShape::rounded(ProjectMediaCover::cornerRadius);
        ProjectArtworkPainter artwork;
        artwork.paint(tilePainter, local, project.photoPath, ProjectMediaCover::cornerRadius, artworkPalette(project));
        // Only artwork covers carry the title typography, clipped to the cover's rounded shape; a
        // photo is shown alone.
        if (!project.photoPath) {
            tilePainter.save();
            tilePainter.setClipPath(glassShapePath(local, shape));
            paintCoverTypography(tilePainter, local, project, m_language);
            tilePainter.restore();
        }
        tilePainter.setBrush(Qt::NoBrush);
        tilePainter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.14f), 1));
        // The half-pixel inset puts the one-pixel outline on whole device pixels inside the tile's
        // edge.
        tilePainter.drawPath(glassShapePath(local.adjusted(0.5, 0.5, -0.5, -0.5), GlassShape::rounded(7.5)));
        tilePainter.end();
        cover = QPixmap::fromImage(image);
        QPixmapCache::insert(key, cover);
    }
    painter.drawPixmap(tile.topLeft(), cover);
}

QFont SearchResultList::textFont(const QFont& font, const QString& text, const ClipProject* project)
{
    // Tag rows pass no project and get the plain text-based choice. Project rows get their Han
    // forms worked out once per project id and kept for the list's lifetime.
    if (!project)
        return LumaroStyle::fontForText(font, text);
    auto known = m_hanForms.constFind(project->id);
    if (known == m_hanForms.constEnd())
        known = m_hanForms.insert(project->id, projectHanForms(*project));
    return LumaroStyle::fontForText(font, text, *known);
}

const SearchResultList::RowLines& SearchResultList::rowLines(int row, double width)
{
    const QFont titleBase = rowTitleFont();
    const QFont detailBase = rowDetailFont();
    // A cached row is reused only when the width and both base fonts are unchanged, so a resize or
    // a change of system font lays it out again.
    auto found = m_rowLines.find(row);
    if (found != m_rowLines.end() && found->width == width && found->titleBase == titleBase
        && found->detailBase == detailBase)
        return *found;
    // A screenful of rows or two is what a paint asks for; past a few screens scrolled, start again.
    if (m_rowLines.size() >= 256)
        m_rowLines.clear();
    // Counts actual layouts, not cache hits.
    ++m_rowsLaidOut;
    RowLines made;
    made.width = width;
    made.titleBase = titleBase;
    made.detailBase = detailBase;
    // The kit's lines, drawn by the kit: a joined emoji is one picture, measured as it is drawn.
    const auto oneLine = [width](const QString& text, const QFont& font) {
        // Each line is laid out with a limit of one line; value(0) gives an empty string when
        // layout returns none.
        return TextLines::layOut(singleLine(text), font, width, 1).lines.value(0);
    };
    switch (m_kind) {
    case Kind::projects: {
        const ClipProject& project = *m_results.projects[row].project;
        made.titleFont = textFont(titleBase, project.name, &project);
        // Both fonts are chosen from the project's name, so the metadata line uses the same Han
        // forms as the title.
        made.detailFont = textFont(detailBase, project.name, &project);
        made.title << oneLine(project.name, made.titleFont);
        made.details << oneLine(projectResultMetadata(project, m_language), made.detailFont);
        break;
    }
    case Kind::tags: {
        const LumaroTagSearchResult& tag = m_tags[row];
        made.titleFont = textFont(titleBase, tag.name, nullptr);
        made.detailFont = detailBase;
        made.title << oneLine(tag.name, made.titleFont);
        made.details << oneLine(tagResultCountLine(tag, m_language), made.detailFont);
        break;
    }
    case Kind::clips: {
        const LumaroClipSearchResult& clip = m_results.clips[row];
        made.titleFont = textFont(titleBase, clip.clip().text, clip.project.get());
        made.detailFont = textFont(detailBase, clip.clip().text, clip.project.get());
        // Clip text is wrapped to at most two lines, the same two the fixed row height reserves.
        made.title = TextLines::layOut(singleLine(enoughForLines(clip.clip().text)), made.titleFont, width, 2).lines;
        // An empty clip text still gets one blank title line, so the block height and centring
        // count a title.
        if (made.title.isEmpty())
            made.title << QString();
        made.details << oneLine(clipResultDetail(clip, m_language), made.detailFont);
        if (const auto translation = clipResultTranslationLine(clip.clip()))
            made.details << oneLine(*translation, made.detailFont);
        break;
    }
    }
    return *m_rowLines.insert(row, std::move(made));
}

void SearchResultList::paintRow(QPainter& painter, int row, const QRect& rect, const QRect& dirty)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    // The text starts 52 pixels into the inset area (40 for the tile plus a 12 gap). It ends 24
    // short of the right edge (a 12-pixel chevron plus a 12 gap), and its width is clamped at zero
    // for very narrow lists.
    const QRect inner = rect.adjusted(12, 12, -12, -12);
    const double chevronWidth = 12;
    const double textLeft = inner.left() + 40 + 12;
    const double textWidth = std::max(0.0, inner.right() - chevronWidth - 12 - textLeft);
    const int titleLine = lineHeightOf(rowTitleFont());
    const int detailLine = lineHeightOf(rowDetailFont());

    // A tag's lines sit closer, tile painted or not: a repaint that leaves the tile out puts the text where a full one does.
    const int spacing = m_kind == Kind::tags ? 4 : 5;
    // The tile is centred vertically: 40 by 40 for tags, and 40 wide by 58 tall otherwise (29 is
    // half of 58). In an 82-pixel row the inset height is 58, so a cover fills it from top to
    // bottom.
    const QRectF leading(
        inner.left(), inner.center().y() - (m_kind == Kind::tags ? 20 : 29), 40, m_kind == Kind::tags ? 40 : 58);
    // The player bar's playhead repaints a strip across a row or two many times a second: only what lies in it.
    const bool leadingShown = dirty.intersects(leading.toAlignedRect());
    switch (m_kind) {
    case Kind::projects:
        if (leadingShown)
            paintCover(painter, leading, *m_results.projects[row].project);
        break;
    case Kind::tags: {
        if (!leadingShown)
            break;
        QPainterPath square;
        square.addRoundedRect(leading, 8, 8);
        painter.fillPath(square, LumaroStyle::chip(scheme));
        LumaroIcons::paint(
            painter, LumaroIcons::boxAround(leading.center(), 20), QStringLiteral("tag"), LumaroStyle::accent());
        break;
    }
    case Kind::clips:
        if (leadingShown)
            paintCover(painter, leading, *m_results.clips[row].project);
        break;
    }
    const QRectF chevron = LumaroIcons::boxAround(
        QPointF(inner.right() - chevronWidth / 2, inner.center().y()), LumaroStyle::pixelSize(TextStyle::caption));
    if (dirty.intersects(chevron.toAlignedRect()))
        LumaroIcons::paint(painter, chevron, QStringLiteral("chevron.right"), LumaroStyle::tertiaryText(scheme));
    // Room for marks and glyphs that reach past their line.
    if (!dirty.intersects(
            QRectF(textLeft, inner.top(), textWidth, inner.height()).toAlignedRect().adjusted(-4, -4, 4, 4)))
        return;
    const RowLines& lines = rowLines(row, textWidth);

    // With one title line of 17, one detail line of 16 and a spacing of 5, the block is 38 tall,
    // and it starts 19 above the row's centre.
    const int blockHeight = int(lines.title.size()) * titleLine + int(lines.details.size()) * (spacing + detailLine);
    double y = inner.center().y() - blockHeight / 2.0;
    painter.setPen(LumaroStyle::primaryText(scheme));
    for (const QString& line : lines.title) {
        TextLines::drawLine(painter, QRectF(textLeft, y, textWidth, titleLine), line, lines.titleFont);
        y += titleLine;
    }
    painter.setPen(LumaroStyle::secondaryText(scheme));
    for (const QString& line : lines.details) {
        y += spacing;
        TextLines::drawLine(painter, QRectF(textLeft, y, textWidth, detailLine), line, lines.detailFont);
        y += detailLine;
    }
}

void SearchResultList::mouseMoveEvent(QMouseEvent* event)
{
    // Hover follows the pointer because the constructor turns on mouse tracking. The old and new
    // rows are both repainted, and either may be -1.
    const int row = rowAt(event->position().toPoint().y());
    if (row != m_hovered) {
        const QRect old = rowRect(m_hovered);
        m_hovered = row;
        update(old);
        update(rowRect(row));
    }
    QWidget::mouseMoveEvent(event);
}

void SearchResultList::leaveEvent(QEvent* event)
{
    if (m_hovered >= 0) {
        update(rowRect(m_hovered));
        m_hovered = -1;
    }
    QWidget::leaveEvent(event);
}

void SearchResultList::mousePressEvent(QMouseEvent* event)
{
    // Only a left press records its row. The press is always accepted, so it does not travel on to
    // the parent.
    if (event->button() == Qt::LeftButton)
        m_pressed = rowAt(event->position().toPoint().y());
    event->accept();
}

void SearchResultList::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint().y());
    const int pressed = m_pressed;
    // The pressed row is cleared before activating, since activation may delete the list. A
    // release on a different row, or outside all rows, activates nothing, so dragging off cancels
    // the click.
    m_pressed = -1;
    if (event->button() == Qt::LeftButton && row >= 0 && row == pressed)
        activateRow(row);
}

SearchSection::SearchSection(const QString& title, int count, bool titled, SearchResultList* list, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_count(count)
    , m_list(list)
{
    // The list takes the title as its accessible name even when no heading is shown.
    list->setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (titled) {
        auto* heading = new QWidget(this);
        auto* row = new QHBoxLayout(heading);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* label = new QLabel(title, heading);
        label->setTextFormat(Qt::PlainText);
        label->setFont(LumaroStyle::font(TextStyle::title2, QFont::DemiBold));
        row->addWidget(label);
        auto* chip = new QLabel(QString::number(count), heading);
        chip->setObjectName(QStringLiteral("countChip"));
        QFont chipFont = LumaroStyle::font(TextStyle::callout, QFont::DemiBold);
        chip->setFont(chipFont);
        chip->setContentsMargins(8, 2, 8, 2);
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        // The pill radius is half the chip's height, measured after its font and margins are set
        // so the hint includes them.
        chip->setStyleSheet(QStringLiteral("QLabel#countChip { background: %1; color: %2; border-radius: %3px; }")
                                .arg(LumaroStyle::chip(scheme).name(QColor::HexArgb),
                                    LumaroStyle::secondaryText(scheme).name(QColor::HexArgb))
                                .arg((chip->sizeHint().height()) / 2));
        row->addWidget(chip);
        row->addStretch(1);
        layout->addWidget(heading);
    }
    // The list is reparented into the section and placed below the heading, with 8 pixels between
    // them.
    list->setParent(this);
    layout->addWidget(list);
}

namespace {

// A plain push button whose selected look is fixed when it is made. The filter builds new tabs on
// each state change rather than toggling them.
class ScopeTab : public QAbstractButton {
public:
    ScopeTab(const QString& title, int count, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_count(count)
        , m_selected(selected)
    {
        setText(title);
        setCheckable(false);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(title);
        setFixedSize(sizeHint());
    }
    bool isSelectedTab() const { return m_selected; }

    QSize sizeHint() const override
    {
        const QFontMetricsF title(titleFont());
        const QFontMetricsF chip(chipFont());
        const double chipWidth = chip.horizontalAdvance(QString::number(m_count)) + 14;
        // The width is a 12 margin, the title, a 6 gap, a chip 14 wider than its number, and a 12
        // margin; the height is always 38. The title font depends on selection, so a selected tab
        // can be slightly wider.
        return QSize(qCeil(12 + title.horizontalAdvance(text()) + 6 + chipWidth + 12), 38);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = LumaroStyle::colorScheme(this);
        const QRectF r = QRectF(rect());
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.fillPath(capsule,
            m_selected ? LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.46)
                       : LumaroStyle::withOpacity(LumaroStyle::chip(scheme), 0.55));
        const QFontMetricsF titleMetrics(titleFont());
        const double titleWidth = titleMetrics.horizontalAdvance(text());
        painter.setFont(titleFont());
        painter.setPen(m_selected ? LumaroStyle::accent() : LumaroStyle::primaryText(scheme));
        painter.drawText(QRectF(12, 0, titleWidth + 1, r.height()), Qt::AlignVCenter | Qt::TextSingleLine, text());
        const QString count = QString::number(m_count);
        const QFontMetricsF chipMetrics(chipFont());
        // The chip is 4 taller than the caption font and centred vertically, with its ends rounded
        // to a full pill.
        const QRectF chip(12 + titleWidth + 6, (r.height() - chipMetrics.height() - 4) / 2,
            chipMetrics.horizontalAdvance(count) + 14, chipMetrics.height() + 4);
        QPainterPath chipShape;
        chipShape.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.fillPath(
            chipShape, m_selected ? LumaroStyle::withOpacity(LumaroStyle::accent(), 0.16) : LumaroStyle::chip(scheme));
        painter.setFont(chipFont());
        painter.setPen(m_selected ? LumaroStyle::accent() : LumaroStyle::secondaryText(scheme));
        painter.drawText(chip, Qt::AlignCenter, count);
    }

private:
    QFont titleFont() const
    {
        return LumaroStyle::font(TextStyle::callout, m_selected ? QFont::DemiBold : QFont::Medium);
    }
    static QFont chipFont()
    {
        QFont font = LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
        return font;
    }
    int m_count;
    bool m_selected;
};

} // namespace

SearchScopeTabFilter::SearchScopeTabFilter(
    LumaroLanguage language, std::function<void(LumaroSearchScope)> select, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
    , m_select(std::move(select))
{
    setAccessibleName(localized(language, "Search"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 2, 0, 2);
    m_layout->setSpacing(8);
    // The trailing stretch keeps tabs inserted at index i packed to the left.
    m_layout->addStretch(1);
}

void SearchScopeTabFilter::setState(LumaroSearchScope selection, LumaroSearchScope activeSelection,
    const QList<LumaroSearchScope>& scopes, const QList<int>& counts)
{
    const bool scopesChanged = scopes != m_scopes;
    m_selection = selection;
    m_active = activeSelection;
    m_scopes = scopes;
    // Every tab is rebuilt on each call, and deleting the old ones also takes them out of the
    // layout.
    qDeleteAll(m_tabs);
    m_tabs.clear();
    for (qsizetype i = 0; i < scopes.size(); ++i) {
        const LumaroSearchScope scope = scopes[i];
        // Missing counts read as 0. The highlight follows activeSelection, not the stored
        // selection.
        auto* tab = new ScopeTab(title(scope, m_language), counts.value(i), scope == activeSelection, this);
        tab->setObjectName(rawValue(scope));
        connect(tab, &QAbstractButton::clicked, this, [this, scope] {
            if (m_select)
                m_select(scope);
        });
        m_layout->insertWidget(int(i), tab);
        m_tabs << tab;
    }
    // The selection is checked only when the scope list actually changed and the filter is
    // visible; a hidden filter is checked when it is next shown.
    if (scopesChanged && isVisible())
        repairSelectionIfNeeded();
}

void SearchScopeTabFilter::repairSelectionIfNeeded()
{
    // An empty scope list leaves the selection as it is. Otherwise a selection missing from the
    // list becomes the first scope and is reported through m_select.
    if (m_scopes.contains(m_selection) || m_scopes.isEmpty())
        return;
    m_selection = m_scopes.first();
    if (m_select)
        m_select(m_selection);
}

void SearchScopeTabFilter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs after the base show, so changes made while hidden are settled as the filter appears.
    repairSelectionIfNeeded();
}

} // namespace lumaro
