#pragma once

#include <QWidget>

namespace lumaro {

class CaptionEditorBottomControls;
class CaptionEditorController;
class CaptionEditorStatusLine;
class CaptionSegmentListView;
class CaptionTimelineCanvas;

// The editor content: status line, timeline and bottom bar on the left, the segment list on the right.
class CaptionEditorEditorPane : public QWidget {
    Q_OBJECT
public:
    CaptionEditorEditorPane(CaptionEditorController* controller, const QString& windowToken, QWidget* parent = nullptr);

    CaptionEditorStatusLine* statusLine() const { return m_status; }
    CaptionTimelineCanvas* timeline() const { return m_timeline; }
    CaptionEditorBottomControls* bottomControls() const { return m_bottom; }
    CaptionSegmentListView* segmentList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshStatus();

    CaptionEditorController* m_controller;
    CaptionEditorStatusLine* m_status;
    CaptionTimelineCanvas* m_timeline;
    CaptionEditorBottomControls* m_bottom;
    CaptionSegmentListView* m_list;
};

} // namespace lumaro
