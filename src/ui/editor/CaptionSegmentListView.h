#pragma once

#include "captions/CaptionDraftSegment.h"
#include "ui/editor/CaptionSegmentInlineEditor.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TextLines.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QScrollArea;

class QHBoxLayout;

namespace lumaro {

class CaptionEditorController;
class LumaroBackHoverIconButton;
class LumaroForegroundScrimOverlay;
class LumaroToolbarCircleButton;

// The card that follows the pointer while a row is dragged: number and text in white on the accent, 260 wide,
// with a soft shadow below.
class CaptionSegmentDragPreview {
public:
    static constexpr int width = 260;
    static constexpr int shadowRadius = 8;
    static constexpr int shadowOffsetY = 4;
    // The card's own rectangle inside the image, which leaves room for the shadow around it.
    static QRect cardRect(const CaptionDraftSegment& segment);
    // The whole image (card and shadow) at the given device pixel ratio.
    static QPixmap pixmap(const CaptionDraftSegment& segment, qreal devicePixelRatio = 1);
};

// While installed on the application, calls `moved` for every pointer move of a drag: a row drag runs its own event
// loop, in which the row itself gets no moves.
class CaptionRowDragMoveReporter : public QObject {
    Q_OBJECT
public:
    explicit CaptionRowDragMoveReporter(std::function<void()> moved, QObject* parent = nullptr)
        : QObject(parent)
        , m_moved(std::move(moved))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_moved;
};

// The column of caption rows. Plain rows are painted (a draft may hold thousands); the sole selected caption's
// row holds the inline editor and several selected ones a Merge / Delete bar. The editor widget belongs to its
// caption's id, so a re-sort while typing moves it without losing focus, cursor or text.
class CaptionSegmentRows : public QWidget {
    Q_OBJECT
public:
    struct RowGeometry {
        QUuid id;
        int top = 0;
        int height = 0;
        bool operator==(const RowGeometry&) const = default;
    };
    static constexpr int topMargin = 12;
    static constexpr int bottomMargin = 88;
    static constexpr int sideMargin = 12;
    static constexpr int spacing = 4;

    CaptionSegmentRows(CaptionEditorController* controller, const QString& windowToken, QWidget* parent = nullptr);

    void relayout();
    const QList<RowGeometry>& rows() const { return m_rows; }
    std::optional<QRect> rowRect(const QUuid& id) const;
    std::optional<QUuid> rowAt(QPoint point) const;
    CaptionSegmentInlineEditor* editor() const { return m_editor; }
    QWidget* multiSelectionActions() const { return m_multiActions; }
    LumaroToolbarCircleButton* multiMergeButton() const { return m_multiMerge; }
    LumaroToolbarCircleButton* multiDeleteButton() const { return m_multiDelete; }
    int textInputHeight() const { return m_textInputHeight; }
    QSize sizeHint() const override;
    // What a screen reader says of the caption at `index`: its number, times and text.
    QString accessibleRowName(qsizetype index) const;
    // Chooses the caption at `index` alone, as a click on its row does.
    void chooseRow(qsizetype index);
    // The row the keyboard is on (-1: none): the primary caption's, or the one Ctrl with a key moved it to (Ctrl+Space
    // toggles it), until the selection changes otherwise.
    qsizetype currentRow() const;
    // What a screen reader is told of the selection on the keyboard's row: how many captions are selected, when
    // more than one.
    QString selectionDescription() const;
    // Merge of the selection bar: the keyboard goes to the merged caption's row.
    void mergeSelection();
    // The list brings the caption `id` into view: the row a key showed, if another, is no longer kept there.
    void yieldShownRow(const QUuid& id);

public Q_SLOTS:
    // Ctrl+A (also the Edit menu's Select All): every caption.
    void selectAll();
    CaptionEditorController* controller() const { return m_controller; }
    // The width of a plain row's text in a row of `rowWidth`, and its lines there.
    static int textWidth(int rowWidth);
    static TextLines textLines(
        const CaptionDraftSegment& segment, int rowWidth, const QFont& font = LumaroStyle::font(TextStyle::callout));
    // The height of a plain row at a row width (0: not measured yet, one line).
    int plainRowHeight(const CaptionDraftSegment& segment, int width) const;

Q_SIGNALS:
    void deleteRequested();
    // A key moved the keyboard to a row that is not the primary caption's, and scrolled it into view.
    void keyboardRowShownApart();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void syncEditor();
    // Shift with a key: the selection runs from its anchor to the caption at `index`.
    void extendTo(qsizetype index);
    // Ctrl+Space: the caption at `index` leaves the selection or joins it; the keyboard stays on it.
    void toggleRow(qsizetype index);
    // Ctrl with a key: the keyboard goes to the caption at `index`; the selection stays as it is.
    void moveKeyboardRow(qsizetype index);
    // Scrolls the row at `index` into view, and keeps it there while the rows around it take their heights.
    void showRow(qsizetype index);
    // Brings the row a key showed back into view after rows on screen changed height.
    void keepShownRowInView();
    bool isRowInView(qsizetype index) const;
    // The room kept below the row a key showed.
    int roomBelowShownRow(int rowHeight) const;
    // Tells a screen reader what a key did: the row the keyboard moved to, or on the row it stayed on, its
    // selected state and the count of selected captions.
    void announceKeyboardRow(qsizetype before, bool wasSelected, const QString& descriptionBefore);
    // The row about a view's height from `row`, up (-1) or down (1).
    qsizetype pageFrom(qsizetype row, int direction) const;
    // The part of the rows on screen, with some room above and below (empty while hidden).
    QRect shownBand() const;
    // Measures the rows that came into view unmeasured (after a scroll) and moves the rows below them; the
    // row under the pointer (else the first shown) stays where it is on screen.
    void measureShownRows();

