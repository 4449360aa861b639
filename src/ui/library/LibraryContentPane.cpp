/*
 * Builds the library's main page from the project store: LibraryPageState::make filters, sorts and
 * titles the projects, and the pane shows either the shelf of project cards or an empty-state
 * block, with a floating error line and a top scrim laid over the scroll area. Store signals drive
 * refresh() and refreshError(); while the pane is hidden, project changes only set m_stale, and
 * showEvent or focusCard catch up. The filter, tag, search and language setters rebuild only when
 * the value actually changes. Deleting a card goes requestDeletion, then the confirmation built by
 * applyConfirmation, then confirmDeletion or cancelDeletion, and refresh() drops a pending
 * deletion whose project has vanished.
 */
#include "ui/library/LibraryContentPane.h"

#include "store/ProjectStore.h"
#include "support/LocaleText.h"
#include "support/Text.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ConfirmationDialog.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/LibraryText.h"
#include "ui/library/LumaroSearch.h"
#include "ui/library/ProjectShelf.h"
#include "ui/library/SecondarySymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lumaro {

namespace {

// An empty query matches every project. Otherwise the query and each searchable field go through
// the same foldedForSearch with the same locale, and a substring hit in any single field is
// enough.
bool matchesSearch(const ClipProject& project, const QString& query, LumaroLanguage language, const QLocale& locale)
{
    if (query.isEmpty())
        return true;
    const QString folded = foldedForSearch(query, locale);
    const QStringList fields = searchableProjectFields(project, language);
    return std::any_of(fields.begin(), fields.end(),
        [&](const QString& field) { return foldedForSearch(field, locale).contains(folded); });
}

} // namespace

// Each project must pass the section filter, then the tag (any stored tag equal after trimming,
// compared case-insensitively for the locale), then the search. totalCount counts every project in
// the store, not only those that pass.
LibraryPageState LibraryPageState::make(const QList<ClipProject>& projects, LibraryFilter filter,
    const std::optional<QString>& tag, const QString& searchText, LumaroLanguage language, const QLocale& locale)
{
    LibraryPageState state;
    state.totalCount = int(projects.size());
    // The query is trimmed for matching and for choosing the title, but the subtitle quotes the
    // untrimmed searchText.
    const QString query = trimmed(searchText);
    // Stored tags are compared without their surrounding blanks, as the sidebar counts them.
    const QString trimmedTag = tag ? trimmed(*tag) : QString();
    for (const ClipProject& project : projects) {
        if (!includes(filter, project))
            continue;
        if (tag && std::none_of(project.tags.begin(), project.tags.end(), [&](const QString& t) {
                return localizedCaseInsensitiveEquals(trimmed(t), trimmedTag, locale);
            }))
            continue;
        if (!matchesSearch(project, query, language, locale))
            continue;
        state.sortedProjects << project;
    }
    // Newest updatedAt first; stable_sort keeps the store's order among projects with equal
    // timestamps.
    std::stable_sort(state.sortedProjects.begin(), state.sortedProjects.end(),
        [](const ClipProject& a, const ClipProject& b) { return a.updatedAt > b.updatedAt; });

    const int shown = int(state.sortedProjects.size());
    // Search takes precedence over the tag, and the tag over the section. With query "cat" and a
    // tag selected, the title is "Search Results" and the subtitle reads like "3 of 10 projects
    // match "cat".".
    if (!query.isEmpty()) {
        state.title = localized(language, "Search Results");
        state.subtitle = format(
            language, "%d of %d projects match \"%@\".", { qint64(shown), qint64(state.totalCount), searchText });
    } else if (tag) {
        state.title = *tag;
        state.subtitle = format(language, "%d projects tagged \"%@\".", { qint64(shown), *tag });
    } else {
        state.title = pageTitle(filter, language);
        state.subtitle = pageSubtitle(filter, shown, state.totalCount, language);
    }

    // The shelf shows only when at least one project survives. With an empty store the empty state
    // invites a first project; otherwise its message follows the same search, tag, section
    // precedence as the title.
    state.showsShelf = state.totalCount > 0 && shown > 0;
    if (state.totalCount == 0) {
        state.emptySymbol = QStringLiteral("books.vertical");
        state.emptyTitle = localized(language, "Create your first project");
        state.emptyMessage = localized(language, "Import media and captions, then study short repeatable clips.");
        state.emptyOffersNewProject = true;
    } else {
        state.emptySymbol = QStringLiteral("line.3.horizontal.decrease.circle");
        state.emptyTitle = localized(language, "No projects match this section");
        if (!query.isEmpty())
            state.emptyMessage = localized(language, "Clear the search field or try another project name.");
        else if (tag)
            state.emptyMessage = localized(language, "Choose another tag or section in the sidebar.");
        else
            state.emptyMessage = localized(language, "Choose another section in the sidebar to see more projects.");
    }
    return state;
}

