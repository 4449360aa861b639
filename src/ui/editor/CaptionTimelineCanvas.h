#pragma once

#include "captions/CaptionTimelineInteraction.h"
#include "ui/kit/TextLines.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>
#include <utility>

class QMimeData;
class QScrollBar;
class QVariantAnimation;

namespace lumaro {

class CaptionEditorController;

// The caption timeline: ruler, caption bars in lanes, playhead and marquee over a horizontally scrolled
// strip as long as the timeline. Presses, drags and releases go to the interaction engine with the editor
// as its host; rows of the same window's segment list can be dropped on it. Paints only what is visible;
// a clock tick repaints only the playhead's strip.
class CaptionTimelineCanvas : public QWidget {
    Q_OBJECT
public:
    // The drag payload of a segment row: the window's token, a newline, the segment's id.
    static QString segmentMimeType();
    static QByteArray segmentMimeData(const QString& windowToken, const QUuid& id);

    CaptionTimelineCanvas(CaptionEditorController* controller, const QString& windowToken, QWidget* parent = nullptr);

    const CaptionTimelineInteraction& interaction() const { return m_interaction; }
    const QString& windowToken() const { return m_windowToken; }
    double scrollOffset() const { return m_scrollOffset; }
    // Where the view is scrolling to: the end of a running scroll animation, else the offset itself.
    double scrollTarget() const;
    bool isScrollAnimating() const;
    void setScrollOffset(double offset);
    double contentWidth() const;
    double visibleWidth() const;
    bool isDropTargeted() const { return m_dropTargeted; }
    // Content x of a time; a view point for a content point.
    double contentX(double seconds) const;
    QPointF viewPoint(QPointF contentPoint) const;
    // The strip the playhead occupies in view coordinates.
    QRect playheadStrip(double seconds) const;
    // A dropped row at a point of the view; false (and nothing changes) unless it is a row of this window.
    bool dropSegment(const QMimeData* mime, QPointF viewPoint, const QObject* dragSource);
    // Brings the engine's copy in step with the editor and runs the automatic scrolling.
    void refresh();
    // What a caption's bar says in a text area of `room`: its number and its text, on the lines that fit.
    static TextLines barLabel(const CaptionDraftSegment& segment, const QFont& font, QSizeF room);
    // The ruler's labels in view, in content coordinates. One that would overlap the label before it, or that an
    // edge of the view would cut, is left out (its tick stays).
    struct RulerLabel {
        double seconds = 0;
        QString text;
        QRectF rect;
    };
    QList<RulerLabel> rulerLabels() const;

    // A screen reader's view of the bars: the name of the caption at `index`, its bar in view
    // coordinates; choosing one as a click does.
    QString accessibleBarName(qsizetype index) const;
    // The timeline's name for a screen reader, in the editor's language.
    QString timelineName() const;
    // The timeline's description for a screen reader: the chosen caption, as its bar is named.
    QString chosenCaptionDescription() const;
    QRect barRect(qsizetype index) const;
    void chooseBar(qsizetype index);
    QSize sizeHint() const override { return { 640, 240 }; }
    QSize minimumSizeHint() const override { return { 200, 222 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<QUuid> droppedSegmentID(const QDropEvent* event) const;
    std::optional<QUuid> droppedSegmentID(const QMimeData* mime, const QObject* dragSource) const;
    QPointF contentPoint(QPointF viewPoint) const;
    void playheadMoved(double seconds);
    void applyScrollOffset(double offset);
    void animateScroll(double offset);
    void updateScrollBar();
    void scrollSelectedSegmentToVisible();
    void scrollPlayheadToVisible();
    // After a change of zoom: the offset that keeps the selection (or the playhead) in place.
    void keepZoomAnchor(const CaptionTimelineInteractionEngine& before, double offsetBefore, double timeBefore);
    void updateHoverCursor(QPointF viewPoint);
    // While the timeline has the keyboard, tells a screen reader of a newly chosen caption.
    void tellChosenCaption();
    void applyCursor();
    double timelineHeight() const;
    // rulerLabels() and barLabel() as last worked out: a playhead tick repaints a strip many times a second, and
    // laying out text is most of such a repaint.
    const QList<RulerLabel>& shownRulerLabels() const;
    const TextLines& shownBarLabel(const CaptionDraftSegment& segment, const QFont& font, QSizeF room) const;

    CaptionEditorController* m_controller;
    QString m_windowToken;
    CaptionTimelineInteraction m_interaction;
    // The draft as last painted (or asked to be).
    QList<CaptionDraftSegment> m_shownSegments;
    QScrollBar* m_scrollBar;
    QVariantAnimation* m_scrollAnimation;
    double m_scrollOffset = 0;
    double m_currentTime = 0;
    bool m_dropTargeted = false;
    std::optional<QUuid> m_lastAutoScrolledSegmentID;
    int m_lastAutoScrolledRevealRequest = 0;
    bool m_updatingScrollBar = false;
    bool m_mouseDown = false;
    QString m_toldDescription;
    struct RulerLabels {
        double pointsPerSecond = -1;
        double duration = -1;
        double scrollOffset = -1;
        QSize size;
        QFont font;
        QList<RulerLabel> labels;
    };
    mutable RulerLabels m_rulerLabels;
    struct BarLabel {
        QString text;
        qint64 index = 0;
        QFont font;
        QSizeF room;
        TextLines lines;
    };
    mutable QHash<QUuid, BarLabel> m_barLabels;
    // Each bar's first and last second in the engine's draft (the same shared list while that is unchanged): a
    // repaint tells the bars it reaches from these alone.
    const QList<std::pair<double, double>>& barSpans() const;
    mutable QList<CaptionDraftSegment> m_spannedSegments;
    mutable QList<std::pair<double, double>> m_barSpans;
};

} // namespace lumaro
