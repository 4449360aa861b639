/*
 * Builds the library's left column: a frameless scroll area holding stacked sections of rows
 * (Search and Usage only when their callbacks are set, plus Home, New Project, a tag list and
 * Settings), and keeps their selection in step with the page's filter, tag and search or usage
 * mode. SidebarTagList paints every tag as a row of one widget, handles hover, press dimming,
 * arrow keys and activation, and hands the chosen tag to LibrarySidebar::chooseTag. rebuild
 * deletes and recreates every row when the tags, the language or the presence of the search or
 * usage callback change; the selection setters only call refreshSelection. Application-wide focus
 * changes are watched so the focused or selected row is scrolled clear of whatever covers the
 * bottom of the column.
 */
#include "ui/library/LibrarySidebar.h"

#include "support/LocaleText.h"
#include "support/Text.h"
#include "ui/kit/ButtonAnimator.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/kit/SidebarRow.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/LibraryText.h"

#include "ui/kit/Icons.h"
#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lumaro {

// Distinct tags in the order first met (exact string match), then put in locale order. Projects
// tagged ["beta", "alpha"] and ["alpha"] give beta, alpha, which sorts to alpha, beta.
QStringList sidebarProjectTags(const QList<ClipProject>& projects, const QLocale& locale)
{
    QStringList tags;
    QSet<QString> seen;
    for (const ClipProject& project : projects)
        for (const QString& tag : project.tags)
            if (!seen.contains(tag)) {
                seen.insert(tag);
                tags << tag;
            }
    // Stable, so tags the comparison calls equal keep the order they were first met in.
    std::stable_sort(tags.begin(), tags.end(),
        [&](const QString& a, const QString& b) { return localizedStandardCompare(a, b, locale) < 0; });
    return tags;
}

// Counts projects, not tags: a project counts once if any of its tags, trimmed, matches the
// trimmed `tag` under localizedCaseInsensitiveEquals. A project tagged " x" and "x" adds 1 for
// "x".
int sidebarTagCount(const QList<ClipProject>& projects, const QString& tag, const QLocale& locale)
{
    int count = 0;
    for (const ClipProject& project : projects)
        if (std::any_of(project.tags.begin(), project.tags.end(),
                [&](const QString& t) { return localizedCaseInsensitiveEquals(trimmed(t), trimmed(tag), locale); }))
            ++count;
    return count;
}

