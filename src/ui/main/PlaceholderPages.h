#pragma once

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/main/MainNavigation.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QLineEdit;
class QListWidget;
class QLabel;

namespace lumaro {

class ProjectStore;
class ProjectPlaybackSession;
class LumaroSidebarRow;

// Plain stand-ins for the library, search, study and editor pages until their own screens take
// the same slots. They work (the window can be used and tested through them) but are not styled.

// Library, Search, Usage, Settings, New Project, then one row per tag.
class MainSidebarPlaceholder : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> createProject, openSettings, openLibrary, openSearch, openUsage;
        std::function<void(const std::optional<QString>& tag)> selectTag;
    };
    MainSidebarPlaceholder(const QList<ClipProject>& projects, const MainNavigation& navigation,
        LumaroLanguage language, Callbacks callbacks, QWidget* parent = nullptr);
    LumaroSidebarRow* row(const QString& title) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<LumaroSidebarRow*> m_rows;
};

// The projects of the library (narrowed by its tag), each opening its study screen.
class LibraryPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    LibraryPagePlaceholder(const QList<ClipProject>& projects, const std::optional<QString>& tag,
        LumaroLanguage language, std::function<void(const QUuid&)> openProject, std::function<void()> createProject,
        QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list;
};

// Projects, tags and clips whose text holds the query.
class SearchPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QUuid&)> openProject;
        std::function<void(const QString&)> openTag;
        std::function<void(const QUuid&, const QUuid&)> openClip;
    };
    SearchPagePlaceholder(const QList<ClipProject>& projects, const QString& query, MainSearchScope scope,
        LumaroLanguage language, Callbacks callbacks, QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list;
};

// A project's clips, the two imports and playback of a clip through the window's session.
class StudyPagePlaceholder : public QWidget {
    Q_OBJECT
public:
    StudyPagePlaceholder(ProjectStore* store, ProjectPlaybackSession* session, const QUuid& projectID,
        std::optional<ProjectClipSelectionRequest> request, LumaroLanguage language, std::function<void()> onBack,
        std::function<void()> onEditProject, std::function<void(const QString&)> onShowNotification,
        QWidget* parent = nullptr);
    QListWidget* clipList() const { return m_clips; }
    void importMedia();
    void importCaptions();

private:
    void reload();

    ProjectStore* m_store;
    ProjectPlaybackSession* m_session;
    QUuid m_projectID;
    LumaroLanguage m_language;
    QLabel* m_title;
    QLabel* m_status;
    QListWidget* m_clips;
};

// The project sheet: name, Cancel and Save.
class ProjectEditorPlaceholder : public QDialog {
    Q_OBJECT
public:
    ProjectEditorPlaceholder(ProjectStore* store, const std::optional<ClipProject>& project, bool creating,
        LumaroLanguage language, std::function<void()> onDismiss, std::function<void()> onSave,
        QWidget* parent = nullptr);
    QLineEdit* nameField() const { return m_name; }
    void save();
    void cancel();

private:
    ProjectStore* m_store;
    QUuid m_projectID;
    QLineEdit* m_name = nullptr;
    std::function<void()> m_onDismiss;
    std::function<void()> m_onSave;
};

} // namespace lumaro