namespace {

// The store's last error: red footnote text on the material, in a rounded rectangle of its own, at
// most two lines; a longer message ends in "…" on the second line.
class ErrorLine : public SchemeColouredLabel {
public:
    static constexpr int maxLines = 2;

    explicit ErrorLine(QWidget* parent)
        : SchemeColouredLabel(&LumaroStyle::danger, parent)
    {
    }

    void setFullText(const QString& text) { m_full = text; }
    QString fullText() const { return m_full; }

    // Wraps the message for at most `maxWidth` (padding included) and takes the size it needs.
    void fitWithin(int maxWidth)
    {
        const int padding = contentsMargins().left() + contentsMargins().right();
        // std::max(1, …) keeps the wrap width positive when maxWidth is smaller than the padding.
        // With the 18 + 18 margins set by the pane and maxWidth 560, the text wraps at 524.
        const QString lines = wrapped(std::max(1, maxWidth - padding));
        setText(lines);
        int widest = 0;
        const QFontMetricsF metrics(font());
        for (const QString& line : lines.split(u'\n'))
            widest = std::max(widest, qCeil(metrics.horizontalAdvance(line)));
        // The width is the widest wrapped line plus the padding and 2 pixels, capped at maxWidth,
        // so a short message gets a small box; the height comes from sizeHint for the new text.
        resize(std::min(maxWidth, widest + padding + 2), sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(shape, LumaroStyle::regularMaterial(LumaroStyle::colorScheme(this)));
        }
        QLabel::paintEvent(event);
    }

private:
    // wrappedLines limits the result to maxLines lines.
    QString wrapped(int textWidth) const { return wrappedLines(m_full, font(), textWidth, maxLines).join(u'\n'); }

    QString m_full;
};

} // namespace