namespace {

// The counts of every row at once: the distinct tags are grouped by the case-insensitive
// collation (equal sort keys), and each project counts once for each group it touches.
QHash<QString, int> tagCounts(const QList<ClipProject>& projects, const QStringList& tags)
{
    // The collation locale and its case-insensitivity decide which spellings share a group, and so
    // share a count.
    QCollator collator(collationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<QCollatorSortKey> keys;
    keys.reserve(tags.size());
    for (const QString& tag : tags)
        keys << collator.sortKey(trimmed(tag)); // blanks around a tag never make another tag
    // Indices are sorted, not the tags, so `tags` keeps its display order while equal keys end up
    // next to each other.
    QList<qsizetype> order(tags.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QHash<QString, int> groupOf;
    int group = -1;
    for (qsizetype i = 0; i < order.size(); ++i) {
        // A new group starts wherever a key differs from the one before it. Keys for "Math",
        // "Art", "math" sort as Art, Math, math and give groups 0, 1, 1. With no tags, `group`
        // stays -1.
        if (i == 0 || keys[order[i - 1]].compare(keys[order[i]]) != 0)
            ++group;
        groupOf.insert(tags[order[i]], group);
    }
    // One zero count per group; an empty tag list gives an empty list.
    QList<int> groupCounts(group + 1, 0);
    for (const ClipProject& project : projects) {
        // A set, so a project tagged both "Math" and "math" adds one to their group, not two.
        QSet<int> touched;
        for (const QString& tag : project.tags)
            touched.insert(groupOf.value(tag, -1));
        for (int g : std::as_const(touched))
            if (g >= 0)
                ++groupCounts[g];
    }
    QHash<QString, int> counts;
    // Every spelling gets its group's count, so the "Math" and "math" rows both show 1 for the
    // project in the example above.
    for (auto it = groupOf.cbegin(); it != groupOf.cend(); ++it)
        counts.insert(it.key(), groupCounts[it.value()]);
    return counts;
}

// A section title: caption size, demi-bold, secondary text colour, inset 16 pixels on each side.
class SectionHeader : public SchemeColouredLabel {
public:
    SectionHeader(const QString& text, QWidget* parent)
        : SchemeColouredLabel(&LumaroStyle::secondaryText, parent)
    {
        setText(text);
        setFont(LumaroStyle::font(TextStyle::caption, QFont::DemiBold));
        setContentsMargins(16, 0, 16, 0);
    }
};

} // namespace

namespace {

// The tags as a screen reader reads them: each named with its count, the chosen one selected.
QAccessibleInterface* tagListAccessibleFactory(const QString&, QObject* object)
{
    auto* list = qobject_cast<SidebarTagList*>(object);
    // Returning nullptr leaves other objects to Qt's other accessibility factories.
    if (!list)
        return nullptr;
    // The guard makes the row count 0 once the list has been deleted.
    const QPointer<SidebarTagList> l(list);
    AccessibleItems items;
    items.count = [l] { return l ? int(l->tags().size()) : 0; };
    items.name = [l](int row) {
        const QString tag = l->tags()[row];
        return format(LumaroStyle::interfaceLanguage(), "%@ (%@)", { tag, QString::number(l->count(tag)) });
    };
    items.rect = [l](int row) { return l->rowRect(row); };
    items.current = [l] { return l->focusedRow(); };
    items.isSelected = [l](int row) { return l->isSelected(l->tags()[row]); };
    items.press = [l](int row) { l->chooseRow(row); };
    items.listName = [] { return localized(LumaroStyle::interfaceLanguage(), "Tags"); };
    return accessibleItemList(list, std::move(items));
}

} // namespace

SidebarTagList::SidebarTagList(std::function<void(const QString&)> choose, QWidget* parent)
    : QWidget(parent)
    , m_choose(std::move(choose))
    , m_pressAnimator(new ButtonAnimator(this))
{
    // Many lists may be created over time; the factory is installed only once.
    installAccessibleFactoryOnce(&tagListAccessibleFactory);
    // Mouse tracking gives move events with no button held, which drive the hover row and its
    // tooltip.
    setMouseTracking(true);
    // Tab reaches the list, but a click does not take focus.
    setFocusPolicy(Qt::TabFocus);
    // Fixed vertically: setTags sets the height to fit every row.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SidebarTagList::setTags(const QStringList& tags, const QList<int>& counts)
{
    m_tags = tags;
    m_counts = counts;
    // Old row indices may now point at other tags, so hover and press are cleared and the press
    // animation is put back at rest at once.
    m_hovered = m_pressed = m_pressAnimatedRow = -1;
    m_pressAnimator->setPressTarget(false);
    m_pressAnimator->snap();
    // The keyboard row goes back to the first tag.
    m_focused = 0;
    // One row height per tag, so 5 tags take 5 × minimumHeight.
    setFixedHeight(int(tags.size() * LumaroSidebarRowStyle::minimumHeight));
    update();
}

void SidebarTagList::setSelectedTag(const std::optional<QString>& tag)
{
    // An unchanged selection skips the repaint.
    if (m_selected == tag)
        return;
    m_selected = tag;
    update();
}

double SidebarTagList::rowOpacity(int row) const
{
    // Only the row last pressed dims. Opacity runs from 1 down to pressedOpacity as the press
    // progress goes from 0 to 1: with pressedOpacity 0.6 and progress 0.5 it is 1 − 0.4 × 0.5 =
    // 0.8.
    if (row < 0 || row != m_pressAnimatedRow)
        return 1.0;
    return 1 - (1 - LumaroSidebarRowStyle::pressedOpacity) * m_pressAnimator->pressProgress();
}

int SidebarTagList::count(const QString& tag) const
{
    // Counts line up with tags by index. An unknown tag gives 0, as does a missing count, through
    // value().
    const qsizetype i = m_tags.indexOf(tag);
    return i < 0 ? 0 : m_counts.value(i);
}

QRect SidebarTagList::rowRect(int row) const
{
    // Rows are stacked at a fixed height across the full width. Row -1 lies above the widget, so
    // update() for no hovered row repaints nothing.
    const int h = int(LumaroSidebarRowStyle::minimumHeight);
    return QRect(0, row * h, width(), h);
}

int SidebarTagList::rowAt(const QPoint& pos) const
{
    // y divided by the row height: with a height of 28, y = 60 gives row 2. Returns -1 outside the
    // widget or below the last row.
    if (!rect().contains(pos))
        return -1;
    const int row = pos.y() / int(LumaroSidebarRowStyle::minimumHeight);
    return row < m_tags.size() ? row : -1;
}

QRect SidebarTagList::selectedRowRect() const
{
    // An empty rect when no tag is chosen or the chosen tag is not listed; selectedPart tests for
    // that.
    const qsizetype row = m_selected ? m_tags.indexOf(*m_selected) : -1;
    return row < 0 ? QRect() : rowRect(int(row));
}

QSize SidebarTagList::sizeHint() const
{
    // Column width less the 8-pixel margins m_sections keeps on each side.
    return { LibrarySidebar::columnWidth - 16, height() };
}

QSize SidebarTagList::minimumSizeHint() const
{
    return { int(2 * LumaroSidebarRowStyle::horizontalPadding + LumaroSidebarRowStyle::symbolFrameWidth), height() };
}

void SidebarTagList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const QFont titleFont = LumaroSidebarRowStyle::titleFont();
    const QFont trailingFont = LumaroSidebarRowStyle::trailingFont();
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF trailingMetrics(trailingFont);
    // Only rows meeting both the dirty rect and the visible part are drawn: the loop starts at the
    // area's top row and stops past its bottom.
    const QRect area = event->rect() & visibleRegion().boundingRect();
    const int first = std::max(0, area.top() / int(LumaroSidebarRowStyle::minimumHeight));
    for (int row = first; row < m_tags.size(); ++row) {
        const QRect r = rowRect(row);
        if (r.top() > area.bottom())
            break;
        const QString& tag = m_tags[row];
        const bool selected = isSelected(tag);
        // Set per row, so the dimming covers the background, icon, title and count alike.
        painter.setOpacity(rowOpacity(row));
        const auto look = LumaroSidebarRowStyle::look(selected, row == m_hovered, scheme);
        if (look.background.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(r), LumaroSidebarRowStyle::cornerRadius, LumaroSidebarRowStyle::cornerRadius);
            painter.fillPath(path, look.background);
        }
        const QString trailing = QString::number(m_counts.value(row));
        const auto layout = LumaroSidebarRowStyle::layout(
            QSizeF(r.size()), titleMetrics.horizontalAdvance(tag), trailingMetrics.horizontalAdvance(trailing));
        const QPointF offset = r.topLeft();
        LumaroIcons::paint(painter, LumaroIcons::boxAround(layout.symbol.center() + offset, 16), QStringLiteral("tag"),
            look.foreground);
        painter.setFont(titleFont);
        painter.setPen(look.foreground);
        QString line = tag;
        // A line break in a tag would start a second line, so it becomes a space.
        line.replace(u'\n', u' ');
        // The kit's line: a joined emoji in a tag is one picture.
        const QRectF title = layout.title.translated(offset);
        // At most one line, within the title slot's width.
        const TextLines shown = TextLines::layOut(line, titleFont, layout.title.width() + 0.5, 1);
        const int shownHeight = shown.rowsHeight(titleFont);
        shown.draw(painter,
            QRect(int(title.left()), int(std::round(title.center().y() - shownHeight / 2.0)), int(std::ceil(title.width())),
                shownHeight),
            titleFont, layoutDirection());
        painter.setFont(trailingFont);
        painter.setPen(look.trailing);
        painter.drawText(
            layout.trailing.translated(offset), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, trailing);
        // The ring shows only on the keyboard row, and only while focus came by Tab.
        if (hasFocus() && m_showsFocusRing && row == m_focused)
            LumaroStyle::paintFocusRing(painter, QRectF(r), LumaroSidebarRowStyle::cornerRadius);
    }
}

void SidebarTagList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    // A pressed row dims only while the pointer stays on it, as a kit row does.
    if (m_pressed >= 0)
        m_pressAnimator->setPressTarget(row == m_pressed);
    if (row != m_hovered) {
        // Only the old and new hover rows repaint. The tooltip shows the whole tag, which the row
        // may cut to one line.
        update(rowRect(m_hovered));
        m_hovered = row;
        update(rowRect(row));
        setToolTip(row >= 0 ? m_tags[row] : QString());
    }
    QWidget::mouseMoveEvent(event);
}

