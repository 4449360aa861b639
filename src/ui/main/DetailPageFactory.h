#pragma once

#include "media/VideoSurfaceFactory.h"
#include "ui/main/MainNavigation.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class QWidget;

namespace lumaro {

enum class LumaroLanguage;
class ProjectPlaybackSession;
class ProjectStore;

// Builds the page of the detail pane that the navigation asks for, wired to the window's actions.
class DetailPageFactory {
public:
    struct Inputs {
        const MainNavigation* navigation = nullptr;
        ProjectStore* store = nullptr;
        ProjectPlaybackSession* playbackSession = nullptr;
        VideoSurfaceFactory videoSurfaces;
        // What lies over the page's top (the toolbar).
        int topContentInset = 0;

        std::function<void(const QUuid&, std::optional<ProjectClipSelectionRequest>, ReturnDestination)> open;
        std::function<void(const QString& tag)> openSearchTag;
        std::function<void()> studyScreenBack;
        std::function<void()> openSettings;
        std::function<void()> createProject;
        std::function<void(const QUuid&)> editProject;
        std::function<void(const QUuid&)> openCaptionEditor;
        // A warning toast.
        std::function<void(const QString& message)> showNotification;
        // Asked only when the search page is built.
        std::function<LumaroSearchResults()> searchResults;
    };

    explicit DetailPageFactory(Inputs inputs);

    QWidget* build(DetailPage page, LumaroLanguage language, bool isMainWindowFullScreen, QWidget* parent) const;

private:
    Inputs m_inputs;
};

} // namespace lumaro
