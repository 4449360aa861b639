#pragma once

// Conventions of the library views: each is built from an `Inputs` struct. A value the owner
// binds (filter, tag, query, scope) is a getter plus a setter the owner calls to push its own
// value; when the view itself writes the value (a click) it emits the matching `…Changed`
// signal, every time, even when the value stays the same. Callbacks are std::function members
// of `Inputs`; an empty one means "not offered".

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/library/LibraryFilter.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace lumaro {

class ButtonAnimator;
class LumaroSidebarRow;

// Every distinct stored tag (case and blanks count) in file-list order.
QStringList sidebarProjectTags(const QList<ClipProject>& projects, const QLocale& locale = QLocale());
// Projects with at least one tag equal to `tag` ignoring case and surrounding blanks (the tag page
// lists exactly these); each project counts once.
int sidebarTagCount(const QList<ClipProject>& projects, const QString& tag, const QLocale& locale = QLocale());

// The tag rows of the sidebar, drawn as sidebar rows but painted on demand, so a library with
// hundreds of tags builds at once. A click (or Return on the focused row) chooses the tag.
class SidebarTagList : public QWidget {
    Q_OBJECT
public:
    explicit SidebarTagList(std::function<void(const QString&)> choose, QWidget* parent = nullptr);
    void setTags(const QStringList& tags, const QList<int>& counts);
    void setSelectedTag(const std::optional<QString>& tag);
    QStringList tags() const { return m_tags; }
    int count(const QString& tag) const;
    bool isSelected(const QString& tag) const { return m_selected && *m_selected == tag; }
    QRect rowRect(int row) const;
    int rowAt(const QPoint& pos) const;
    int hoveredRow() const { return m_hovered; }
    int pressedRow() const { return m_pressed; }
    // Opacity a row is drawn at now: a pressed row eases towards 0.72, and back once released.
    double rowOpacity(int row) const;
    // The row the keyboard is on, and choosing a row as a click does (for a screen reader).
    int focusedRow() const { return m_focused; }
    void chooseRow(int row) { activate(row); }
    // The row of the chosen tag (none: an empty rectangle).
    QRect selectedRowRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The keyboard moved to another row.
    void focusedRowChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void activate(int row);

    std::function<void(const QString&)> m_choose;
    QStringList m_tags;
    QList<int> m_counts;
    std::optional<QString> m_selected;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_pressAnimatedRow = -1; // the row the press animation applies to (also while it eases back)
    ButtonAnimator* m_pressAnimator;
    int m_focused = 0;
    bool m_showsFocusRing = false;
};

// The library's sidebar column: Search, Home (with the project count) and New Project; the tags
// with their counts; Usage and Settings.
class LibrarySidebar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        LibraryFilter selectedFilter = LibraryFilter::all;
        std::optional<QString> selectedTag;
        QList<ClipProject> projects;
        bool isSearchSelected = false;
        bool isUsageSelected = false;
        LumaroLanguage language = LumaroLanguage::english;
        std::function<void()> createProject;
        std::function<void()> openSettings;
        std::function<void()> openLibrary;
        std::function<void()> openSearch; // empty: no Search row
        std::function<void()> openUsage; // empty: no Usage row
    };

    explicit LibrarySidebar(Inputs inputs, QWidget* parent = nullptr);
    ~LibrarySidebar() override;

    LibraryFilter selectedFilter() const { return m_inputs.selectedFilter; }
    void setSelectedFilter(LibraryFilter filter);
    std::optional<QString> selectedTag() const { return m_inputs.selectedTag; }
    void setSelectedTag(const std::optional<QString>& tag);
    void setProjects(const QList<ClipProject>& projects);
    void setSearchSelected(bool selected);
    void setUsageSelected(bool selected);
    void setLanguage(LumaroLanguage language);
    void setCallbacks(const Inputs& callbacks); // takes only the std::function members

    static constexpr int columnWidth = 240;

    // How high what floats over the sidebar's bottom reaches into it (the player bar or the card
    // above it, at narrow widths): the rows keep that much room under them, so the last ones can
    // scroll clear of it.
    void setBottomCover(int height);

    // For tests and the owner's shortcuts: the row widgets currently shown, top to bottom.
    QList<LumaroSidebarRow*> rows() const;
    LumaroSidebarRow* rowTitled(const QString& title) const;
    // The tag rows (none when the library has no tags).
    SidebarTagList* tagList() const { return m_tagList; }

Q_SIGNALS:
    void selectedFilterChanged(lumaro::LibraryFilter filter);
    void selectedTagChanged(const std::optional<QString>& tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void refreshSelection();
    void chooseHome();
    void chooseTag(const QString& tag);
    // The keyboard came to `now` from `old`: a row in the sidebar is kept clear of what floats over
    // it; leaving the sidebar for the page, the sidebar goes back to where it rests.
    void focusMoved(QWidget* old, QWidget* now);
    // Where `focus` (or the row of it the keyboard is on) lies in the rows' coordinates.
    QRect focusedPart(QWidget* focus) const;
    // The row of the page shown (none: the top).
    QRect selectedPart() const;
    // Scrolls so that `part` lies clear of what floats over the sidebar, with room for its ring: as
    // little as that takes, or (`least`) to the least offset that shows it so.
    void bringClear(const QRect& part, bool least);

    Inputs m_inputs;
    QScrollArea* m_scroll = nullptr;
    int m_bottomCover = 0;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QList<LumaroSidebarRow*> m_rows;
    LumaroSidebarRow* m_homeRow = nullptr;
    LumaroSidebarRow* m_searchRow = nullptr;
    LumaroSidebarRow* m_usageRow = nullptr;
    SidebarTagList* m_tagList = nullptr;
};

} // namespace lumaro