void SidebarTagList::leaveEvent(QEvent* event)
{
    update(rowRect(m_hovered));
    m_hovered = -1;
    QWidget::leaveEvent(event);
}

void SidebarTagList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = rowAt(event->position().toPoint());
        if (m_pressed >= 0) {
            // A press on another row restarts the dimming from undimmed instead of carrying over
            // the previous row's progress.
            if (m_pressed != m_pressAnimatedRow) {
                m_pressAnimator->setPressTarget(false);
                m_pressAnimator->snap();
            }
            m_pressAnimatedRow = m_pressed;
            m_pressAnimator->setPressTarget(true);
        }
    }
    // Accepted even off a row, so the press is not passed on to the parent.
    event->accept();
}

void SidebarTagList::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    m_pressAnimator->setPressTarget(false);
    // Activates only a left-button release over the row that was pressed; releasing after dragging
    // off it does nothing.
    if (event->button() == Qt::LeftButton && pressed >= 0 && rowAt(event->position().toPoint()) == pressed)
        activate(pressed);
}

void SidebarTagList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Up and Down stay within the list, repaint, tell a screen reader the new row and emit so the
    // sidebar can scroll that row clear.
    case Qt::Key_Up:
        if (m_focused > 0) {
            --m_focused;
            update();
            announceFocusedItem(this, m_focused);
            Q_EMIT focusedRowChanged();
        }
        return;
    case Qt::Key_Down:
        if (m_focused + 1 < m_tags.size()) {
            ++m_focused;
            update();
            announceFocusedItem(this, m_focused);
            Q_EMIT focusedRowChanged();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(m_focused);
        return;
    default:
        // Other keys, Tab included, go to QWidget so focus can leave the list.
        QWidget::keyPressEvent(event);
    }
}