LibraryContentPane::LibraryContentPane(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.store);
    // It fills its whole rectangle: what lies beneath is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own: focus moves through what it holds
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    // A card that takes the focus comes out from under the toolbar and the player bar.
    lumaroKeepFocusInTheClear(m_scroll,
        [this] { return QMargins(0, m_inputs.topContentInset, 0, std::max(0, m_bottomInset - 8)); });
    // Scrolling moves cards under a cursor that stays still, so each card re-checks its hover
    // state.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_shelf)
            for (ProjectCard* card : m_shelf->cards())
                card->refreshHover();
    });

    m_page = new QWidget;
    m_page->setAutoFillBackground(false);
    m_pageLayout = new QVBoxLayout(m_page);
    // Spacing and top margin are slightly tighter when the page header is hidden.
    m_pageLayout->setSpacing(m_inputs.showsPageHeader ? 24 : 20);
    m_pageLayout->setContentsMargins(36, m_inputs.topContentInset + (m_inputs.showsPageHeader ? 24 : 22), 36, 88);

    m_header = new QWidget(m_page);
    auto* headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(0, 0, 24, 0);
    headerLayout->setSpacing(8);
    // A tag page's title is the learner's tag: one line, cut at the end.
    m_title = plainLabel(QString(), LumaroStyle::font(TextStyle::largeTitle, QFont::Bold), m_header,
        { .elide = Qt::ElideRight, .fullTextAsToolTip = true });
    m_subtitle = plainLabel(QString(),
        LumaroStyle::font(m_inputs.showsPageHeader ? TextStyle::callout : TextStyle::subheadline), m_header,
        { .colour = &LumaroStyle::secondaryText, .wraps = true });
    m_title->setVisible(m_inputs.showsPageHeader);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_subtitle);
    m_pageLayout->addWidget(m_header);

    m_empty = new QWidget(m_page);
    m_empty->setMinimumHeight(360);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, m_inputs.showsPageHeader ? 52 : 28, 0, 0);
    emptyLayout->setSpacing(14);
    emptyLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* symbol = new SecondarySymbolView(QString(), 42, m_empty);
    emptyLayout->addWidget(symbol, 0, Qt::AlignHCenter);
    m_emptyTitle = plainLabel(QString(), LumaroStyle::font(TextStyle::title2, QFont::DemiBold), m_empty);
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    emptyLayout->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptyMessage = plainLabel(QString(), LumaroStyle::font(TextStyle::callout), m_empty,
        { .colour = &LumaroStyle::secondaryText, .wraps = true });
    m_emptyMessage->setAlignment(Qt::AlignHCenter);
    m_emptyMessage->setMaximumWidth(380);
    // Centred by stretches, not by an alignment flag: an aligned item gets the height of one width
    // and is then drawn narrower, so wrapped lines (Japanese, Chinese) fell outside it.
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    messageRow->addWidget(m_emptyMessage);
    messageRow->addStretch(1);
    emptyLayout->addLayout(messageRow);
    auto* button
        = new LumaroButton(localized(m_inputs.language, "New Project"), LumaroButtonVariant::primary, 104, m_empty);
    button->setSystemImage(QStringLiteral("plus"));
    // The empty state's button does nothing when no createProject callback was given.
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.createProject)
            m_inputs.createProject();
    });
    auto* buttonBox = new QWidget(m_empty);
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->setContentsMargins(0, 4, 0, 0);
    buttonLayout->addWidget(button);
    emptyLayout->addWidget(buttonBox, 0, Qt::AlignHCenter);
    // m_emptyButton is the box around the button; setLanguage reaches the button itself through
    // findChild.
    m_emptyButton = buttonBox;
    m_emptySymbol = symbol;
    m_pageLayout->addWidget(m_empty);

    ProjectShelfSection::Inputs shelfInputs;
    shelfInputs.language = m_inputs.language;
    shelfInputs.openProject = [this](const QUuid& id) {
        if (m_inputs.openProject)
            m_inputs.openProject(id);
    };
    shelfInputs.editProject = [this](const QUuid& id) {
        if (m_inputs.editProject)
            m_inputs.editProject(id);
    };
    // Deletion from a card never goes straight to the store; requestDeletion asks for confirmation
    // first.
    shelfInputs.deleteProject = [this](const ClipProject& project) { requestDeletion(project); };
    m_shelf = new ProjectShelfSection(shelfInputs, m_page);
    m_pageLayout->addWidget(m_shelf);
    m_pageLayout->addStretch(1);
    m_scroll->setWidget(m_page);
    m_page->setAutoFillBackground(false); // the pane paints the background once

    // The error line is a child of the pane, not of the scrolled page, so it stays put while the
    // cards scroll; placeOverlays sizes and positions it.
    m_error = new ErrorLine(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(LumaroStyle::font(TextStyle::footnote, QFont::Medium));
    {
        QPalette palette = m_error->palette();
        palette.setColor(QPalette::WindowText, LumaroStyle::danger(LumaroStyle::colorScheme(this)));
        m_error->setPalette(palette);
    }
    m_error->setWordWrap(false); // ErrorLine wraps the message itself
    m_error->setContentsMargins(18, 10, 18, 10);
    m_error->setMaximumWidth(560);
    m_error->hide();

    m_topScrim = new LumaroForegroundScrim(ScrimEdge::top, this);
    m_topScrim->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The scrim and scroll-indicator helpers are given fixed bands of 88 and 56 at the bottom.
    lumaroForegroundScrim(m_scroll, 0, 88);
    lumaroScrollIndicatorBottomReserve(m_scroll, 56);
    // The floating header covers the top: the scroll bar starts below it, not faded behind its glass.
    lumaroScrollIndicatorTopReserve(m_scroll, m_inputs.topContentInset);

    // A hidden page (the study screen is shown) catches up when it is shown again: the store
    // changes on every pass of a clip, and rebuilding every card each time would be wasted.
    connect(m_inputs.store, &ProjectStore::projectsChanged, this, [this] {
        if (isVisible())
            refresh();
        else
            m_stale = true;
    });
    connect(m_inputs.store, &ProjectStore::lastErrorChanged, this, [this] { refreshError(); });
    // The first refresh fills the page and the error line before the pane is ever shown.
    refresh();
    refreshError();
}

LibraryContentPane::~LibraryContentPane() = default;

void LibraryContentPane::setSelectedFilter(LibraryFilter filter)
{
    // An unchanged value returns early, since every refresh rebuilds the shelf's cards.
    if (m_inputs.selectedFilter == filter)
        return;
    m_inputs.selectedFilter = filter;
    refresh();
}

void LibraryContentPane::setSelectedTag(const std::optional<QString>& tag)
{
    if (m_inputs.selectedTag == tag)
        return;
    m_inputs.selectedTag = tag;
    refresh();
}

void LibraryContentPane::setSearchText(const QString& text)
{
    if (m_inputs.searchText == text)
        return;
    m_inputs.searchText = text;
    refresh();
}

void LibraryContentPane::setShowsTopChromeScrim(bool shows)
{
    m_inputs.showsTopChromeScrim = shows;
    placeOverlays();
}

void LibraryContentPane::setLanguage(LumaroLanguage language)
{
    if (m_inputs.language == language)
        return;
    m_inputs.language = language;
    // Besides the page, the error text and the confirmation are rebuilt so their wording follows
    // the new language.
    if (auto* button = m_emptyButton->findChild<LumaroButton*>())
        button->setTitle(localized(language, "New Project"));
    refresh();
    refreshError();
    applyConfirmation();
}

void LibraryContentPane::refresh()
{
    // Cleared first, so a refresh from any caller also counts as the catch-up for a hidden page.
    m_stale = false;
    const QList<ClipProject>& projects = m_inputs.store->projects();
    m_state = LibraryPageState::make(
        projects, m_inputs.selectedFilter, m_inputs.selectedTag, m_inputs.searchText, m_inputs.language);
    static_cast<LumaroLabel*>(m_title)->setFullText(m_state.title);
    static_cast<LumaroLabel*>(m_subtitle)->setFullText(m_state.subtitle);

    m_empty->setVisible(!m_state.showsShelf);
    m_shelf->setVisible(m_state.showsShelf);
    if (m_state.showsShelf) {
        m_shelf->setProjects(m_state.sortedProjects, m_inputs.language);
    } else {
        // The shelf is emptied while hidden, so no stale cards remain for focusCard to find.
        m_shelf->setProjects({}, m_inputs.language);
        static_cast<SecondarySymbolView*>(m_emptySymbol)->setSymbol(m_state.emptySymbol);
        m_emptyTitle->setText(m_state.emptyTitle);
        static_cast<LumaroLabel*>(m_emptyMessage)->setFullText(m_state.emptyMessage);
        m_emptyButton->setVisible(m_state.emptyOffersNewProject);
    }
    // A pending deletion whose project is gone has nothing left to ask about.
    if (m_pendingDeletion && !m_inputs.store->project(m_pendingDeletion->id))
        cancelDeletion();
}

void LibraryContentPane::setBottomInset(int inset)
{
    if (m_bottomInset == inset)
        return;
    m_bottomInset = inset;
    // Room below the last cards to scroll them clear of what covers the bottom, ring included.
    QMargins margins = m_pageLayout->contentsMargins();
    // The bottom margin never drops below the default 88: an inset of 120 gives 120, an inset of
    // 40 keeps 88.
    margins.setBottom(std::max(88, m_bottomInset));
    m_pageLayout->setContentsMargins(margins);
    placeOverlays();
}

void LibraryContentPane::refreshError()
{
    const auto& error = m_inputs.store->lastError();
    // A failed save is the window's to show, on every page alike.
    if (error && !(m_inputs.leavesSaveFailuresToTheWindow && m_inputs.store->lastErrorIsSaveFailure())) {
        const auto& failure = m_inputs.store->lastFileFailure();
        const auto& lost = m_inputs.store->lostChanges();
        // A file failure wins over lost changes, and both win over the plain error message.
        QString text = localized(m_inputs.language, *error);
        if (failure)
            text = localizedStoreFileFailure(m_inputs.language, *failure);
        else if (lost)
            text = localizedLostChanges(m_inputs.language, *lost);
        static_cast<ErrorLine*>(m_error)->setFullText(text);
        m_error->show();
        m_error->raise();
    } else {
        m_error->hide();
    }
    placeOverlays();
}

void LibraryContentPane::placeOverlays()
{
    // isHidden, not isVisible: the pane is laid out before it is first shown.
    if (!m_error->isHidden()) {
        auto* line = static_cast<ErrorLine*>(m_error);
        // The line is at most 560 wide and leaves 56 of the pane's width free, with 120 as the
        // floor. A pane 800 wide gives min(560, 744) = 560; one 150 wide gives max(120, 94) = 120.
        line->fitWithin(std::min(m_error->maximumWidth(), std::max(120, width() - 56)));
        // The line sits 28 from the left, with its bottom edge resting on the bottom inset.
        line->move(28, height() - m_bottomInset - line->height());
    }
    m_topScrim->setVisible(m_inputs.showsTopChromeScrim);
    // The scrim spans the full width and covers the top content inset plus topScrimBand, even when
    // hidden, so it is already placed when it is switched on.
    m_topScrim->setGeometry(0, 0, width(), m_inputs.topContentInset + topScrimBand);
    // Raising the error line after the scrim keeps the message above the scrim.
    m_topScrim->raise();
    m_error->raise();
}

void LibraryContentPane::showEvent(QShowEvent* event)
{
    // A page that missed store changes while hidden rebuilds before it appears.
    if (m_stale)
        refresh();
    QWidget::showEvent(event);
    placeOverlays();
}

void LibraryContentPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void LibraryContentPane::paintEvent(QPaintEvent* event)
{
    // Only the background is drawn here; the children paint themselves on top of it.
    QPainter painter(this);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    painter.fillRect(rect(), LumaroStyle::libraryContentBackground(scheme));
    Q_UNUSED(event);
}

void LibraryContentPane::requestDeletion(const ClipProject& project)
{
    m_pendingDeletion = project;
    applyConfirmation();
}

void LibraryContentPane::cancelDeletion()
{
    m_pendingDeletion.reset();
    applyConfirmation();
}

void LibraryContentPane::confirmDeletion()
{
    // The pending project is copied and cleared before the store call, so a refresh the deletion
    // triggers finds nothing pending and does not cancel again.
    const auto pending = m_pendingDeletion;
    m_pendingDeletion.reset();
    if (pending)
        m_inputs.store->deleteProject(pending->id);
    applyConfirmation();
}

bool LibraryContentPane::focusCard(const QUuid& projectID)
{
    // Catching up first makes sure the card of a recently added project exists.
    if (m_stale)
        refresh();
    for (ProjectCard* card : m_shelf->cards()) {
        // Only a card visible within the pane can take the focus; otherwise the call returns false
        // and the focus stays where it was.
        if (card->project().id == projectID && card->isVisibleTo(this)) {
            // The scroll area brings it out from under the toolbar and the player bar.
            card->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

void LibraryContentPane::applyConfirmation()
{
    const LumaroLanguage language = m_inputs.language;
    // Called on every request, cancel, confirm and language change. It passes whether a deletion
    // is pending as its second argument and keeps the result in m_confirmation; Cancel leads to
    // cancelDeletion and Delete to confirmDeletion.
    m_confirmation = lumaroConfirmationDialog(
        this, m_pendingDeletion.has_value(), localized(language, "Delete this project?"),
        localized(language,
            "This will remove the project and all copied media, captions, notes, and progress from Lumaro storage."),
        localized(language, "Cancel"), localized(language, "Delete"), [this] { cancelDeletion(); },
        [this] { confirmDeletion(); });
}

} // namespace lumaro
