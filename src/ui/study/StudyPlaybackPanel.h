#pragma once

#include "media/VideoSurfaceFactory.h"
#include "ui/kit/Buttons.h"
#include "ui/study/LearningInsightViews.h"
#include "ui/study/StudyPanelRules.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumaro {

class CompactPlaybackControls;
class VideoSurface;
class LumaroForegroundScrim;
class LumaroGlassPanel;
class StudyScreenController;

// A blurred copy of what lies under a glass panel, drawn beneath it.
class GlassBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit GlassBackdrop(QWidget* parent = nullptr);
    // Takes a blurred copy of `area` of `source` (in its coordinates).
    void capture(QWidget* source, const QRect& area);
    bool hasBackdrop() const { return !m_blur.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_blur;
    QRect m_target;
};

// The central study panel: a floating glass header naming what plays, over a scroll area with
// the line's analysis, its position, times and learning status, its translation and note; or the
// cover and tags of the project when the whole recording is selected.
class StudyPlaybackPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideInset = 28;
    static constexpr int scrollingPanelGap = 16;

    StudyPlaybackPanel(StudyScreenController& controller, bool showsControls = false, QWidget* parent = nullptr);

    // Makes the media area of a video project when one first shows; none: no media area.
    void setVideoSurfaceFactory(VideoSurfaceFactory factory) { m_videoSurfaces = std::move(factory); }

    // Rebuilds what changed since the last call.
    void refresh();

    double headerPanelHeight() const { return m_headerPanelHeight; }
    // The band at the top that the window's toolbar covers: the panels start below it, the
    // scroll content scrolls under it and the top fade reaches over it.
    void setTopSafeArea(int height);
    // How much of the panel's bottom the window's floating player bar (and the card above it)
    // covers: the content scrolls clear of it, and focus never rests under it.
    void setBottomCover(int height);
    int bottomCover() const { return m_bottomCover; }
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
    QWidget* topEdgeScrim() const;
    GlassBackdrop* headerBackdrop() const { return m_backdrop; }
    // The media area of a video project while the session plays it; none otherwise.
    VideoSurface* videoSurface() const { return m_video; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildHeader();
    void rebuildContent();
    void buildContent();
    void placeOverlays();
    bool showsBackdrop() const;
    void scheduleBackdrop();
    void updateBackdrop();
    void applyContentMargins();
    void updateVideo();
    bool showsVideo() const;
    // Takes the items of `layout` from `from` on; their widgets go on the next turn.
    void clearLayout(QVBoxLayout* layout, int from = 0);
    QString renderKey() const;

    StudyScreenController& m_controller;
    bool m_showsControls;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    GlassBackdrop* m_backdrop = nullptr;
    LumaroGlassPanel* m_header = nullptr;
    QWidget* m_headerContent = nullptr;
    FittedTextLabel* m_headerTitle = nullptr;
    FittedTextLabel* m_headerLine = nullptr;
    LumaroForegroundScrim* m_topScrim = nullptr;
    CompactPlaybackControls* m_controls = nullptr;
    VideoSurfaceFactory m_videoSurfaces;
    VideoSurface* m_video = nullptr;
    QPointer<LumaroGlassButton> m_statusButton;
    QPointer<LearningSentenceDetailsView> m_details;
    int m_topSafeArea = 0;
    int m_bottomCover = 80;
    bool m_backdropPending = false;
    double m_headerPanelHeight = 0;
    double m_controlsPanelHeight = 0;
    QString m_lastKey;
    QString m_shownClipID;
};

} // namespace lumaro
