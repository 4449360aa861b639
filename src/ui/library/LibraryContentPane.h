#pragma once

// Built from `Inputs`; bound values are getters plus setters the owner calls; callbacks are
// std::function members (see LibrarySidebar.h for the conventions of the library views).

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/library/LibraryFilter.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumaro {

class ProjectStore;
class ProjectShelfSection;
class LumaroConfirmationDialogModifier;
class LumaroForegroundScrim;

// What the library page shows, derived from the store's projects and the page's inputs.
struct LibraryPageState {
    QList<ClipProject> sortedProjects; // narrowed, newest update first (stable)
    int totalCount = 0;
    QString title;
    QString subtitle;
    bool showsShelf = false;
    // Empty state, when the shelf is not shown.
    QString emptySymbol;
    QString emptyTitle;
    QString emptyMessage;
    bool emptyOffersNewProject = false;

    static LibraryPageState make(const QList<ClipProject>& projects, LibraryFilter filter,
        const std::optional<QString>& tag, const QString& searchText, LumaroLanguage language,
        const QLocale& locale = QLocale());
};

// The library page: header, the shelf of project cards or an empty state, the store's last
// error in the lower-left corner, and the confirmation before a project is deleted.
class LibraryContentPane : public QWidget {
    Q_OBJECT
public:
    // Height of the fade below the chrome; the header rests below it, unfaded.
    static constexpr int topScrimBand = 16;
    struct Inputs {
        ProjectStore* store = nullptr; // required, outlives the pane
        LibraryFilter selectedFilter = LibraryFilter::all;
        std::optional<QString> selectedTag;
        QString searchText;
        bool showsPageHeader = true;
        bool showsTopChromeScrim = true;
        // Height of window chrome laid over the top of the page (0 when the page starts below it):
        // the content starts under it, and the top fade covers it and a thin band below.
        int topContentInset = 0;
        LumaroLanguage language = LumaroLanguage::english;
        std::function<void()> createProject;
        std::function<void(const QUuid&)> openProject;
        std::function<void(const QUuid&)> editProject;
        // The window shows failed saves itself (over every page): the pane's line leaves them out.
        bool leavesSaveFailuresToTheWindow = false;
    };

    explicit LibraryContentPane(Inputs inputs, QWidget* parent = nullptr);
    ~LibraryContentPane() override;

    LibraryFilter selectedFilter() const { return m_inputs.selectedFilter; }
    void setSelectedFilter(LibraryFilter filter);
    std::optional<QString> selectedTag() const { return m_inputs.selectedTag; }
    void setSelectedTag(const std::optional<QString>& tag);
    QString searchText() const { return m_inputs.searchText; }
    void setSearchText(const QString& text);
    void setShowsTopChromeScrim(bool shows);
    void setLanguage(LumaroLanguage language);

    const LibraryPageState& state() const { return m_state; }
    // The project awaiting the delete confirmation.
    std::optional<ClipProject> projectPendingDeletion() const { return m_pendingDeletion; }
    // The Delete entry of a card: asks before anything is deleted.
    void requestDeletion(const ClipProject& project);
    void cancelDeletion();
    void confirmDeletion();
    // Puts the keyboard on a project's card, its ring shown; false when the page shows none.
    bool focusCard(const QUuid& projectID);

    // Parts, for tests.
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* errorLabel() const { return m_error; }
    // Room the window's own overlays (player bar, save failure line) take at the pane's bottom.
    void setBottomInset(int inset);
    int bottomInset() const { return m_bottomInset; }
    QWidget* emptyStateWidget() const { return m_empty; }
    ProjectShelfSection* shelf() const { return m_shelf; }
    QScrollArea* scrollArea() const { return m_scroll; }
    LumaroConfirmationDialogModifier* deleteConfirmation() const { return m_confirmation; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshError();
    void placeOverlays();
    void applyConfirmation();

    Inputs m_inputs;
    LibraryPageState m_state;
    std::optional<ClipProject> m_pendingDeletion;
    bool m_stale = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QWidget* m_emptyButton = nullptr;
    ProjectShelfSection* m_shelf = nullptr;
    QLabel* m_error = nullptr;
    int m_bottomInset = 28;
    LumaroForegroundScrim* m_topScrim = nullptr;
    LumaroConfirmationDialogModifier* m_confirmation = nullptr;
};

} // namespace lumaro
