/*
 * Builds the search results page in two steps: SearchResultsPageState::make turns the query,
 * results, scope and flags into a plain description of what shows, and rebuild() turns that
 * description into a fresh column of widgets placed in the scroll area. Every rebuild replaces the
 * whole column; showColumn carries the keyboard's list and row and the scroll offset over to the
 * new column and deletes the old one later. setResults skips the rebuild when the rows would look
 * the same, so frequent store changes reset nothing. An event filter on the page's children
 * reports presses and scrolls a newly focused row clear of the floating header and the bottom
 * cover that setBottomCover keeps.
 */
#include "ui/library/SearchResultsPage.h"

#include "support/Text.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/SearchResultRows.h"
#include "ui/library/SecondarySymbolView.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <tuple>

namespace lumaro {

// The tag count is of the tags in effect, so it is 0 whenever tag results are left out; "all" is
// the sum of the three kinds.
int SearchResultsPageState::count(LumaroSearchScope scope) const
{
    switch (scope) {
    case LumaroSearchScope::all:
        return m_projects + m_tags + m_clips;
    case LumaroSearchScope::projects:
        return m_projects;
    case LumaroSearchScope::tags:
        return m_tags;
    case LumaroSearchScope::clips:
        return m_clips;
    }
    // Reached only for a value outside the enum.
    return 0;
}

// Works in stages: counts, then tabs and active scope, then hints. A blank query stops after the
// empty-search flags, a query whose active scope has nothing stops after the no-results flag, and
// only otherwise are sections listed.
SearchResultsPageState SearchResultsPageState::make(const QString& query, const LumaroSearchResults& results,
    LumaroSearchScope scope, bool showsHeaderTitle, bool showsScopeTabs, bool includesTagResults,
    LumaroLanguage language)
{
    SearchResultsPageState state;
    state.trimmedQuery = trimmed(query);
    // Leaving tags out here zeroes their count, so no tags tab and no tags section can appear.
    state.tagsInEffect = includesTagResults ? results.tags : QList<LumaroTagSearchResult> {};
    state.m_projects = int(results.projects.size());
    state.m_tags = int(state.tagsInEffect.size());
    state.m_clips = int(results.clips.size());
    // With tabs the header counts everything, e.g. 3 projects, 0 tags and 5 clips give 8 even
    // while the clips tab is active; without tabs only the chosen scope is counted.
    state.displayedResultCount = showsScopeTabs ? state.count(LumaroSearchScope::all) : state.count(scope);
    // Tabs exist only for kinds with at least one result, always in the order projects, tags,
    // clips; "all" is never a tab.
    for (LumaroSearchScope tab : { LumaroSearchScope::projects, LumaroSearchScope::tags, LumaroSearchScope::clips })
        if (state.count(tab) > 0)
            state.visibleTabScopes << tab;
    // Without tabs the requested scope stands as given. With tabs a scope that is not a visible
    // tab, "all" included, falls to the first tab: scope all with 0 projects, 0 tags and 4 clips
    // gives clips. With no tabs at all the requested scope stays, and its count of 0 leads to no
    // results.
    if (!showsScopeTabs)
        state.activeScope = scope;
    else if (state.visibleTabScopes.contains(scope))
        state.activeScope = scope;
    else
        state.activeScope = state.visibleTabScopes.isEmpty() ? scope : state.visibleTabScopes.first();
    state.emptySearchHint
        = localized(language, includesTagResults ? "Find projects, tags, and clips." : "Find projects and clips.");
    state.noResultsHint = localized(
        language, includesTagResults ? "Try another project, tag, or clip." : "Try another project or clip.");

    // The trimmed query is tested, so a query of only spaces counts as blank.
    const bool blank = state.trimmedQuery.isEmpty();
    state.showsTitle = showsHeaderTitle && blank;
    state.showsEmptySearch = blank;
    if (blank)
        return state;
    // The header and its count line appear only for a non-blank query.
    state.showsHeader = true;
    state.headerCountLine
        = format(language, "%d results for \"%@\"", { qint64(state.displayedResultCount), state.trimmedQuery });
    state.showsTabs = showsScopeTabs;
    // Nothing in the active scope: the no-results block shows and no section is listed.
    if (state.count(state.activeScope) == 0) {
        state.showsNoResults = true;
        return state;
    }
    // Titles and counts are indexed by the kind's integer value, so the Kind order must stay
    // projects, tags, clips.
    auto section = [&](Kind kind, bool titled) {
        static const char* const titles[] = { "Projects", "Tags", "Clips" };
        const int counts[] = { state.m_projects, state.m_tags, state.m_clips };
        state.sections.append({ kind, titled, localized(language, titles[int(kind)]), counts[int(kind)] });
    };
    // For "all" only kinds with results get a section; a single scope gets its one section, which
    // here always has results since the empty case returned above.
    auto sectionsFor = [&](LumaroSearchScope s) {
        switch (s) {
        case LumaroSearchScope::all:
            if (state.m_projects > 0)
                section(Kind::projects, true);
            if (state.m_tags > 0)
                section(Kind::tags, true);
            if (state.m_clips > 0)
                section(Kind::clips, true);
            break;
        case LumaroSearchScope::projects:
            section(Kind::projects, true);
            break;
        case LumaroSearchScope::tags:
            section(Kind::tags, true);
            break;
        case LumaroSearchScope::clips:
            section(Kind::clips, true);
            break;
        }
    };
    // With tabs the active scope is "all" only when there are no tabs, a case that already
    // returned, so tabs always lead to one untitled section here: the tab names it. Without tabs
    // every section is titled.
    if (showsScopeTabs && state.activeScope != LumaroSearchScope::all) {
        const Kind kind = state.activeScope == LumaroSearchScope::projects ? Kind::projects
            : state.activeScope == LumaroSearchScope::tags                 ? Kind::tags
                                                                           : Kind::clips;
        section(kind, false);
    } else {
        sectionsFor(state.activeScope);
    }
    return state;
}

namespace {

// Room kept beyond the row the keyboard is on, for its focus ring.
constexpr int revealRingRoom = 8;

// Plain text, so result texts holding markup characters show as typed; a secondary label takes the
// secondary text colour of the parent's colour scheme.
QLabel* textLabel(const QFont& font, QWidget* parent, bool secondary = false)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, LumaroStyle::secondaryText(LumaroStyle::colorScheme(parent)));
        label->setPalette(palette);
    }
    return label;
}

