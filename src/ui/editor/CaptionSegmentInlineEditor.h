#pragma once

#include "captions/CaptionDraftSegment.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <optional>

class QLabel;

namespace lumaro {

class CaptionEditorController;
class LumaroToolbarCircleButton;

// The editor window's own keys (undo, redo, save, add caption): text inputs pass them on to the window instead of
// using them for their own editing history.
bool isCaptionEditorWindowShortcut(const QKeyEvent* event);

// A time typed as text: the value follows every keystroke (none while it does not parse); the text is
// replaced only when the value changes to one the text does not already say.
class CaptionTimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit CaptionTimeField(QWidget* parent = nullptr);
    // The value from outside (undo, a drag, a command).
    void setValue(const std::optional<double>& value);
    const std::optional<double>& value() const { return m_value; }
    // The editor window's undo and redo, as for their keys (before the field's own, by name).
    Q_SLOT void undo();
    Q_SLOT void redo();

Q_SIGNALS:
    void valueEdited(const std::optional<double>& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<double> m_value;
    bool m_shown = false;
};

// The grip under the text input's corner. While the pointer is over it the vertical-resize cursor is pushed over
// every other cursor of the application, and popped when it leaves or the grip goes away.
class CaptionTextInputResizeHandle : public QWidget {
    Q_OBJECT
public:
    explicit CaptionTextInputResizeHandle(const QString& tip, QWidget* parent = nullptr);
    ~CaptionTextInputResizeHandle() override;
    bool isHovering() const { return m_hovering; }
    void setTip(const QString& tip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_hovering = false;
};

class CaptionSegmentTextInput : public QPlainTextEdit {
    Q_OBJECT
public:
    // The text's room above and below; the height handle sits in the lower one.
    static constexpr int topInset = 4;
    static constexpr int bottomInset = 18;

    explicit CaptionSegmentTextInput(QWidget* parent = nullptr);
    // The editor window's undo and redo, as for their keys (before the input's own, by name).
    Q_SLOT void undo();
    Q_SLOT void redo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Draws the input's own rounded field (the frame of the platform's text input).
    bool event(QEvent* event) override;
};

// The primary caption edited in place: start and end, the text with its height handle, and the five actions.
class CaptionSegmentInlineEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumTextHeight = 52;
    static constexpr int maximumTextHeight = 180;

    CaptionSegmentInlineEditor(
        CaptionEditorController* controller, const QUuid& segmentID, int* sharedTextHeight, QWidget* parent = nullptr);

    const QUuid& segmentID() const { return m_segmentID; }
    // Shows the caption as it is in the draft now, keeping what the learner is typing.
    void setSegment(const CaptionDraftSegment& segment);
    void refreshEnabling();
    // Drag of the height handle by `dy` from where the drag began.
    void dragHandle(int dy, bool finished);

    QLabel* startTitleLabel() const { return m_startTitle; }
    CaptionTimeField* startField() const { return m_start; }
    CaptionTimeField* endField() const { return m_end; }
    CaptionSegmentTextInput* textInput() const { return m_text; }
    CaptionTextInputResizeHandle* resizeHandle() const { return m_handle; }
    LumaroToolbarCircleButton* moveUpButton() const { return m_moveUp; }
    LumaroToolbarCircleButton* moveDownButton() const { return m_moveDown; }
    LumaroToolbarCircleButton* splitButton() const { return m_split; }
    LumaroToolbarCircleButton* mergeButton() const { return m_merge; }
    LumaroToolbarCircleButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void deleteRequested();
    void heightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void write(const CaptionDraftSegment& segment);
    void retranslate();
    // The field at the shared height, but never lower than two of its text's lines as laid out.
    void applyTextHeight();
    int fittingTextHeight() const;

    CaptionEditorController* m_controller;
    QUuid m_segmentID;
    int* m_textHeight;
    QLabel* m_startTitle = nullptr;
    QLabel* m_endTitle = nullptr;
    std::optional<int> m_dragStartHeight;
    int m_dragStartY = 0;
    CaptionDraftSegment m_segment;
    CaptionTimeField* m_start;
    CaptionTimeField* m_end;
    CaptionSegmentTextInput* m_text;
    CaptionTextInputResizeHandle* m_handle = nullptr;
    LumaroToolbarCircleButton* m_moveUp;
    LumaroToolbarCircleButton* m_moveDown;
    LumaroToolbarCircleButton* m_split;
    LumaroToolbarCircleButton* m_merge;
    LumaroToolbarCircleButton* m_delete;
    bool m_applying = false;
};

} // namespace lumaro
