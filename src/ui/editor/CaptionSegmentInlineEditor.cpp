/*
 * Implements the inline editor of the primary caption and the inputs it is built from: two time
 * fields, a text input with a height grip, and five action buttons. Edits made in the fields copy
 * the last known segment, change one part and hand it to the controller through `write`;
 * `setSegment` pushes the draft back in, with `m_applying` keeping that push from being written
 * again. The window's own shortcuts and the inputs' undo/redo are routed up to the enclosing
 * `CaptionEditorWindowView`. The text height is one `int` shared through a pointer, so a drag of
 * the grip changes the stored height that every editor holding the same pointer reads.
 */
#include "ui/editor/CaptionSegmentInlineEditor.h"

#include "captions/TimecodeFormatter.h"
#include "support/Text.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace lumaro {

// Compares the pressed key combination with a fixed list (Ctrl+Z, Ctrl+Shift+Z, Meta+Shift+Z,
// Ctrl+Shift+N, Ctrl+S), then falls back to the platform's standard Undo and Redo bindings. For
// example, Ctrl+Shift+Z matches the second entry and returns true before the fallback is reached.
bool isCaptionEditorWindowShortcut(const QKeyEvent* event)
{
    const QKeyCombination combination = event->keyCombination();
    const QKeySequence pressed(combination);
    for (const QKeySequence& s : { QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
             QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
             QKeySequence(Qt::CTRL | Qt::Key_S) })
        if (pressed == s)
            return true;
    return event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
}

namespace {

// The window's keys pass on to the editor window instead of editing the input.
bool passesToWindow(QKeyEvent* event)
{
    // Ignoring the event lets Qt hand it on to the parent widgets and so up to the window;
    // returning true tells the caller to skip the input's own key handling.
    if (!isCaptionEditorWindowShortcut(event))
        return false;
    event->ignore();
    return true;
}

// The list's keys that a field leaves unused stay in the field: the list around it would take them (Ctrl+Space, an
// arrow at the field's end) and change the selection under the learner's typing. Other keys go on, to the window.
void keepInField(QKeyEvent* event)
{
    // Only reached for events the input's base handler left unaccepted; accepting them here stops
    // them from travelling on to the surrounding list.
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        event->accept();
        break;
    default:
        break;
    }
}

// The editor window's undo or redo for a field inside it.
void runInWindow(QWidget* field, void (CaptionEditorWindowView::*command)())
{
    // Walks up the parent chain to the first `CaptionEditorWindowView` and runs the given member
    // on it; a field outside any such window does nothing.
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<CaptionEditorWindowView*>(w)) {
            (view->*command)();
            return;
        }
    }
}

} // namespace

CaptionTextInputResizeHandle::CaptionTextInputResizeHandle(const QString& tip, QWidget* parent)
    : QWidget(parent)
{
    // The 8×8 icon painted at (8, 3) leaves 8 on each side of the 24 width and 3 above and below
    // in the 14 height, so the glyph sits centred.
    setFixedSize(24, 14);
    setTip(tip);
}

void CaptionTextInputResizeHandle::setTip(const QString& tip)
{
    // Called again from `retranslate` on each language change, so the tooltip, the accessible name
    // and the hover tip keep the same text.
    setToolTip(tip);
    setAccessibleName(tip);
    lumaroHoverTip(this, tip, LumaroHoverTipPlacement::above);
}

CaptionTextInputResizeHandle::~CaptionTextInputResizeHandle()
{
    // Pops the override cursor if this grip pushed one, so the application's cursor stack stays
    // balanced even when the grip is destroyed under the pointer.
    setHovering(false);
}

void CaptionTextInputResizeHandle::setHovering(bool hovering)
{
    // Pushes only on a false-to-true change and pops only on true-to-false, so repeated calls from
    // enter, leave, hide and the destructor never push twice or pop without a push.
    if (hovering && !m_hovering)
        QGuiApplication::setOverrideCursor(Qt::SizeVerCursor);
    else if (!hovering && m_hovering)
        QGuiApplication::restoreOverrideCursor();
    if (hovering != m_hovering) {
        m_hovering = hovering;
        update();
    }
}

void CaptionTextInputResizeHandle::enterEvent(QEnterEvent*)
{
    setHovering(true);
}

void CaptionTextInputResizeHandle::leaveEvent(QEvent*)
{
    setHovering(false);
}

void CaptionTextInputResizeHandle::hideEvent(QHideEvent*)
{
    setHovering(false);
}

void CaptionTextInputResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const QColor color = m_hovering ? LumaroStyle::secondaryText(scheme) : LumaroStyle::tertiaryText(scheme);
    LumaroIcons::paint(p, QRectF(8, 3, 8, 8), QStringLiteral("line.3.horizontal"), color);
}