void SidebarTagList::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Focus that came by mouse or program shows no ring.
    m_showsFocusRing = LumaroStyle::isTabFocus(event->reason());
    update();
}

void SidebarTagList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_showsFocusRing = false;
    update();
}

void SidebarTagList::activate(int row)
{
    if (row < 0 || row >= m_tags.size() || !m_choose)
        return;
    // The handler may rebuild the sidebar and delete this list.
    const auto choose = m_choose;
    const QString tag = m_tags[row];
    choose(tag);
}

LibrarySidebar::LibrarySidebar(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own: focus moves through what it holds
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    outer->addWidget(scroll);
    m_scroll = scroll;
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_sections = new QVBoxLayout(m_content);
    // 24 pixels at the bottom; setBottomCover adds to this.
    m_sections->setContentsMargins(8, 12, 8, 24);
    m_sections->setSpacing(16);
    scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // the sidebar paints its own background

    setMinimumWidth(columnWidth);
    setAccessibleName(localized(m_inputs.language, "Library"));
    // Builds every row from the inputs and applies the selection.
    rebuild();
    // Watches focus across the whole application; the destructor disconnects it.
    connect(qApp, &QApplication::focusChanged, this, &LibrarySidebar::focusMoved);
}

void LibrarySidebar::setBottomCover(int height)
{
    // Negative heights count as 0; an unchanged height leaves the layout alone.
    height = std::max(0, height);
    if (height == m_bottomCover)
        return;
    m_bottomCover = height;
    // The extra bottom margin lets the last rows scroll above what covers the column: a cover of
    // 40 gives a margin of 64.
    m_sections->setContentsMargins(8, 12, 8, 24 + height);
}

