#pragma once

#include "ui/kit/Buttons.h"
#include "ui/study/LearningInsightViews.h"
#include "ui/study/StudyPanelRules.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumaro {

class CompactPlaybackControls;
class VideoSurface;
class LumaroGlassPanel;
class StudyScreenController;

// The central study panel: a floating glass header naming what plays, over a scroll area with
// the line's analysis, its position, times and learning status, its translation and note; or the
// cover and tags of the project when the whole recording is selected.
class StudyPlaybackPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideInset = 28;
    static constexpr int scrollingPanelGap = 16;

    StudyPlaybackPanel(StudyScreenController& controller, bool showsControls = false, QWidget* parent = nullptr);

    // Rebuilds what changed since the last call.
    void refresh();

    double headerPanelHeight() const { return m_headerPanelHeight; }
    double contentTopInset() const;
    // The measured heights of the floating panels (header, controls).
    void updateOverlayPanelHeights(std::optional<double> header, std::optional<double> controls);

    StudyPanelRules::Inputs rulesInputs() const;
    LumaroGlassPanel* headerPanel() const { return m_header; }
    QWidget* scrollContent() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scroll; }
    LumaroGlassButton* statusButton() const { return m_statusButton; }
    LearningSentenceDetailsView* detailsView() const { return m_details; }
    CompactPlaybackControls* controls() const { return m_controls; }
    QWidget* topEdgeScrim() const { return m_topScrim; }
    // The media area of a video project while the session plays it; none otherwise.
    VideoSurface* videoSurface() const { return m_video; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildHeader();
    void rebuildContent();
    void placeOverlays();
    void updateVideo();
    bool showsVideo() const;
    void clearLayout(QVBoxLayout* layout);
    QString renderKey() const;

    StudyScreenController& m_controller;
    bool m_showsControls;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    LumaroGlassPanel* m_header = nullptr;
    QWidget* m_headerContent = nullptr;
    QWidget* m_topScrim = nullptr;
    CompactPlaybackControls* m_controls = nullptr;
    VideoSurface* m_video = nullptr;
    QPointer<LumaroGlassButton> m_statusButton;
    QPointer<LearningSentenceDetailsView> m_details;
    double m_headerPanelHeight = 0;
    double m_controlsPanelHeight = 0;
    QString m_lastKey;
};

} // namespace lumaro