CaptionTimeField::CaptionTimeField(QWidget* parent)
    : QLineEdit(parent)
{
    setFont(LumaroStyle::font(TextStyle::caption));
    setTextMargins(2, 0, 2, 0); // clear of the focus ring
    // `textEdited` fires for the learner's typing but not for `setText`, so a value set from
    // outside is not echoed back as an edit. Blank text gives no value.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString t = trimmed(text);
        m_value = t.isEmpty() ? std::nullopt : TimecodeFormatter::seconds(t);
        Q_EMIT valueEdited(m_value);
    });
}

void CaptionTimeField::setValue(const std::optional<double>& value)
{
    const QString formatted = value ? TimecodeFormatter::string(*value) : QString();
    // The first value always replaces the text. After that the typed text stays when it already
    // parses to the same value, or when neither has one, which keeps the caret and a half-typed
    // entry in place. For example, typed text that parses to 12.5 is kept as typed when the new
    // value is 12.5.
    if (!m_shown) {
        m_shown = true;
        m_value = value;
        setText(formatted);
        return;
    }
    m_value = value;
    const auto typed = TimecodeFormatter::seconds(trimmed(text()));
    if (!typed && !value)
        return;
    if (typed && value && *typed == *value)
        return;
    setText(formatted);
}

void CaptionTimeField::undo()
{
    runInWindow(this, &CaptionEditorWindowView::undo);
}

void CaptionTimeField::redo()
{
    runInWindow(this, &CaptionEditorWindowView::redo);
}

void CaptionTimeField::paintEvent(QPaintEvent* event)
{
    // The base paints the field first, so the ring is drawn on top of it.
    QLineEdit::paintEvent(event);
    // The kit's ring in place of the style's thin focus frame, which hardly shows on the accent of the row.
    if (hasFocus()) {
        QPainter p(this);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 3, 3);
        LumaroStyle::paintFocusRing(p, outline, this);
    }
}

void CaptionTimeField::keyPressEvent(QKeyEvent* event)
{
    // Checked before the base handler, which would otherwise use Ctrl+Z for the line edit's own
    // undo.
    if (passesToWindow(event))
        return;
    QLineEdit::keyPressEvent(event);
    if (!event->isAccepted())
        keepInField(event);
}

CaptionSegmentTextInput::CaptionSegmentTextInput(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // With no frame, no scroll bars, a transparent viewport and no document margin, only the field
    // that `event` paints shows around the text.
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // Tab leaves the field: a caption line holds no tab characters.
    setTabChangesFocus(true);
    // The text is inset 6 at the sides, 4 at the top and 18 at the bottom, which leaves room for the height handle.
    setViewportMargins(6, topInset, 6, bottomInset);
}

