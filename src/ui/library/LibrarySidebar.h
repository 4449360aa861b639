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

class QVBoxLayout;

namespace lumaro {

class LumaroSidebarRow;

// Every distinct stored tag (case and blanks count) in file-list order.
QStringList sidebarProjectTags(const QList<ClipProject>& projects, const QLocale& locale = QLocale());
// Projects with at least one tag equal to `tag` ignoring case; each project counts once.
int sidebarTagCount(const QList<ClipProject>& projects, const QString& tag, const QLocale& locale = QLocale());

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

    // For tests and the owner's shortcuts: the row widgets currently shown, top to bottom.
    QList<LumaroSidebarRow*> rows() const;
    LumaroSidebarRow* rowTitled(const QString& title) const;

Q_SIGNALS:
    void selectedFilterChanged(lumaro::LibraryFilter filter);
    void selectedTagChanged(const std::optional<QString>& tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void refreshSelection();
    void chooseHome();
    void chooseTag(const QString& tag);

    Inputs m_inputs;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QList<LumaroSidebarRow*> m_rows;
    QStringList m_tagRowTags; // parallel to the tag rows
    LumaroSidebarRow* m_homeRow = nullptr;
    LumaroSidebarRow* m_searchRow = nullptr;
    LumaroSidebarRow* m_usageRow = nullptr;
    QList<LumaroSidebarRow*> m_tagRows;
};

} // namespace lumaro