QRect LibrarySidebar::focusedPart(QWidget* focus) const
{
    // The widget's rect in m_content coordinates, the coordinates the scroll bar moves through.
    const QRect whole(focus->mapTo(m_content, QPoint()), focus->size());
    if (focus == m_tagList)
        return m_tagList->rowRect(m_tagList->focusedRow()).translated(whole.topLeft());
    return whole;
}

QRect LibrarySidebar::selectedPart() const
{
    // The first selected row, else the chosen tag's row, else a 1×1 rect at the top, which
    // bringClear with `least` scrolls back toward the top.
    for (LumaroSidebarRow* row : m_rows) {
        if (row->isSelected())
            return focusedPart(row);
    }
    if (m_tagList) {
        if (const QRect tag = m_tagList->selectedRowRect(); !tag.isEmpty())
            return tag.translated(m_tagList->mapTo(m_content, QPoint()));
    }
    return QRect(0, 0, 1, 1);
}

void LibrarySidebar::bringClear(const QRect& part, bool least)
{
    // Room for the focus ring (and its halo) beyond the row.
    constexpr int ringRoom = 8;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    QWidget* view = m_scroll->viewport();
    // The part of the viewport not covered at the bottom, by the sidebar's cover or a floating
    // cover, whichever is taller.
    const int clearBottom = view->height() - std::max(m_bottomCover, lumaroFloatingCoverBottom(view, false));
    // The offsets that show it clear: from `lowest` (its bottom above what covers) to `highest` (its top shown).
    const int highest = part.top() - ringRoom;
    // Capped at `highest`, so a part taller than the clear area shows its top. With clearBottom
    // 340 and a part from 500 to 527: highest 492 and lowest 196. A value of 100 moves to 196; 300
    // stays.
    const int lowest = std::min(part.bottom() + 1 + ringRoom - clearBottom, highest);
    int value = bar->value();
    // `least` always takes the smallest offset that clears the bottom; otherwise the bar moves
    // only when the part is outside the range.
    if (least)
        value = lowest;
    else if (value < lowest)
        value = lowest;
    else if (value > highest)
        value = highest;
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
}

void LibrarySidebar::focusMoved(QWidget* old, QWidget* now)
{
    // Focus in another window, or a hidden sidebar, is ignored.
    if (!now || now->window() != window() || !isVisible())
        return;
    // Acts only when focus lands inside the sidebar or has just left it.
    const bool in = m_content->isAncestorOf(now);
    const bool left = !in && old && m_content->isAncestorOf(old);
    if (!in && !left)
        return;
    // After the scroll area's own scrolling for the new focus, which knows nothing of what floats
    // over it; and after the page has taken the keyboard and shows what it shows.
    QTimer::singleShot(0, this, [this, in, now = QPointer<QWidget>(now)] {
        // Skipped if the widget is gone or focus has moved on again.
        if (!now || !now->hasFocus())
            return;
        if (in)
            bringClear(focusedPart(now), false);
        else
            bringClear(selectedPart(), true);
    });
}

LibrarySidebar::~LibrarySidebar()
{
    // Rows going with the sidebar move the focus: not told here any more.
    disconnect(qApp, &QApplication::focusChanged, this, &LibrarySidebar::focusMoved);
}

void LibrarySidebar::setSelectedFilter(LibraryFilter filter)
{
    // Only the selection is redrawn; no rows are rebuilt.
    m_inputs.selectedFilter = filter;
    refreshSelection();
}

void LibrarySidebar::setSelectedTag(const std::optional<QString>& tag)
{
    m_inputs.selectedTag = tag;
    refreshSelection();
}

void LibrarySidebar::setProjects(const QList<ClipProject>& projects)
{
    // The store publishes on every clip pass; the rows change only with the count or the tags.
    const bool sameRows = projects.size() == m_inputs.projects.size() && [&] {
        for (qsizetype i = 0; i < projects.size(); ++i)
            if (projects[i].tags != m_inputs.projects[i].tags)
                return false;
        return true;
    }();
    // Stored even when nothing is rebuilt, so a later rebuild starts from the latest projects.
    m_inputs.projects = projects;
    if (!sameRows)
        rebuild();
}