// Intercepts the widget's own paint event, not the viewport's, so the rounded field is drawn
// behind the viewport that paints the text. The rectangle is inset by half a pixel so the 1-pixel
// stroke falls on pixel centres.
bool CaptionSegmentTextInput::event(QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return QPlainTextEdit::event(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath field;
    field.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(field, palette().color(QPalette::Base));
    p.strokePath(field, QPen(LumaroStyle::withOpacity(LumaroStyle::hairline(LumaroStyle::colorScheme(this)), 0.7), 1));
    // Inside the text's inset, so the ring covers none of the text.
    if (hasFocus())
        LumaroStyle::paintFocusRing(p, field, this);
    return true;
}

void CaptionSegmentTextInput::undo()
{
    runInWindow(this, &CaptionEditorWindowView::undo);
}

void CaptionSegmentTextInput::redo()
{
    runInWindow(this, &CaptionEditorWindowView::redo);
}

void CaptionSegmentTextInput::keyPressEvent(QKeyEvent* event)
{
    if (passesToWindow(event))
        return;
    QPlainTextEdit::keyPressEvent(event);
    if (!event->isAccepted())
        keepInField(event);
}

// `sharedTextHeight` is not owned and must outlive the editor. The grip is created after the first
// `applyTextHeight`, which is why that method checks `m_handle` for null.
CaptionSegmentInlineEditor::CaptionSegmentInlineEditor(
    CaptionEditorController* controller, const QUuid& segmentID, int* sharedTextHeight, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_segmentID(segmentID)
    , m_textHeight(sharedTextHeight)
{
    LumaroStyle::setLiesOnAccent(this, true); // its row is painted in the accent
    // Builds one column with a label above its field; the label pointer is filled through the
    // reference.
    const auto timeColumn = [this](QLabel*& label, CaptionTimeField* field) {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        label = new QLabel(this);
        label->setFont(LumaroStyle::font(TextStyle::caption2, QFont::Medium));
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
        column->addWidget(field);
        return column;
    };
    m_start = new CaptionTimeField(this);
    m_end = new CaptionTimeField(this);
    auto* times = new QHBoxLayout;
    times->setSpacing(6);
    times->addLayout(timeColumn(m_startTitle, m_start), 1);
    times->addLayout(timeColumn(m_endTitle, m_end), 1);

    m_text = new CaptionSegmentTextInput(this);
    m_text->setUndoRedoEnabled(false); // every keystroke is a step of the window's own history
    m_text->setFont(LumaroStyle::font(TextStyle::callout));
    applyTextHeight();
    m_handle = new CaptionTextInputResizeHandle(QString(), m_text);
    m_handle->installEventFilter(this);

    m_moveUp = new LumaroToolbarCircleButton(QString(), QStringLiteral("arrow.up"), {}, this);
    m_moveDown = new LumaroToolbarCircleButton(QString(), QStringLiteral("arrow.down"), {}, this);
    m_split = new LumaroToolbarCircleButton(QString(), QStringLiteral("rectangle.split.2x1"), {}, this);
    m_merge = new LumaroToolbarCircleButton(QString(), QStringLiteral("arrow.triangle.merge"), {}, this);
    m_delete = new LumaroToolbarCircleButton(QString(), QStringLiteral("trash"), {}, this);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(0);
    // Each button gets stretch 1 and is centred, so the five share the row's width evenly.
    for (QWidget* b : { static_cast<QWidget*>(m_moveUp), static_cast<QWidget*>(m_moveDown),
             static_cast<QWidget*>(m_split), static_cast<QWidget*>(m_merge), static_cast<QWidget*>(m_delete) })
        actions->addWidget(b, 1, Qt::AlignCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 2, 4);
    column->setSpacing(4);
    column->addLayout(times);
    column->addWidget(m_text);
    column->addSpacing(4);
    column->addLayout(actions);

    // Each edit starts from `m_segment`, so the parts not being edited keep their last known
    // values.
    connect(m_start, &CaptionTimeField::valueEdited, this, [this](const std::optional<double>& value) {
        CaptionDraftSegment s = m_segment;
        s.startTime = value;
        write(s);
    });
    connect(m_end, &CaptionTimeField::valueEdited, this, [this](const std::optional<double>& value) {
        CaptionDraftSegment s = m_segment;
        s.endTime = value;
        write(s);
    });
    // `setPlainText` in `setSegment` emits `textChanged`; without this guard the draft's own text
    // would be written back as an edit.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_applying)
            return;
        CaptionDraftSegment s = m_segment;
        s.text = m_text->toPlainText();
        write(s);
    });
    // The move, split and merge buttons act on the controller's current selection, not on
    // `m_segmentID`; delete only emits `deleteRequested`.
    connect(m_moveUp, &QAbstractButton::clicked, controller, [controller] { controller->moveSelectedSegment(-1); });
    connect(m_moveDown, &QAbstractButton::clicked, controller, [controller] { controller->moveSelectedSegment(1); });
    connect(m_split, &QAbstractButton::clicked, controller, &CaptionEditorController::splitSelectedSegment);
    connect(m_merge, &QAbstractButton::clicked, controller, &CaptionEditorController::mergeSelectedSegments);
    connect(m_delete, &QAbstractButton::clicked, this, &CaptionSegmentInlineEditor::deleteRequested);
    retranslate();
    // `heightChanged` follows the relabelling so the owner can lay the row out again.
    connect(controller, &CaptionEditorController::languageChanged, this, [this] {
        retranslate();
        Q_EMIT heightChanged(); // the labels of another script may be taller
    });
}

void CaptionSegmentInlineEditor::retranslate()
{
    const LumaroLanguage language = m_controller->language();
    const auto text = [language](const char* english) { return localized(language, english); };
    m_startTitle->setText(text("Start"));
    m_endTitle->setText(text("End"));
    // The buddy lets each label's mnemonic move the focus to its field.
    m_startTitle->setBuddy(m_start);
    m_endTitle->setBuddy(m_end);
    m_start->setAccessibleName(text("Start"));
    m_end->setAccessibleName(text("End"));
    m_text->setAccessibleName(text("Text"));
    m_handle->setTip(text("Resize Caption Input"));
    m_moveUp->setTitle(text("Move Up"));
    m_moveDown->setTitle(text("Move Down"));
    m_split->setTitle(text("Split"));
    m_merge->setTitle(text("Merge"));
    m_delete->setTitle(text("Delete"));
}