// One line of title that shrinks down to `minimumScale` of its font to fit its width, and is cut at
// the end only below that.
class ShrinkingTitleLabel : public QLabel {
public:
    // E.g. a 30 px title never goes below floor(30 × 0.82) = 24 px before being cut.
    static constexpr double minimumScale = 0.82;

    ShrinkingTitleLabel(const QString& text, const QFont& font, QWidget* parent)
        : QLabel(parent)
        , m_text(text)
        , m_font(font)
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
        setText(text);
        setToolTip(text);
        // Ignored width lets the layout give it less than its text needs, so a long title shrinks
        // and is cut instead of widening the column.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumHeight(QFontMetrics(font).height());
    }
    QSize sizeHint() const override
    {
        // Measured with the full-size font, not the shrunk one currently set.
        return { QFontMetrics(m_font).horizontalAdvance(m_text), QFontMetrics(m_font).height() };
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // E.g. text 400 wide in 380 gives 0.95 (a 30 px font shows at 28 px); in 300 it gives
        // 0.75, clamped to 0.82, and what still overflows is cut.
        const double natural = QFontMetricsF(m_font).horizontalAdvance(m_text);
        const double scale = natural > width() && natural > 0 ? std::max(minimumScale, width() / natural) : 1.0;
        QFont shown = m_font;
        // Pixel-sized fonts round down and keep at least 1 px; point-sized fonts scale without
        // rounding.
        if (m_font.pixelSize() > 0)
            shown.setPixelSize(std::max(1, int(std::floor(m_font.pixelSize() * scale))));
        else
            shown.setPointSizeF(m_font.pointSizeF() * scale);
        setFont(shown);
        // The cut is measured with the shrunk font, so it happens only where shrinking to the
        // minimum was not enough.
        setText(QFontMetrics(shown).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
    QFont m_font;
};

// A column at most 920 wide, centred in whatever width the scroll view gives it.
class CentredColumn : public QWidget {
public:
    // The inner widget sits in no layout: relayout alone sets its geometry.
    explicit CentredColumn(QWidget* inner)
        : m_inner(inner)
    {
        inner->setParent(this);
    }
    QSize sizeHint() const override
    {
        const int w = std::min(m_inner->sizeHint().width(), 920);
        return { w, innerHeight(w) };
    }
    bool hasHeightForWidth() const override { return true; }
    // Clamped the same way as relayout, so the height asked for matches the width the inner widget
    // will really get.
    int heightForWidth(int width) const override { return innerHeight(std::min(width, 920)); }
    int innerHeight(int w) const
    {
        const int byWidth = m_inner->hasHeightForWidth() ? m_inner->heightForWidth(w) : m_inner->sizeHint().height();
        return std::max(byWidth, m_inner->minimumSizeHint().height());
    }
    void relayout()
    {
        const int w = std::min(width(), 920);
        const int h = innerHeight(w);
        m_inner->setGeometry((width() - w) / 2, 0, w, h);
        // The scroll area resizes this widget to its viewport; the minimum height keeps the column
        // at least as tall as its inner widget so the rest scrolls.
        setMinimumHeight(h);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }
    // A child of a widget without a layout reports size changes as a LayoutRequest, so the inner
    // widget is placed again when its content grows or shrinks.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            relayout();
        return QWidget::event(event);
    }

private:
    QWidget* m_inner;
};

// Whether two copies of a project show the same in every result row: its name, status, tags,
// cover (the caption file's type is its label without media) and clips (counts, texts,
// translations, times). A pass counted or a clip marked changes the project but none of these.
bool showsTheSame(const ClipProject& a, const ClipProject& b)
{
    // The clip counts are checked first, so the per-index comparison below stays in range.
    if (a.id != b.id || a.name != b.name || a.tags != b.tags || a.processStatus != b.processStatus
        || a.mediaFileType != b.mediaFileType || a.captionFileType != b.captionFileType || a.photoPath != b.photoPath
        || a.clips.size() != b.clips.size())
        return false;
    // Only the blocks the copies no longer share can differ: a pass copied one.
    return a.clips.isEmpty() || a.clips.forEachUnshared(b.clips, [&](qsizetype i) {
        // Per clip only what rows show is compared: id, index, text, translation and the two
        // times.
        const ClipEntry& x = a.clips[i];
        const ClipEntry& y = b.clips[i];
        return x.id == y.id && x.index == y.index && x.text == y.text && x.translation == y.translation
            && x.startTime == y.startTime && x.endTime == y.endTime;
    });
}

// Whether `next` shows exactly the rows `shown` shows: then the page keeps its rows (and the
// keyboard, the pointer's row and the scroll with them).
bool showsTheSameRows(const LumaroSearchResults& shown, const LumaroSearchResults& next)
{
    // Tag results are compared in full; projects and clips first by count, so the index loops
    // below stay in range.
    if (shown.query != next.query || shown.tags != next.tags || shown.projects.size() != next.projects.size()
        || shown.clips.size() != next.clips.size())
        return false;
    // Each pair of copies is compared once, however many of its clips matched; a project's clips
    // are listed together, so the last pair compared is the one asked again.
    QSet<QPair<const ClipProject*, const ClipProject*>> same;
    // The last pair that matched, checked before the set since consecutive clip rows usually share
    // a project.
    QPair<const ClipProject*, const ClipProject*> last { nullptr, nullptr };
    const auto sameProject = [&](const SharedClipProject& a, const SharedClipProject& b) {
        // The same shared object, or both null, shows the same.
        if (a == b)
            return true;
        if (!a || !b)
            return false;
        const auto pair = qMakePair(a.get(), b.get());
        if (pair == last)
            return true;
        // A pair enters the set only after it matched; the first mismatch ends the whole
        // comparison.
        if (!same.contains(pair)) {
            if (!showsTheSame(*a, *b))
                return false;
            same.insert(pair);
        }
        last = pair;
        return true;
    };
    for (qsizetype i = 0; i < shown.projects.size(); ++i)
        if (!sameProject(shown.projects[i].project, next.projects[i].project))
            return false;
    // The clip's position must match too, so each row still names the same clip of its project.
    for (qsizetype i = 0; i < shown.clips.size(); ++i)
        if (shown.clips[i].clipPosition != next.clips[i].clipPosition
            || !sameProject(shown.clips[i].project, next.clips[i].project))
            return false;
    return true;
}

} // namespace

SearchResultsPage::SearchResultsPage(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    // It fills its whole rectangle: what lies beneath is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own: focus moves through what it holds
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, and CentredColumn centres its content in it.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    lumaroScrollIndicatorBottomReserve(m_scroll, 56);
    // The floating header covers the top: the scroll bar starts below it, not faded behind its glass.
    lumaroScrollIndicatorTopReserve(m_scroll, m_inputs.topContentInset);
    lumaroScrollEdgeScrims(m_scroll, topScrimBand, 44);
    // Presses on the viewport itself reach the event filter too.
    m_scroll->viewport()->installEventFilter(this);

    // A child of the page, not of the scrolled content, so it stays put while rows scroll; mouse
    // events pass through it to the rows.
    m_topScrim = new LumaroForegroundScrim(ScrimEdge::top, this);
    m_topScrim->setAttribute(Qt::WA_TransparentForMouseEvents);
    rebuild();
}

SearchResultsPage::~SearchResultsPage() = default;

void SearchResultsPage::setQuery(const QString& query)
{
    m_inputs.query = query;
    rebuild();
}

void SearchResultsPage::setResults(const LumaroSearchResults& results)
{
    // The store changes while a project plays (each pass is counted): rows that would look and
    // read the same are kept.
    const bool same = showsTheSameRows(m_inputs.results, results);
    // Stored even when the rows stay, so the next comparison and focusResult read the newest
    // results; kept rows read the copies they were built with.
    m_inputs.results = results;
    if (!same)
        rebuild();
}

void SearchResultsPage::setQueryAndResults(const QString& query, const LumaroSearchResults& results)
{
    // Both inputs change before the single rebuild, with no check for unchanged rows.
    m_inputs.query = query;
    m_inputs.results = results;
    rebuild();
}

void SearchResultsPage::setScope(LumaroSearchScope scope)
{
    m_inputs.scope = scope;
    rebuild();
}

void SearchResultsPage::setShowsTopChromeScrim(bool shows)
{
    // Only the scrim's visibility changes; nothing is rebuilt.
    m_inputs.showsTopChromeScrim = shows;
    m_topScrim->setVisible(shows);
}

void SearchResultsPage::setLanguage(LumaroLanguage language)
{
    m_inputs.language = language;
    rebuild();
}

void SearchResultsPage::writeScope(LumaroSearchScope scope)
{
    // The tab strip calls this from its own click or show handling: rebuild once it has returned.
    QPointer<SearchResultsPage> self(this);
    // The context object drops the call if the page is gone; the guard checks again inside.
    QTimer::singleShot(0, this, [self, scope] {
        if (!self)
            return;
        // The scope is written before the signal, so a listener reading the page sees it; the
        // rebuild comes last.
        self->m_inputs.scope = scope;
        Q_EMIT self->scopeChanged(scope);
        self->rebuild();
    });
}

void SearchResultsPage::rebuild()
{
    // Each rebuild starts from a fresh state and a fresh column; nothing of the old widgets is
    // reused.
    m_state = SearchResultsPageState::make(m_inputs.query, m_inputs.results, m_inputs.scope, m_inputs.showsHeaderTitle,
        m_inputs.showsScopeTabs, m_inputs.includesTagResults, m_inputs.language);

    auto* column = new QWidget;
    auto* content = new QVBoxLayout(column);
    // The bottom margin is later rewritten in place by setBottomCover through m_content.
    content->setContentsMargins(36, m_inputs.topContentInset + 18, 36, contentBottomPadding());
    content->setSpacing(24);
    // Every part pointer is reset first, so a part not built this time is null instead of pointing
    // into the old column.
    m_searchTitle = nullptr;
    m_emptySearch = nullptr;
    m_emptySearchHint = nullptr;
    m_header = nullptr;
    m_headerTitle = nullptr;
    m_countLine = nullptr;
    m_tabs = nullptr;
    m_noResults = nullptr;
    m_noResultsHint = nullptr;
    m_sections.clear();

    if (m_state.showsTitle) {
        m_searchTitle = textLabel(LumaroStyle::font(TextStyle::largeTitle, QFont::Bold), column);
        m_searchTitle->setText(localized(m_inputs.language, "Search"));
        content->addWidget(m_searchTitle);
    }
    if (m_state.showsEmptySearch)
        content->addWidget(buildEmptySearch(column));
    if (m_state.showsHeader)
        content->addWidget(buildHeader(column));
    if (m_state.showsTabs)
        content->addWidget(buildTabs(column));
    if (m_state.showsNoResults)
        content->addWidget(buildNoResults(column));
    // Sections are kept in state order; showColumn and focusResult search them in that order.
    for (const SearchResultsPageState::Section& section : std::as_const(m_state.sections)) {
        SearchSection* block = buildSection(section, column);
        content->addWidget(block);
        m_sections << block;
    }
    // The stretch keeps content at the top when it is shorter than the viewport.
    content->addStretch(1);
    m_content = content;
    showColumn(column);
}

QWidget* SearchResultsPage::buildEmptySearch(QWidget* column)
{
    m_emptySearch = new QWidget(column);
    m_emptySearch->setMinimumHeight(420);
    auto* layout = new QVBoxLayout(m_emptySearch);
    layout->setContentsMargins(0, 28, 0, 0);
    layout->setSpacing(18);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(
        new SecondarySymbolView(QStringLiteral("magnifyingglass"), 58, m_emptySearch), 0, Qt::AlignHCenter);
    auto* title = textLabel(LumaroStyle::font(TextStyle::largeTitle, QFont::Bold), m_emptySearch, true);
    title->setText(localized(m_inputs.language, "Search Your Library"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    m_emptySearchHint = textLabel(LumaroStyle::font(TextStyle::callout), m_emptySearch, true);
    m_emptySearchHint->setText(m_state.emptySearchHint);
    m_emptySearchHint->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_emptySearchHint, 0, Qt::AlignHCenter);
    return m_emptySearch;
}

QWidget* SearchResultsPage::buildHeader(QWidget* column)
{
    m_header = new QWidget(column);
    auto* layout = new QVBoxLayout(m_header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_headerTitle = new ShrinkingTitleLabel(localized(m_inputs.language, "Search Results"),
        LumaroStyle::font(TextStyle::largeTitle, QFont::Bold), m_header);
    layout->addWidget(m_headerTitle);
    m_countLine = textLabel(LumaroStyle::font(TextStyle::callout), m_header, true);
    m_countLine->setWordWrap(true);
    setWrappedText(m_countLine, m_state.headerCountLine);
    layout->addWidget(m_countLine);
    return m_header;
}

QWidget* SearchResultsPage::buildTabs(QWidget* column)
{
    // Clicks on the strip, and its repairs of a selection that is not one of its tabs, come back
    // through writeScope.
    m_tabs = new SearchScopeTabFilter(
        m_inputs.language, [this](LumaroSearchScope scope) { writeScope(scope); }, column);
    QList<int> counts;
    // Counts run parallel to the visible tab scopes, one per tab.
    for (LumaroSearchScope scope : std::as_const(m_state.visibleTabScopes))
        counts << m_state.count(scope);
    // The requested scope goes in as the selection; when it is no tab, e.g. "all" with tabs
    // showing, the strip can write its first tab back so the input matches what is shown.
    m_tabs->setState(m_inputs.scope, m_state.activeScope, m_state.visibleTabScopes, counts);
    return m_tabs;
}

QWidget* SearchResultsPage::buildNoResults(QWidget* column)
{
    m_noResults = new QWidget(column);
    m_noResults->setMinimumHeight(280);
    auto* layout = new QVBoxLayout(m_noResults);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(new SecondarySymbolView(QStringLiteral("magnifyingglass"), 40, m_noResults), 0, Qt::AlignHCenter);
    auto* title = textLabel(LumaroStyle::font(TextStyle::title2, QFont::Bold), m_noResults);
    title->setText(localized(m_inputs.language, "No Results"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    m_noResultsHint = textLabel(LumaroStyle::font(TextStyle::callout), m_noResults, true);
    m_noResultsHint->setText(m_state.noResultsHint);
    layout->addWidget(m_noResultsHint, 0, Qt::AlignHCenter);
    return m_noResults;
}

SearchSection* SearchResultsPage::buildSection(const SearchResultsPageState::Section& section, QWidget* column)
{
    SearchResultList::Kind kind = SearchResultList::Kind::projects;
    std::function<void(int)> activate;
    // Rows call back with the values of their own result, never through the page's later state.
    const LumaroSearchResults results = m_inputs.results;
    const QList<LumaroTagSearchResult> tags = m_state.tagsInEffect;
    switch (section.kind) {
    case SearchResultsPageState::Kind::projects:
        kind = SearchResultList::Kind::projects;
        // The row indexes the same results the list was built from; the callback is copied at
        // build time, and a null one makes a click do nothing.
        activate = [open = m_inputs.openProject, results](int row) {
            if (open)
                open(results.projects[row].project->id);
        };
        break;
    case SearchResultsPageState::Kind::tags:
        kind = SearchResultList::Kind::tags;
        activate = [open = m_inputs.openTag, tags](int row) {
            if (open)
                open(tags[row].name);
        };
        break;
    case SearchResultsPageState::Kind::clips:
        kind = SearchResultList::Kind::clips;
        activate = [open = m_inputs.openClip, results](int row) {
            if (open)
                open(results.clips[row].project->id, results.clips[row].clip().id);
        };
        break;
    }
    auto* list = new SearchResultList(kind, m_inputs.results, m_state.tagsInEffect, m_inputs.language, activate);
    // Revealing goes through the page so the floating header and bottom cover are kept clear, not
    // just the viewport's edges.
    list->setRevealRow([this, list](int row) { revealRow(list, row); });
    // Lets the page see presses on the list and its gaining focus.
    list->installEventFilter(this);
    return new SearchSection(section.title, section.count, section.titled, list, column);
}

void SearchResultsPage::showColumn(QWidget* column)
{
    // The keyboard stays on its row. Without this, taking the old rows away would hand it to the
    // window's next stop (the return card, the player bar).
    struct KeptFocus {
        SearchResultList::Kind kind;
        int row;
        bool ring;
    };
    std::optional<KeptFocus> keptFocus;
    auto* focusedList = qobject_cast<SearchResultList*>(QApplication::focusWidget());
    // Only a list inside the current column counts; focus elsewhere in the window is left alone.
    if (focusedList && m_column && m_column->isAncestorOf(focusedList)) {
        keptFocus = KeptFocus { focusedList->kind(), focusedList->currentRow(), focusedList->showsFocusRing() };
        focusedList->clearFocus();
    }

    // Read before the swap and set again after it, so a rebuild does not jump back to the top.
    const int previousScroll = m_scroll->verticalScrollBar()->value();
    QWidget* old = m_scroll->takeWidget();
    auto* centred = new CentredColumn(column);
    m_column = centred;
    m_scroll->setWidget(centred);
    // The page paints its own background; a filled column would repaint all of its height.
    centred->setAutoFillBackground(false);
    // Installed on every widget of the new column, so a press anywhere in the content counts as an
    // interaction.
    for (QWidget* child : centred->findChildren<QWidget*>())
        child->installEventFilter(this);
    m_scroll->verticalScrollBar()->setValue(previousScroll);
    if (keptFocus) {
        // The first section's list is taken unless a list of the same kind appears: focus on clips
        // with projects and clips shown goes to clips; with only projects shown, to projects.
        SearchResultList* target = nullptr;
        for (SearchSection* section : std::as_const(m_sections)) {
            if (!target || section->list()->kind() == keptFocus->kind)
                target = section->list();
            if (section->list()->kind() == keptFocus->kind)
                break;
        }
        if (target) {
            // The row is carried over only within the same kind, since its index would name
            // another result in another list.
            if (target->kind() == keptFocus->kind)
                target->setCurrentRow(keptFocus->row);
            // The focus reason follows whether the ring was showing, so a list focused by the
            // mouse comes back without a ring.
            target->setFocus(keptFocus->ring ? Qt::OtherFocusReason : Qt::MouseFocusReason);
        }
    }
    // Deleted later, so a handler still running inside the old column returns into live widgets.
    if (old)
        old->deleteLater();
    // Raised again above the new column, which was added after it.
    m_topScrim->setVisible(m_inputs.showsTopChromeScrim);
    m_topScrim->raise();
}

// E.g. no cover gives 88; a cover of 120 gives 128.
int SearchResultsPage::contentBottomPadding() const
{
    // Room below the last row to scroll it clear of what covers the page's bottom, with its ring.
    return std::max(88, m_bottomCover + revealRingRoom);
}

void SearchResultsPage::setBottomCover(int cover)
{
    // Negative covers count as 0; an unchanged cover returns before touching margins or scrolling.
    cover = std::max(0, cover);
    if (cover == m_bottomCover)
        return;
    m_bottomCover = cover;
    if (m_content) {
        QMargins margins = m_content->contentsMargins();
        margins.setBottom(contentBottomPadding());
        m_content->setContentsMargins(margins);
    }
    // The row the keyboard is on may be under the bar that just came.
    if (auto* list = qobject_cast<SearchResultList*>(QApplication::focusWidget());
        list && m_column && m_column->isAncestorOf(list) && list->currentRow() >= 0) {
        QPointer<SearchResultList> guard(list);
        // Deferred to the event loop; the guard skips it when the list is gone or no longer
        // focused.
        QTimer::singleShot(0, this, [this, guard] {
            if (guard && guard->hasFocus())
                revealRow(guard, guard->currentRow());
        });
    }
}

// E.g. a viewport 600 high with a cover of 80 gives a clear bottom of 520; a row spanning 500 to
// 571 needs 572 + 8 − 520 = 60 more, so the view scrolls down by 60. A row starting at 90 under an
// inset of 100 gives 90 − 8 − 100 = −18, scrolling up by 18.
void SearchResultsPage::revealRow(SearchResultList* list, int row)
{
    const QRect r = list->rowRect(row);
    // An empty rectangle, or a list no longer in the current column, scrolls nothing.
    if (r.isEmpty() || !m_column || !m_column->isAncestorOf(list))
        return;
    QWidget* viewport = m_scroll->viewport();
    // The row's place in viewport coordinates, which the scroll offset already includes.
    const QRect shown(list->mapTo(viewport, r.topLeft()), r.size());
    const int clearTop = m_inputs.topContentInset;
    const int clearBottom = viewport->height() - m_bottomCover;
    int by = 0;
    if (shown.bottom() + 1 + revealRingRoom > clearBottom)
        by = shown.bottom() + 1 + revealRingRoom - clearBottom;
    // A row taller than the clear part shows its top.
    if (shown.top() - revealRingRoom - by < clearTop)
        by = shown.top() - revealRingRoom - clearTop;
    if (by != 0) {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        bar->setValue(bar->value() + by);
    }
}

// Searches in order: the exact clip, then the project's own row, then any clip of that project.
// Returns false and focuses nothing when none is found.
bool SearchResultsPage::focusResult(const QUuid& projectID, const std::optional<QUuid>& clipID)
{
    const auto rowIn = [&](SearchResultList::Kind kind, const auto& matches) -> std::pair<SearchResultList*, int> {
        for (SearchSection* section : std::as_const(m_sections)) {
            SearchResultList* list = section->list();
            if (list->kind() != kind)
                continue;
            // Rows are bounded by both the results and the list's own row count.
            const qsizetype rows = kind == SearchResultList::Kind::clips ? m_inputs.results.clips.size()
                                                                         : m_inputs.results.projects.size();
            for (int row = 0; row < std::min<qsizetype>(rows, list->rowCount()); ++row)
                if (matches(row))
                    return { list, row };
        }
        return { nullptr, -1 };
    };
    const auto clipRow = [&](bool sameClip) {
        return rowIn(SearchResultList::Kind::clips, [&](int row) {
            const LumaroClipSearchResult& result = m_inputs.results.clips[row];
            return result.project && result.project->id == projectID
                && (!sameClip || (clipID && result.clip().id == *clipID));
        });
    };
    // Without a clip id the exact-clip stage is skipped.
    auto [list, row] = clipID ? clipRow(true) : std::pair<SearchResultList*, int> { nullptr, -1 };
    if (!list)
        std::tie(list, row) = rowIn(SearchResultList::Kind::projects, [&](int row) {
            const auto& project = m_inputs.results.projects[row].project;
            return project && project->id == projectID;
        });
    if (!list)
        std::tie(list, row) = clipRow(false);
    if (!list)
        return false;
    list->setCurrentRow(row);
    list->setFocus(Qt::OtherFocusReason);
    return true;
}

bool SearchResultsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Any press inside the page counts as an interaction, alongside the rows' own clicks.
    if (event->type() == QEvent::MouseButtonPress && m_inputs.onPageInteraction) {
        // A press that bubbles up through several watched widgets counts once.
        const auto* press = static_cast<QMouseEvent*>(event);
        // The same press reaches the viewport, the column and the list with one timestamp and
        // position, so this key tells repeats apart.
        const auto key = qMakePair(press->timestamp(), press->globalPosition());
        if (key != m_lastPress) {
            m_lastPress = key;
            m_inputs.onPageInteraction();
        }
    }
    if (event->type() == QEvent::FocusIn) {
        // A list that gains focus, whether by Tab, click or focusResult.
        if (auto* list = qobject_cast<SearchResultList*>(watched)) {
            // After the scroll area's own scrolling for the new focus, which knows nothing of what
            // floats over the page.
            QTimer::singleShot(0, this, [this, list = QPointer<SearchResultList>(list)] {
                if (list && list->hasFocus() && list->currentRow() >= 0)
                    revealRow(list, list->currentRow());
            });
        }
    }
    // Events are only watched, never consumed.
    return QWidget::eventFilter(watched, event);
}

void SearchResultsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Full width, covering the top inset plus the scrim band, and raised above the scroll area.
    m_topScrim->setGeometry(0, 0, width(), m_inputs.topContentInset + topScrimBand);
    m_topScrim->raise();
}

void SearchResultsPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole rectangle is filled each time, as the opaque-paint attribute set in the
    // constructor requires.
    painter.fillRect(rect(), LumaroStyle::libraryContentBackground(LumaroStyle::colorScheme(this)));
}

} // namespace lumaro