void LibrarySidebar::setSearchSelected(bool selected)
{
    m_inputs.isSearchSelected = selected;
    refreshSelection();
}

void LibrarySidebar::setUsageSelected(bool selected)
{
    m_inputs.isUsageSelected = selected;
    refreshSelection();
}

void LibrarySidebar::setLanguage(LumaroLanguage language)
{
    m_inputs.language = language;
    setAccessibleName(localized(language, "Library"));
    // Every row title and section header is translated when it is built, so all are rebuilt.
    rebuild();
}

void LibrarySidebar::setCallbacks(const Inputs& callbacks)
{
    // Whether a Search or Usage row exists depends on its callback being set, so only its
    // appearing or disappearing rebuilds. The other rows read m_inputs when clicked, so a replaced
    // callback takes effect at once.
    const bool rowsChange = bool(callbacks.openSearch) != bool(m_inputs.openSearch)
        || bool(callbacks.openUsage) != bool(m_inputs.openUsage);
    m_inputs.createProject = callbacks.createProject;
    m_inputs.openSettings = callbacks.openSettings;
    m_inputs.openLibrary = callbacks.openLibrary;
    m_inputs.openSearch = callbacks.openSearch;
    m_inputs.openUsage = callbacks.openUsage;
    if (rowsChange)
        rebuild();
}

QList<LumaroSidebarRow*> LibrarySidebar::rows() const
{
    return m_rows;
}

LumaroSidebarRow* LibrarySidebar::rowTitled(const QString& title) const
{
    // The shown, translated title, exact match; the first match wins. Tags are not in m_rows and
    // are never found.
    for (LumaroSidebarRow* row : m_rows)
        if (row->title() == title)
            return row;
    return nullptr;
}

void LibrarySidebar::chooseHome()
{
    // openLibrary runs first; then the filter goes to `all` and the tag is cleared, each change
    // emitted as a signal before the rows are re-marked.
    if (m_inputs.openLibrary)
        m_inputs.openLibrary();
    m_inputs.selectedFilter = LibraryFilter::all;
    Q_EMIT selectedFilterChanged(LibraryFilter::all);
    m_inputs.selectedTag.reset();
    Q_EMIT selectedTagChanged(std::nullopt);
    refreshSelection();
}

void LibrarySidebar::chooseTag(const QString& tag)
{
    // openLibrary clears the tag, so the tag is set after it.
    if (m_inputs.openLibrary)
        m_inputs.openLibrary();
    m_inputs.selectedFilter = LibraryFilter::all;
    Q_EMIT selectedFilterChanged(LibraryFilter::all);
    m_inputs.selectedTag = tag;
    Q_EMIT selectedTagChanged(tag);
    refreshSelection();
}

void LibrarySidebar::rebuild()
{
    // Painting is off while rows are torn down and rebuilt, so no half-built column is drawn.
    setUpdatesEnabled(false);
    // Deleting each section box deletes its rows too, so the stored pointers are cleared below.
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_tagList = nullptr;
    m_homeRow = m_searchRow = m_usageRow = nullptr;
    const LumaroLanguage language = m_inputs.language;

    // A box with an optional header over a rows layout with no spacing; the box goes into
    // m_sections and the rows layout is returned.
    auto section = [&](const std::optional<QString>& title) {
        auto* box = new QWidget(m_content);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        if (title)
            layout->addWidget(new SectionHeader(*title, box));
        auto* rows = new QWidget(box);
        auto* rowLayout = new QVBoxLayout(rows);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        layout->addWidget(rows);
        m_sections->addWidget(box);
        return rowLayout;
    };
    auto addRow = [&](QVBoxLayout* layout, const QString& title, const QString& symbol,
                      const std::optional<QString>& trailing, std::function<void()> action) {
        auto* row = new LumaroSidebarRow(title, symbol, trailing, false, std::move(action));
        layout->addWidget(row);
        m_rows << row;
        return row;
    };

    QVBoxLayout* first = section(std::nullopt);
    // The row exists only with a callback; the click checks again because setCallbacks can swap
    // callbacks later.
    if (m_inputs.openSearch)
        m_searchRow
            = addRow(first, localized(language, "Search"), QStringLiteral("magnifyingglass"), std::nullopt, [this] {
                  if (m_inputs.openSearch)
                      m_inputs.openSearch();
              });
    // Home's trailing count is the number of projects.
    m_homeRow = addRow(first, localized(language, "Home"), QStringLiteral("house"),
        QString::number(m_inputs.projects.size()), [this] { chooseHome(); });
    addRow(first, localized(language, "New Project"), QStringLiteral("plus"), std::nullopt, [this] {
        if (m_inputs.createProject)
            m_inputs.createProject();
    });

    const QStringList tags = sidebarProjectTags(m_inputs.projects);
    // The Tags section is left out entirely when no project has a tag.
    if (!tags.isEmpty()) {
        QVBoxLayout* tagSection = section(localized(language, "Tags"));
        const QHash<QString, int> counts = tagCounts(m_inputs.projects, tags);
        QList<int> tagCountList;
        tagCountList.reserve(tags.size());
        // Counts in the same order as the tags, matching the list's indices.
        for (const QString& tag : tags)
            tagCountList << counts.value(tag);
        m_tagList = new SidebarTagList([this](const QString& tag) { chooseTag(tag); });
        m_tagList->setTags(tags, tagCountList);
        // Arrow keys inside the list scroll its keyboard row clear, but only while the list has
        // focus.
        connect(m_tagList, &SidebarTagList::focusedRowChanged, this, [this] {
            if (m_tagList && m_tagList->hasFocus())
                bringClear(focusedPart(m_tagList), false);
        });
        tagSection->addWidget(m_tagList);
    }

    QVBoxLayout* more = section(localized(language, "More"));
    if (m_inputs.openUsage)
        m_usageRow
            = addRow(more, localized(language, "Usage"), QStringLiteral("gauge.with.needle"), std::nullopt, [this] {
                  if (m_inputs.openUsage)
                      m_inputs.openUsage();
              });
    addRow(more, localized(language, "Settings"), QStringLiteral("gearshape"), std::nullopt, [this] {
        if (m_inputs.openSettings)
            m_inputs.openSettings();
    });
    // The stretch keeps the sections at the top when they are shorter than the view.
    m_sections->addStretch(1);
    // New rows start unselected, so the selection is applied again.
    refreshSelection();
    setUpdatesEnabled(true);
}

void LibrarySidebar::refreshSelection()
{
    // While Search or Usage is shown, neither Home nor a tag is selected.
    const bool elsewhere = m_inputs.isSearchSelected || m_inputs.isUsageSelected;
    if (m_searchRow)
        m_searchRow->setSelected(m_inputs.isSearchSelected);
    if (m_usageRow)
        m_usageRow->setSelected(m_inputs.isUsageSelected);
    // Home is selected only for `all` with no tag; with `ready` and no tag, no library row is
    // selected.
    if (m_homeRow)
        m_homeRow->setSelected(
            !elsewhere && m_inputs.selectedFilter == LibraryFilter::all && !m_inputs.selectedTag.has_value());
    if (m_tagList)
        m_tagList->setSelectedTag(elsewhere ? std::nullopt : m_inputs.selectedTag);
}

void LibrarySidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const bool key = window() && window()->isActiveWindow();
    // The sidebar colour in the active window, the content panel's background otherwise.
    painter.fillRect(rect(), key ? LumaroStyle::sidebar(scheme) : LumaroStyle::contentsPanelBackground(scheme));
}

void LibrarySidebar::changeEvent(QEvent* event)
{
    // Activation and palette changes alter the fill, so the whole sidebar repaints.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

bool LibrarySidebar::event(QEvent* event)
{
    // Only a window gets ActivationChange; the widgets inside it get these. Without a whole
    // repaint, rows repainted later (a focus ring, a hover) showed the other colour as a fill.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

} // namespace lumaro