void CaptionSegmentInlineEditor::write(const CaptionDraftSegment& segment)
{
    // Keeping `m_segment` current lets the next single-part edit build on this one.
    m_segment = segment;
    m_controller->updatePrimarySegment(segment);
}

void CaptionSegmentInlineEditor::setSegment(const CaptionDraftSegment& segment)
{
    m_segment = segment;
    m_applying = true;
    m_start->setValue(segment.startTime);
    m_end->setValue(segment.endTime);
    // Replaced only when it differs, so a draft update that already matches the typing leaves the
    // caret and selection alone.
    if (m_text->toPlainText() != segment.text)
        m_text->setPlainText(segment.text);
    // The font is chosen from the text and the draft's Han forms; a font change can change the
    // fitting height, so `applyTextHeight` runs after it.
    const QFont textFont
        = LumaroStyle::fontForText(LumaroStyle::font(TextStyle::callout), segment.text, m_controller->hanForms());
    if (m_text->font() != textFont)
        m_text->setFont(textFont);
    m_applying = false;
    applyTextHeight();
    refreshEnabling();
}

void CaptionSegmentInlineEditor::refreshEnabling()
{
    m_moveUp->setEnabled(m_controller->canMoveSelectedSegmentUp());
    m_moveDown->setEnabled(m_controller->canMoveSelectedSegmentDown());
    m_merge->setEnabled(m_controller->canMergeSelectedSegments());
    // Places the grip 4 from the right and 3 from the bottom of the text input; for a 300×80 input
    // the 24×14 grip goes to (272, 63).
    m_handle->move(m_text->width() - m_handle->width() - 4, m_text->height() - m_handle->height() - 3);
}

void CaptionSegmentInlineEditor::dragHandle(int dy, bool finished)
{
    // The first call of a drag records the start height; later calls add the total `dy` to that
    // start instead of to the current height. For example, a start of 100 and `dy` of 100 stores
    // 180, the maximum, and `dy` of −70 stores 52, the minimum.
    if (!m_dragStartHeight)
        m_dragStartHeight = *m_textHeight;
    *m_textHeight = std::clamp(*m_dragStartHeight + dy, minimumTextHeight, maximumTextHeight);
    applyTextHeight();
    m_handle->move(m_text->width() - m_handle->width() - 4, m_text->height() - m_handle->height() - 3);
    if (finished)
        m_dragStartHeight.reset();
    Q_EMIT heightChanged();
}

int CaptionSegmentInlineEditor::fittingTextHeight() const
{
    // Chinese and Japanese come from a fallback font with taller lines than the field's own font: the field holds
    // two lines of the text as laid out, each at least the font's line spacing.
    const QString text = m_text->toPlainText();
    // Before layout the viewport may be 1 pixel or less wide; a width of 100000 is used then
    // instead. Empty text is measured as "M" so an empty field still gets a row height.
    const int width = m_text->viewport()->width() > 1 ? m_text->viewport()->width() : 100000;
    const TextLines lines = TextLines::layOut(text.isEmpty() ? QStringLiteral("M") : text, m_text->font(), width, 2);
    int row = QFontMetrics(m_text->font()).lineSpacing();
    for (double h : lines.heights)
        row = std::max(row, TextLines::rowHeight(h, m_text->font()));
    // The height is 4 + 18 + 2 rows: a row of 17 gives 56, while a row of 14 gives 50, which is
    // raised to 52.
    return std::max(minimumTextHeight, CaptionSegmentTextInput::topInset + CaptionSegmentTextInput::bottomInset + 2 * row);
}

void CaptionSegmentInlineEditor::applyTextHeight()
{
    const int fitting = fittingTextHeight();
    // `std::clamp` needs its lower bound no greater than its upper one, so the upper bound is
    // raised to `fitting` when the text needs more than 180. For example, a shared 60 with a
    // fitting 56 shows 60, while a fitting 200 shows 200.
    const int height = std::clamp(*m_textHeight, fitting, std::max(fitting, maximumTextHeight));
    // The fixed height and the grip move change only when the height actually differs.
    if (m_text->minimumHeight() != height || m_text->maximumHeight() != height) {
        m_text->setFixedHeight(height);
        if (m_handle)
            m_handle->move(m_text->width() - m_handle->width() - 4, m_text->height() - m_handle->height() - 3);
    }
}

bool CaptionSegmentInlineEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The global position is used because the grip moves with the field during the drag. A press
    // starts the drag with `dy` 0; moves and the release measure from the press. Returning true
    // keeps these events from the grip itself.
    if (watched == m_handle) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_dragStartY = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
            dragHandle(0, false);
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            dragHandle(int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - m_dragStartY, false);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            dragHandle(int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - m_dragStartY, true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumaro
