#pragma once

// Built from `Inputs`; bound values are getters plus setters the owner calls, and the page
// emits `scopeChanged` when its tab strip writes the scope; callbacks are std::function members
// (see LibrarySidebar.h for the conventions of the library views).

#include "support/LumaroLanguage.h"
#include "ui/library/LumaroSearch.h"

#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumaro {

class SearchResultList;
class SearchScopeTabFilter;
class SearchSection;
class LumaroForegroundScrimOverlay;
class LumaroForegroundScrim;

// What the results page shows for its inputs; widget-free.
struct SearchResultsPageState {
    enum class Kind { projects, tags, clips };
    struct Section {
        Kind kind;
        bool titled = true; // false: one kind under a tab, no heading
        QString title;
        int count = 0;
    };

    QString trimmedQuery;
    bool showsTitle = false; // the large "Search" title
    bool showsEmptySearch = false;
    QString emptySearchHint;
    bool showsHeader = false;
    QString headerCountLine; // "%d results for \"%@\""
    int displayedResultCount = 0;
    bool showsTabs = false;
    QList<LumaroSearchScope> visibleTabScopes;
    LumaroSearchScope activeScope = LumaroSearchScope::all;
    bool showsNoResults = false;
    QString noResultsHint;
    QList<Section> sections;
    QList<LumaroTagSearchResult> tagsInEffect;

    static SearchResultsPageState make(const QString& query, const LumaroSearchResults& results,
        LumaroSearchScope scope, bool showsHeaderTitle, bool showsScopeTabs, bool includesTagResults,
        LumaroLanguage language);
    int count(LumaroSearchScope scope) const;

private:
    int m_projects = 0;
    int m_tags = 0;
    int m_clips = 0;
};

// The page of one library search: the invitation to search while the query is blank, else the
// count line, optional scope tabs and the matching projects, tags and clips (or "No Results").
// Rows are painted on demand, so tens of thousands of hits cost only what is on screen.
class SearchResultsPage : public QWidget {
    Q_OBJECT
public:
    // Height of the fade below the chrome; the header rests below it, unfaded.
    static constexpr int topScrimBand = 16;
    struct Inputs {
        QString query;
        LumaroSearchResults results;
        LumaroSearchScope scope = LumaroSearchScope::all;
        bool showsTopChromeScrim = true;
        // Height of window chrome laid over the top of the page (0 when the page starts below it):
        // the content starts under it, and the top fade covers it and a thin band below.
        int topContentInset = 0;
        bool showsHeaderTitle = true;
        bool showsScopeTabs = false;
        bool includesTagResults = true;
        LumaroLanguage language = LumaroLanguage::english;
        std::function<void(const QUuid&)> openProject;
        std::function<void(const QString&)> openTag;
        std::function<void(const QUuid& projectID, const QUuid& clipID)> openClip;
        std::function<void()> onPageInteraction;
    };

    explicit SearchResultsPage(Inputs inputs, QWidget* parent = nullptr);
    ~SearchResultsPage() override;

    QString query() const { return m_inputs.query; }
    void setQuery(const QString& query);
    const LumaroSearchResults& results() const { return m_inputs.results; }
    void setResults(const LumaroSearchResults& results);
    // Both at once: one rebuild per keystroke.
    void setQueryAndResults(const QString& query, const LumaroSearchResults& results);
    LumaroSearchScope scope() const { return m_inputs.scope; }
    void setScope(LumaroSearchScope scope);
    void setShowsTopChromeScrim(bool shows);
    void setLanguage(LumaroLanguage language);
    // How much of the page's bottom the window's floating bar and card cover: the row the keyboard
    // is on scrolls clear of them, and the content ends with room to scroll its last row there.
    void setBottomCover(int cover);
    int bottomCover() const { return m_bottomCover; }
    // Puts the keyboard on a project's result, ring shown: the clip result `clipID` when listed,
    // else the project's row, else its first clip. False when the page lists none of them.
    bool focusResult(const QUuid& projectID, const std::optional<QUuid>& clipID = std::nullopt);

    const SearchResultsPageState& state() const { return m_state; }
    // Parts, for tests.
    QList<SearchSection*> sections() const { return m_sections; }
    SearchScopeTabFilter* tabStrip() const { return m_tabs; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* headerTitleLabel() const { return m_headerTitle; }
    QLabel* countLabel() const { return m_countLine; }

Q_SIGNALS:
    void scopeChanged(lumaro::LumaroSearchScope scope);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The parts of the column rebuild() makes, each as its state asks.
    QWidget* buildEmptySearch(QWidget* column);
    QWidget* buildHeader(QWidget* column);
    QWidget* buildTabs(QWidget* column);
    QWidget* buildNoResults(QWidget* column);
    SearchSection* buildSection(const SearchResultsPageState::Section& section, QWidget* column);
    // Puts a new column in the scroll view in place of the old, keeping the scroll and the keyboard.
    void showColumn(QWidget* column);
    // Scrolls a list's row into the part of the page nothing covers.
    void revealRow(SearchResultList* list, int row);
    int contentBottomPadding() const;
    void writeScope(LumaroSearchScope scope);

    Inputs m_inputs;
    SearchResultsPageState m_state;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_content = nullptr;
    int m_bottomCover = 0;
    QLabel* m_searchTitle = nullptr;
    QWidget* m_emptySearch = nullptr;
    QLabel* m_emptySearchHint = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_countLine = nullptr;
    SearchScopeTabFilter* m_tabs = nullptr;
    QWidget* m_noResults = nullptr;
    QLabel* m_noResultsHint = nullptr;
    QList<SearchSection*> m_sections;
    LumaroForegroundScrim* m_topScrim = nullptr;
    QPair<quint64, QPointF> m_lastPress { 0, QPointF(-1e9, -1e9) };
};

} // namespace lumaro
