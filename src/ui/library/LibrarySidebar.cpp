#include "ui/library/LibrarySidebar.h"

#include "support/LocaleText.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/SidebarRow.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace lumaro {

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
    std::stable_sort(tags.begin(), tags.end(),
        [&](const QString& a, const QString& b) { return localizedStandardCompare(a, b, locale) < 0; });
    return tags;
}

int sidebarTagCount(const QList<ClipProject>& projects, const QString& tag, const QLocale& locale)
{
    int count = 0;
    for (const ClipProject& project : projects)
        if (std::any_of(project.tags.begin(), project.tags.end(),
                [&](const QString& t) { return localizedCaseInsensitiveEquals(t, tag, locale); }))
            ++count;
    return count;
}

namespace {

// The counts of every row at once: the distinct tags are grouped by the case-insensitive
// collation (equal sort keys), and each project counts once for each group it touches.
QHash<QString, int> tagCounts(const QList<ClipProject>& projects, const QStringList& tags)
{
    QCollator collator(collationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<QCollatorSortKey> keys;
    keys.reserve(tags.size());
    for (const QString& tag : tags)
        keys << collator.sortKey(tag);
    QList<qsizetype> order(tags.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QHash<QString, int> groupOf;
    int group = -1;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i == 0 || keys[order[i - 1]].compare(keys[order[i]]) != 0)
            ++group;
        groupOf.insert(tags[order[i]], group);
    }
    QList<int> groupCounts(group + 1, 0);
    for (const ClipProject& project : projects) {
        QSet<int> touched;
        for (const QString& tag : project.tags)
            touched.insert(groupOf.value(tag, -1));
        for (int g : std::as_const(touched))
            if (g >= 0)
                ++groupCounts[g];
    }
    QHash<QString, int> counts;
    for (auto it = groupOf.cbegin(); it != groupOf.cend(); ++it)
        counts.insert(it.key(), groupCounts[it.value()]);
    return counts;
}

class SectionHeader : public QLabel {
public:
    SectionHeader(const QString& text, QWidget* parent)
        : QLabel(text.toUpper(), parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(LumaroStyle::font(TextStyle::caption, QFont::DemiBold));
        setContentsMargins(16, 0, 16, 0);
    }
};

} // namespace

LibrarySidebar::LibrarySidebar(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    outer->addWidget(scroll);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_sections = new QVBoxLayout(m_content);
    m_sections->setContentsMargins(8, 12, 8, 24);
    m_sections->setSpacing(16);
    scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // the sidebar paints its own background

    auto* newProject = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    newProject->setContext(Qt::WindowShortcut);
    connect(newProject, &QShortcut::activated, this, [this] {
        if (m_inputs.createProject)
            m_inputs.createProject();
    });

    setMinimumWidth(columnWidth);
    rebuild();
}

LibrarySidebar::~LibrarySidebar() = default;

void LibrarySidebar::setSelectedFilter(LibraryFilter filter)
{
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
    m_inputs.projects = projects;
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
    rebuild();
}

void LibrarySidebar::setCallbacks(const Inputs& callbacks)
{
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
    for (LumaroSidebarRow* row : m_rows)
        if (row->title() == title)
            return row;
    return nullptr;
}

void LibrarySidebar::chooseHome()
{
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
    setUpdatesEnabled(false);
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    m_tagRows.clear();
    m_tagRowTags.clear();
    m_homeRow = m_searchRow = m_usageRow = nullptr;
    const LumaroLanguage language = m_inputs.language;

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
    if (m_inputs.openSearch)
        m_searchRow
            = addRow(first, localized(language, "Search"), QStringLiteral("magnifyingglass"), std::nullopt, [this] {
                  if (m_inputs.openSearch)
                      m_inputs.openSearch();
              });
    m_homeRow = addRow(first, localized(language, "Home"), QStringLiteral("house"),
        QString::number(m_inputs.projects.size()), [this] { chooseHome(); });
    addRow(first, localized(language, "New Project"), QStringLiteral("plus"), std::nullopt, [this] {
        if (m_inputs.createProject)
            m_inputs.createProject();
    });

    const QStringList tags = sidebarProjectTags(m_inputs.projects);
    if (!tags.isEmpty()) {
        QVBoxLayout* tagSection = section(localized(language, "Tags"));
        const QHash<QString, int> counts = tagCounts(m_inputs.projects, tags);
        for (const QString& tag : tags) {
            LumaroSidebarRow* row = addRow(tagSection, tag, QStringLiteral("tag"), QString::number(counts.value(tag)),
                [this, tag] { chooseTag(tag); });
            m_tagRows << row;
            m_tagRowTags << tag;
        }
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
    m_sections->addStretch(1);
    refreshSelection();
    setUpdatesEnabled(true);
}

void LibrarySidebar::refreshSelection()
{
    const bool elsewhere = m_inputs.isSearchSelected || m_inputs.isUsageSelected;
    if (m_searchRow)
        m_searchRow->setSelected(m_inputs.isSearchSelected);
    if (m_usageRow)
        m_usageRow->setSelected(m_inputs.isUsageSelected);
    if (m_homeRow)
        m_homeRow->setSelected(
            !elsewhere && m_inputs.selectedFilter == LibraryFilter::all && !m_inputs.selectedTag.has_value());
    for (qsizetype i = 0; i < m_tagRows.size(); ++i)
        m_tagRows[i]->setSelected(!elsewhere && m_inputs.selectedTag && *m_inputs.selectedTag == m_tagRowTags[i]);
}

void LibrarySidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const bool key = window() && window()->isActiveWindow();
    painter.fillRect(rect(), key ? LumaroStyle::sidebar(scheme) : LumaroStyle::contentsPanelBackground(scheme));
}

void LibrarySidebar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace lumaro