    CaptionEditorController* m_controller;
    QString m_windowToken;
    QList<RowGeometry> m_rows;
    QHash<QUuid, int> m_rowIndex;
    QPointer<CaptionSegmentInlineEditor> m_editor;
    QWidget* m_multiActions;
    LumaroToolbarCircleButton* m_multiMerge;
    LumaroToolbarCircleButton* m_multiDelete;
    int m_textInputHeight = 52;
    int m_contentHeight = 0;
    // The caption the keyboard is on while it is not the primary one (moved there with Ctrl, or Ctrl+Space took it
    // out of the selection).
    std::optional<QUuid> m_keyboardRow;
    bool m_keepsKeyboardRow = false;
    // The row a key scrolled into view: rows measured as they come on screen must not push it out again. Dropped
    // when the learner scrolls or clicks, or the selection changes otherwise.
    std::optional<QUuid> m_shownRow;
    bool m_keepingShownRow = false;
    std::optional<QPoint> m_pressPoint;
    std::optional<QUuid> m_pressID;
    // Height of a row's text at the measured width, by text.
    mutable QHash<QString, int> m_textHeightCache;
    mutable int m_oneLineHeight = 0;
    // What the last repaint showed, and the height of each plain row then (-1: the editing row).
    QList<CaptionDraftSegment> m_paintedSegments;
    QList<int> m_plainHeights;
    // Per row: its text was measured at the width shown (else it counts as one line until shown).
    QList<bool> m_plainMeasured;
    bool m_measureQueued = false;
    bool m_measuring = false;
    bool m_followsScrolling = false;
    QPointer<QScrollArea> m_scrollArea;
    QSet<QUuid> m_paintedSelection;
    std::optional<QUuid> m_paintedEditor;
    bool m_paintedMulti = false;
    mutable int m_measuredWidth = -1;
    mutable int m_rowChrome = 0;
};

// The right-hand column of the editor window: a header with the count, Cancel and Save, and the rows.
class CaptionSegmentListView : public QWidget {
    Q_OBJECT
public:
    CaptionSegmentListView(CaptionEditorController* controller, const QString& windowToken, QWidget* parent = nullptr);

    static constexpr int listWidth = 256;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    CaptionSegmentRows* rows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }
    LumaroBackHoverIconButton* cancelButton() const { return m_cancel; }
    LumaroBackHoverIconButton* saveButton() const { return m_save; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QPropertyAnimation* scrollAnimation() const { return m_scrollAnimation; }
    LumaroForegroundScrimOverlay* scrim() const { return m_scrim; }
    // Centres the primary row, on the next turn of the event loop.
    void scrollToSelectedSegment();

Q_SIGNALS:
    void cancelRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshHeader();
    void retranslate();

    CaptionEditorController* m_controller;
    CaptionSegmentRows* m_rows;
    QScrollArea* m_scroll;
    QLabel* m_title;
    QLabel* m_count;
    QHBoxLayout* m_header = nullptr;
    LumaroBackHoverIconButton* m_cancel;
    LumaroBackHoverIconButton* m_save;
    std::optional<QUuid> m_lastPrimary;
    // Counts the requests to centre the primary row; a queued one that is no longer the latest does nothing.
    quint64 m_centreRequest = 0;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    LumaroForegroundScrimOverlay* m_scrim = nullptr;
};

} // namespace lumaro
