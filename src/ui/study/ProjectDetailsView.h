#pragma once

#include "media/VideoSurfaceFactory.h"
#include "playback/ProjectClipSelectionRequest.h"
#include "support/LumaroLanguage.h"
#include "ui/study/DimmableButton.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedLayout;

namespace lumaro {

class AIProviderSettingsStore;
class ClipEditorSheet;
class ClipListPanel;
class StudyPlaybackPanel;
class StudyScreenController;
class ProjectPlaybackSession;
class ProjectStore;

// The screen on which the learner studies one project: the study panel beside the contents panel,
// the clip sheet, the import panels and the menu commands that act on the shown project. It holds
// only transient view state; the store and the playback session hold the rest.
class ProjectDetailsView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ProjectStore* store = nullptr;
        AIProviderSettingsStore* aiProviderSettings = nullptr;
        QUuid projectID;
        std::optional<ProjectClipSelectionRequest> clipSelectionRequest;
        bool isMainWindowFullScreen = false;
        ProjectPlaybackSession* playbackSession = nullptr;
        std::function<void()> onBack;
        std::function<void()> openSettings;
        std::function<void()> onEditProject;
        std::function<void()> onOpenCaptionEditor;
        std::function<void(const QString&)> onShowNotification;
        LumaroLanguage language = LumaroLanguage::english;
        // Makes the media area of a video project; none: no media area.
        VideoSurfaceFactory videoSurfaces;
    };

    static constexpr int contentsPanelWidth = 256;
    static constexpr int minimumWorkspaceWidth = 784;
    static constexpr int compactWorkspaceWidth = 640;
    static constexpr int idealWorkspaceWidth = 872;
    // The band of the main window's toolbar: over the top of the screen in a window (the contents
    // panel's top bar shares it), above the screen in full screen.
    static constexpr int windowToolbarHeight = 52;

    explicit ProjectDetailsView(const Inputs& inputs, QWidget* parent = nullptr);
    ~ProjectDetailsView() override;

    const Inputs& inputs() const { return m_inputs; }
    // The main window passes changed inputs (a new clip request, full screen, language); the
    // screen's own state stays.
    void setInputs(const Inputs& inputs);
    void setClipSelectionRequest(const std::optional<ProjectClipSelectionRequest>& request);
    void setMainWindowFullScreen(bool fullScreen);
    void setLanguage(LumaroLanguage language);

    QSize sizeHint() const override;

    // What the screen decides; the widgets below draw it.
    StudyScreenController& controller() const { return *m_controller; }
    ClipListPanel* contentsPanel() const { return m_contents; }
    StudyPlaybackPanel* studyPanel() const { return m_studyPanel; }
    // The "Project not found" view, shown while the store lacks the project.
    QWidget* unavailableView() const { return m_unavailable; }
    // The card that says why the media can't play, with the way to import it again.
    QWidget* mediaNoticeCard() const { return m_mediaNotice; }
    // The project actions (caption editor, edit project) for the main window's toolbar: the window
    // puts the item into its toolbar; it shows only there, only while the window is in full
    // screen, and goes with the screen.
    QWidget* toolbarActionsItem() const { return m_toolbarItem; }
    // The clip sheet while it is open.
    ClipEditorSheet* clipEditorSheet() const;
    // Tab follows the screen: the contents panel's top row (beside the toolbar), then the study
    // panel, then the rest of the contents panel. Parts of the panels are rebuilt as the screen
    // changes and join the end of the chain, so this runs before each move.
    void orderTabStops();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void refresh();
    void updateToolbarItem();
    void renderSheet();
    void refreshMediaNotice();
    // The clip (or full version) the list has chosen is what plays now.
    bool selectionPlays() const;

    Inputs m_inputs;
    StudyScreenController* m_controller = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_workspace = nullptr;
    QWidget* m_unavailable = nullptr;
    ClipListPanel* m_contents = nullptr;
    StudyPlaybackPanel* m_studyPanel = nullptr;
    QPointer<ClipEditorSheet> m_sheet;
    QPointer<QWidget> m_toolbarItem;
    QPointer<DimmableToolbarCircleButton> m_toolbarCaptionButton;
    QPointer<LumaroToolbarCircleButton> m_toolbarEditButton;
    bool m_shownOnce = false;
    QWidget* m_mediaNotice = nullptr;
};

} // namespace lumaro
