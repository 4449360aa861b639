#include "ui/editor/CaptionSegmentListView.h"

#include "captions/TimecodeFormatter.h"
#include "support/Text.h"
#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/editor/CaptionSegmentInlineEditor.h"
#include "ui/editor/CaptionTimelineCanvas.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/Scrim.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace lumaro {

namespace {

constexpr int multiActionsHeight = 48;

QString timeText(const CaptionDraftSegment& s)
{
    if (!s.startTime)
        return QStringLiteral("--:--.--");
    if (!s.endTime)
        return TimecodeFormatter::string(*s.startTime);
    return TimecodeFormatter::string(*s.startTime) + QStringLiteral(" - ") + TimecodeFormatter::string(*s.endTime);
}

QString rowText(const CaptionDraftSegment& s)
{
    const QString t = trimmed(s.text);
    return t.isEmpty() ? QStringLiteral(" ") : t;
}

QFont previewFont()
{
    return LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
}

QMargins previewShadowMargins()
{
    const int blur = CaptionSegmentDragPreview::shadowRadius * 2;
    return { blur, blur - CaptionSegmentDragPreview::shadowOffsetY, blur,
        blur + CaptionSegmentDragPreview::shadowOffsetY };
}

} // namespace

// --- Drag preview -----------------------------------------------------------------------------

QRect CaptionSegmentDragPreview::cardRect(const CaptionDraftSegment&)
{
    const QFontMetrics metrics(previewFont());
    const QMargins m = previewShadowMargins();
    return QRect(m.left(), m.top(), width, 7 + metrics.height() + 7);
}

QPixmap CaptionSegmentDragPreview::pixmap(const CaptionDraftSegment& segment, qreal devicePixelRatio)
{
    const QRect card = cardRect(segment);
    const QSize size = card.marginsAdded(previewShadowMargins()).size();
    QPixmap image(size * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintCachedShadow(p, card, GlassShape::rounded(7),
        { double(shadowRadius), double(shadowOffsetY), QColor(0, 0, 0, int(0.18 * 255)) }, true);
    QPainterPath path;
    path.addRoundedRect(card, 7, 7);
    p.fillPath(path, LumaroStyle::accent());
    const QFont font = previewFont();
    const QFontMetrics metrics(font);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect content = card.adjusted(10, 7, -10, -7);
    p.drawText(QRect(content.left(), content.top(), 24, content.height()), Qt::AlignRight | Qt::AlignVCenter,
        QString::number(segment.index));
    const QRect textRect(
        content.left() + 24 + 8, content.top(), std::max(0, content.width() - 24 - 8), content.height());
    // The kit's line, as the row draws it: a joined emoji is one picture.
    TextLines::drawLine(
        p, textRect, TextLines::layOut(rowText(segment).simplified(), font, textRect.width(), 1).lines.value(0), font);
    return image;
}

bool CaptionRowDragMoveReporter::eventFilter(QObject* watched, QEvent* event)
{
    // A move reaches a window (the drag image under the pointer, or a window it passes over) before any widget;
    // counting windows only reports each move once.
    if ((event->type() == QEvent::MouseMove || event->type() == QEvent::DragMove) && watched->isWindowType() && m_moved)
        m_moved();
    return false;
}

// --- Rows -------------------------------------------------------------------------------------

namespace {

// The caption list for a screen reader: every caption is an item, not only the one being edited;
// the inline editor and the selection bar follow them.
QAccessibleInterface* captionRowsAccessibleFactory(const QString&, QObject* object)
{
    auto* rows = qobject_cast<CaptionSegmentRows*>(object);
    if (!rows)
        return nullptr;
    const QPointer<CaptionSegmentRows> r(rows);
    const QPointer<CaptionEditorController> c(rows->controller());
    AccessibleItems items;
    items.count = [c] { return c ? int(c->segments().size()) : 0; };
    items.name = [r](int i) { return r->accessibleRowName(i); };
    items.rect = [r, c](int i) { return r->rowRect(c->segments()[i].id).value_or(QRect()); };
    items.current = [r] { return int(r->currentRow()); };
    items.isSelected = [c](int i) { return c->selectedSegmentIDs().contains(c->segments()[i].id); };
    items.press = [r](int i) { r->chooseRow(i); };
    // The row the keyboard is on says how many captions are selected.
    items.description = [r](int i) { return i == r->currentRow() ? r->selectionDescription() : QString(); };
    items.listName = [c] { return localized(c->language(), "Caption List"); };
    return accessibleItemList(rows, std::move(items));
}

} // namespace

CaptionSegmentRows::CaptionSegmentRows(CaptionEditorController* controller, const QString& windowToken, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_windowToken(windowToken)
{
    // Reached by Tab: the arrows choose the caption before or after, Home and End the first and last.
    setFocusPolicy(Qt::TabFocus);
    installAccessibleFactoryOnce(&captionRowsAccessibleFactory);
    m_multiActions = new QWidget(this);
    m_multiMerge = new LumaroToolbarCircleButton(QString(), QStringLiteral("arrow.triangle.merge"), {}, m_multiActions);
    m_multiDelete = new LumaroToolbarCircleButton(QString(), QStringLiteral("trash"), {}, m_multiActions);
    auto* actions = new QHBoxLayout(m_multiActions);
    actions->setContentsMargins(8, 8, 8, 8);
    actions->setSpacing(12);
    actions->addStretch(1);
    actions->addWidget(m_multiMerge);
    actions->addWidget(m_multiDelete);
    actions->addStretch(1);
    m_multiActions->hide();
    LumaroStyle::setLiesOnAccent(m_multiActions, true); // the bar is painted in the accent
    connect(m_multiMerge, &QAbstractButton::clicked, this, &CaptionSegmentRows::mergeSelection);
    connect(m_multiDelete, &QAbstractButton::clicked, this, &CaptionSegmentRows::deleteRequested);

    connect(controller, &CaptionEditorController::segmentsChanged, this, &CaptionSegmentRows::relayout);
    connect(controller, &CaptionEditorController::selectionChanged, this, [this] {
        if (!m_keepsKeyboardRow) {
            m_keyboardRow.reset();
            m_shownRow.reset();
        }
        relayout();
    });
    relayout();
}

QSize CaptionSegmentRows::sizeHint() const
{
    return { 256, m_contentHeight };
}

int CaptionSegmentRows::textWidth(int rowWidth)
{
    return std::max(20, rowWidth - 8 - 28 - 12 - 8);
}

TextLines CaptionSegmentRows::textLines(const CaptionDraftSegment& segment, int rowWidth, const QFont& font)
{
    return TextLines::layOut(rowText(segment), font, textWidth(rowWidth), 2);
}

int CaptionSegmentRows::plainRowHeight(const CaptionDraftSegment& segment, int width) const
{
    const QFont textFont = LumaroStyle::font(TextStyle::callout);
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        m_textHeightCache.clear();
        const QFontMetrics time(LumaroStyle::font(TextStyle::caption2, QFont::Medium));
        m_rowChrome = 5 + time.height() + 3 + 5;
        m_oneLineHeight = TextLines::rowHeight(0, textFont);
    }
    // Not laid out yet (no width): measuring thousands of texts for nothing would only slow the opening.
    if (width <= 0)
        return m_rowChrome + m_oneLineHeight;
    // As high as its lines are laid out (at most two): a line of Chinese or Japanese is taller than one of the
    // Latin font.
    const auto cached = m_textHeightCache.constFind(segment.text);
    int text;
    if (cached != m_textHeightCache.constEnd()) {
        text = *cached;
    } else {
        text = TextLines::rowsHeight(rowText(segment), textFont, textWidth(width), 2);
        if (m_textHeightCache.size() > 50000)
            m_textHeightCache.clear();
        m_textHeightCache.insert(segment.text, text);
    }
    return m_rowChrome + text;
}

void CaptionSegmentRows::syncEditor()
{
    const auto& ids = m_controller->selectedSegmentIDs();
    const auto& primary = m_controller->selectedSegmentID();
    std::optional<CaptionDraftSegment> editing;
    if (ids.size() == 1 && primary && ids.contains(*primary))
        editing = m_controller->selectedPlaybackSegment();
    bool editorHadFocus = false;
    if (m_editor && (!editing || m_editor->segmentID() != editing->id)) {
        // The keyboard stays in the list (and moves on to the next editor) rather than leaving
        // for whatever follows in the window.
        editorHadFocus = m_editor->isAncestorOf(QApplication::focusWidget());
        if (editorHadFocus)
            setFocus(Qt::OtherFocusReason);
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (!editing)
        return;
    if (!m_editor) {
        m_editor = new CaptionSegmentInlineEditor(m_controller, editing->id, &m_textInputHeight, this);
        // Tab goes from the list into the chosen caption's fields.
        QWidget::setTabOrder(this, m_editor);
        if (editorHadFocus)
            QTimer::singleShot(0, m_editor, [editor = m_editor] {
                if (editor && editor->isVisible())
                    editor->textInput()->setFocus(Qt::OtherFocusReason);
            });
        connect(m_editor, &CaptionSegmentInlineEditor::deleteRequested, this, &CaptionSegmentRows::deleteRequested);
        connect(m_editor, &CaptionSegmentInlineEditor::heightChanged, this, &CaptionSegmentRows::relayout);
        // Shown once it is in its row (relayout): never for a moment somewhere else under the pointer.
    }
    m_editor->setSegment(*editing);
}

QRect CaptionSegmentRows::shownBand() const
{
    if (!isVisible())
        return {};
    // Some room past the edges, so that a short scroll finds its rows measured.
    const QRect shown = visibleRegion().boundingRect();
    return shown.isEmpty() ? QRect() : shown.adjusted(0, -shown.height() / 2, 0, shown.height() / 2);
}

void CaptionSegmentRows::measureShownRows()
{
    m_measureQueued = false;
    const QRect band = shownBand();
    const QList<CaptionDraftSegment>& segments = m_controller->segments();
    if (band.isEmpty() || m_measuring || m_plainMeasured.size() != m_rows.size() || segments.size() != m_rows.size()
        || m_measuredWidth <= 0 || m_measuredWidth != std::max(0, width() - 2 * sideMargin))
        return;
    // The row that stays where it is on screen: the one a key showed, else the one under the pointer, else the
    // first one shown.
    const QRect shown = visibleRegion().boundingRect();
    QPoint anchorPoint = mapFromGlobal(QCursor::pos());
    if (!shown.contains(anchorPoint))
        anchorPoint = shown.topLeft();
    if (const auto row = m_shownRow ? m_rowIndex.constFind(*m_shownRow) : m_rowIndex.constEnd();
        row != m_rowIndex.constEnd() && m_rows[*row].top < shown.bottom()
        && m_rows[*row].top + m_rows[*row].height > shown.top())
        anchorPoint = QPoint(sideMargin, std::max(m_rows[*row].top, shown.top()));
    auto first = std::upper_bound(
        m_rows.begin(), m_rows.end(), band.top(), [](int y, const RowGeometry& r) { return y < r.top; });
    if (first != m_rows.begin())
        --first;
    // Only the rows that come into the band are measured; the rows below them move by what they grew.
    QList<std::pair<qsizetype, int>> grown;
    int shift = 0;
    int shiftAboveAnchor = 0;
    for (auto it = first; it != m_rows.end() && it->top + shift <= band.bottom(); ++it) {
        const qsizetype i = it - m_rows.begin();
        if (m_plainHeights[i] < 0 || m_plainMeasured[i])
            continue;
        m_plainMeasured[i] = true;
        const int delta = plainRowHeight(segments[i], m_measuredWidth) - m_plainHeights[i];
        if (delta == 0)
            continue;
        if (it->top + it->height <= anchorPoint.y())
            shiftAboveAnchor += delta;
        shift += delta;
        grown.append({ i, delta });
    }
    if (grown.isEmpty())
        return;
    int moved = 0;
    qsizetype next = 0;
    for (qsizetype i = grown.first().first; i < m_rows.size(); ++i) {
        m_rows[i].top += moved;
        if (next < grown.size() && grown[next].first == i) {
            m_plainHeights[i] += grown[next].second;
            m_rows[i].height += grown[next].second;
            moved += grown[next].second;
            ++next;
        }
    }
    // What sits in a row (the editor, the bar of a multiple selection) moves with it: placed from
    // its row's new top, as relayout places it.
    if (m_editor && m_editor->isVisible()) {
        if (const auto row = m_rowIndex.constFind(m_editor->segmentID()); row != m_rowIndex.constEnd())
            m_editor->move(m_editor->x(), m_rows[*row].top + 12);
    }
    if (m_multiActions->isVisible() && m_controller->selectedSegmentID()) {
        if (const auto row = m_rowIndex.constFind(*m_controller->selectedSegmentID()); row != m_rowIndex.constEnd())
            m_multiActions->move(m_multiActions->x(), m_rows[*row].top + m_plainHeights[*row] + spacing);
    }
    m_contentHeight += moved;
    m_measuring = true;
    setFixedHeight(m_contentHeight);
    if (m_scrollArea && shiftAboveAnchor != 0) {
        QScrollBar* bar = m_scrollArea->verticalScrollBar();
        bar->setValue(bar->value() + shiftAboveAnchor);
    }
    m_measuring = false;
    update();
    keepShownRowInView();
}

void CaptionSegmentRows::relayout()
{
    syncEditor();
    if (!m_followsScrolling && isVisible()) {
        // Rows that come on screen by a scroll are measured then.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                    &CaptionSegmentRows::measureShownRows);
                m_scrollArea = scroll;
                m_followsScrolling = true;
                break;
            }
        }
    }
    const QList<RowGeometry> previousRows = m_rows;
    const QList<CaptionDraftSegment> previous = m_paintedSegments;
    const QList<int> previousPlainHeights = m_plainHeights;
    const QList<bool> previousMeasured = m_plainMeasured;
    // Only the rows on screen are measured: a draft may hold hundreds of thousands of captions. The
    // others count as one line until they come on screen.
    const QRect band = shownBand();
    const QList<CaptionDraftSegment>& segments = m_controller->segments();
    const int w = std::max(0, width() - 2 * sideMargin);
    // Texts are measured only once the rows are on screen at their real width.
    const int measured = isVisible() ? w : 0;
    const bool sameWidth = measured == m_measuredWidth;
    const auto& ids = m_controller->selectedSegmentIDs();
    const auto& primary = m_controller->selectedSegmentID();
    const bool showsMulti = ids.size() >= 2 && primary.has_value();
    const std::optional<QUuid> editing = m_editor ? std::optional<QUuid>(m_editor->segmentID()) : std::nullopt;
    m_rows.clear();
    m_rows.reserve(segments.size());
    m_plainHeights.resize(segments.size());
    m_plainMeasured.resize(segments.size());
    const int estimate = plainRowHeight(CaptionDraftSegment(), measured);
    // An edit changes one run of captions (a text, times, an added, merged or deleted caption): the rows before it
    // and after it are the previous rows, those after it moved by what the count changed.
    const qsizetype count = segments.size();
    const qsizetype before = previous.size();
    qsizetype head = 0;
    while (head < std::min(count, before) && previous[head].id == segments[head].id)
        ++head;
    qsizetype tail = 0;
    while (tail < std::min(count, before) - head && previous[before - 1 - tail].id == segments[count - 1 - tail].id)
        ++tail;
    const auto previousRow = [&](qsizetype i) -> qsizetype {
        if (i < head)
            return i;
        return i >= count - tail ? i - (count - before) : -1;
    };
    // The index by id follows that run alone. It is out of use while the rows are laid out.
    const bool keepsIndex = m_rowIndex.size() == before;
    QHash<QUuid, int> keptIndex;
    if (keepsIndex) {
        keptIndex = std::exchange(m_rowIndex, {});
        for (qsizetype i = head; i < before - tail; ++i)
            keptIndex.remove(previous[i].id);
        if (count != before)
            for (auto it = keptIndex.begin(); it != keptIndex.end(); ++it)
                if (*it >= head)
                    *it += int(count - before);
    }
    m_rowIndex.clear();
    if (!keepsIndex)
        m_rowIndex.reserve(count);
    int y = topMargin;
    bool placedMulti = false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const CaptionDraftSegment& s = segments[i];
        int h;
        if (editing && *editing == s.id) {
            m_editor->setFixedWidth(std::max(0, w - 24 - 28 - 12));
            const int editorHeight = m_editor->sizeHint().height();
            m_editor->setGeometry(sideMargin + 12 + 28 + 12, y + 12, std::max(0, w - 24 - 28 - 12), editorHeight);
            m_editor->refreshEnabling();
            if (m_editor->isHidden())
                m_editor->show();
            h = editorHeight + 24;
            m_plainHeights[i] = -1;
            m_plainMeasured[i] = false;
        } else {
            // A row keeps its height while its text is the same (a drag changes only times).
            const qsizetype p = previousRow(i);
            const bool known = sameWidth && p >= 0 && previousPlainHeights[p] >= 0 && previous[p].text == s.text;
            const bool shown = measured > 0 && y <= band.bottom() && y + estimate >= band.top();
            if (known && (previousMeasured[p] || !shown)) {
                h = previousPlainHeights[p];
                m_plainMeasured[i] = previousMeasured[p];
            } else if (shown || (measured > 0 && m_textHeightCache.contains(s.text))) {
                h = plainRowHeight(s, measured);
                m_plainMeasured[i] = true;
            } else {
                h = measured > 0 ? estimate : plainRowHeight(s, measured);
                m_plainMeasured[i] = false;
            }
            m_plainHeights[i] = h;
            if (showsMulti && *primary == s.id) {
                m_multiActions->setGeometry(sideMargin, y + h + spacing, w, multiActionsHeight);
                h += spacing + multiActionsHeight;
                placedMulti = true;
            }
        }
        if (keepsIndex ? i >= head && i < count - tail : true)
            (keepsIndex ? keptIndex : m_rowIndex).insert(s.id, int(m_rows.size()));
        m_rows.append({ s.id, y, h });
        y += h + spacing;
    }
    if (keepsIndex)
        m_rowIndex = std::move(keptIndex);
    // The keyboard stays in the list when the bar it is on goes (a merge, a delete), rather than passing on to the
    // next control: a caption's field, where the next Space would type.
    if (!placedMulti && m_multiActions->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    m_multiActions->setVisible(placedMulti);
    if (placedMulti)
        m_multiMerge->setEnabled(m_controller->canMergeSelectedSegments());
    m_contentHeight = y - (m_rows.isEmpty() ? 0 : spacing) + bottomMargin;
    setFixedHeight(m_contentHeight);
    keepShownRowInView();

    // Repaint only the rows that look different. The editing row shows its number only (the editor shows the rest),
    // so typing in the editor or dragging its bar repaints nothing here.
    m_paintedSegments = segments;
    if (previousRows != m_rows || ids != m_paintedSelection || editing != m_paintedEditor
        || placedMulti != m_paintedMulti) {
        m_paintedSelection = ids;
        m_paintedEditor = editing;
        m_paintedMulti = placedMulti;
        update();
        return;
    }
    QRegion dirty;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const CaptionDraftSegment& now = segments[i];
        const CaptionDraftSegment& before = previous[i];
        const bool same = (editing && *editing == now.id)
            ? before.index == now.index
            : (before.index == now.index && before.startTime == now.startTime && before.endTime == now.endTime
                && before.text == now.text);
        if (!same)
            dirty += QRect(sideMargin, m_rows[i].top, w, m_rows[i].height);
    }
    if (!dirty.isEmpty())
        update(dirty);
}

void CaptionSegmentRows::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_measuredWidth != std::max(0, width() - 2 * sideMargin))
        relayout();
}

void CaptionSegmentRows::resizeEvent(QResizeEvent* event)
{
    // Only the width lays the rows out; the height is the rows' own (set by relayout itself).
    if (event->size().width() != event->oldSize().width())
        relayout();
}

std::optional<QRect> CaptionSegmentRows::rowRect(const QUuid& id) const
{
    const auto it = m_rowIndex.constFind(id);
    if (it == m_rowIndex.constEnd())
        return std::nullopt;
    const RowGeometry& r = m_rows[*it];
    return QRect(sideMargin, r.top, std::max(0, width() - 2 * sideMargin), r.height);
}

std::optional<QUuid> CaptionSegmentRows::rowAt(QPoint point) const
{
    const auto it = std::upper_bound(
        m_rows.begin(), m_rows.end(), point.y(), [](int y, const RowGeometry& r) { return y < r.top; });
    if (it == m_rows.begin())
        return std::nullopt;
    const RowGeometry& r = *(it - 1);
    if (point.y() >= r.top + r.height || point.x() < sideMargin || point.x() > width() - sideMargin)
        return std::nullopt;
    return r.id;
}

void CaptionSegmentRows::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const QColor accent = LumaroStyle::accent();
    const QColor onAccent = LumaroStyle::onAccent();
    const QFont numberFont = LumaroStyle::font(TextStyle::callout, QFont::Medium);
    const QFont timeFont = LumaroStyle::font(TextStyle::caption2, QFont::Medium);
    const QFont textFont = LumaroStyle::font(TextStyle::callout);
    const QFontMetrics numberMetrics(numberFont);
    const QFontMetrics timeMetrics(timeFont);
    const auto& segments = m_controller->segments();
    const auto hanForms = m_controller->hanForms();
    const auto& ids = m_controller->selectedSegmentIDs();
    const QRect area = event->rect();
    auto it = std::upper_bound(
        m_rows.begin(), m_rows.end(), area.top(), [](int y, const RowGeometry& r) { return y < r.top; });
    if (it != m_rows.begin())
        --it;
    for (; it != m_rows.end() && it->top <= area.bottom(); ++it) {
        const qsizetype index = it - m_rows.begin();
        if (index >= segments.size())
            break;
        if (!m_measureQueued && index < m_plainMeasured.size() && m_plainHeights[index] >= 0
            && !m_plainMeasured[index]) {
            // Not laid out from inside a paint: on the next turn.
            m_measureQueued = true;
            QTimer::singleShot(0, this, &CaptionSegmentRows::measureShownRows);
        }
        const CaptionDraftSegment& s = segments[index];
        const bool editing = m_editor && m_editor->segmentID() == s.id;
        const bool selected = ids.contains(s.id);
        int rowHeight = it->height;
        if (!editing && m_multiActions->isVisible() && m_controller->selectedSegmentID() == s.id)
            rowHeight -= spacing + multiActionsHeight;
        const QRect row(sideMargin, it->top, width() - 2 * sideMargin, rowHeight);
        if (selected || editing) {
            QPainterPath path;
            path.addRoundedRect(row, 12, 12);
            p.fillPath(path, accent);
        }
        if (!editing && m_multiActions->isVisible() && m_controller->selectedSegmentID() == s.id) {
            QPainterPath bar;
            bar.addRoundedRect(m_multiActions->geometry(), 12, 12);
            p.fillPath(bar, accent);
        }
        const int pad = editing ? 12 : 8;
        const int top = row.top() + (editing ? 12 : 5);
        const QColor muted = LumaroStyle::withOpacity(onAccent, 0.88);
        p.setFont(numberFont);
        p.setPen(selected || editing ? muted : LumaroStyle::secondaryText(scheme));
        const QString number = QString::number(s.index);
        p.drawText(QRect(row.left() + pad, top, 28, numberMetrics.height()), Qt::AlignLeft | Qt::AlignTop, number);
        if (editing)
            continue;
        const int textLeft = row.left() + pad + 28 + 12;
        const int textWidth = CaptionSegmentRows::textWidth(row.width());
        p.setFont(timeFont);
        p.setPen(selected ? muted : (!s.startTime ? LumaroStyle::warning(scheme) : LumaroStyle::secondaryText(scheme)));
        p.drawText(QRect(textLeft, top, textWidth, timeMetrics.height()), Qt::AlignLeft | Qt::AlignTop, timeText(s));
        p.setPen(selected ? onAccent : LumaroStyle::primaryText(scheme));
        const int textTop = top + timeMetrics.height() + 3;
        // The lines its height was measured for: at most two, the second ending in "…" when more follows.
        const QFont font = LumaroStyle::fontForText(textFont, s.text, hanForms);
        textLines(s, row.width(), font)
            .draw(p, QRect(textLeft, textTop, textWidth, row.bottom() - 5 - textTop + 1), font);
    }
    // The row the keyboard is on carries the focus ring while the list has the keyboard.
    if (const qsizetype current = hasFocus() ? currentRow() : -1; current >= 0) {
        if (const auto r = rowRect(segments[current].id))
            LumaroStyle::paintFocusRing(p, QRectF(*r), 12, scheme);
    }
}

void CaptionSegmentRows::wheelEvent(QWheelEvent* event)
{
    // The learner scrolls on their own: the row a key showed may leave the view.
    m_shownRow.reset();
    event->ignore(); // the scroll area scrolls
}

void CaptionSegmentRows::mousePressEvent(QMouseEvent* event)
{
    m_shownRow.reset();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->position().toPoint();
    m_pressID = rowAt(*m_pressPoint);
    if (!m_pressID)
        return;
    m_controller->clickSegment(*m_pressID, event->modifiers());
    m_controller->requestTimelineReveal();
}

void CaptionSegmentRows::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressPoint || !m_pressID || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - *m_pressPoint).manhattanLength() < 3)
        return;
    m_controller->pauseAudio();
    const QUuid id = *m_pressID;
    m_pressPoint.reset();
    m_pressID.reset();
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(CaptionTimelineCanvas::segmentMimeType(), CaptionTimelineCanvas::segmentMimeData(m_windowToken, id));
    drag->setMimeData(mime);
    if (const auto row = m_rowIndex.constFind(id); row != m_rowIndex.constEnd()) {
        const CaptionDraftSegment& segment = m_controller->segments()[*row];
        const QPixmap preview = CaptionSegmentDragPreview::pixmap(segment, devicePixelRatioF());
        const QRect card = CaptionSegmentDragPreview::cardRect(segment);
        drag->setPixmap(preview);
        // The pointer holds the card by its number.
        drag->setHotSpot(QPoint(card.left() + 22, card.center().y()));
    }
    // Every move of the drag pauses the audio again, as its start did (playback may have been started from the menu
    // meanwhile). The reporter goes in once the drag's loop runs, so it sees the moves before the drag takes them.
    auto* reporter = new CaptionRowDragMoveReporter(
        [controller = m_controller] {
            if (controller->audio() && controller->audio()->isPlaying())
                controller->pauseAudio();
        },
        this);
    QTimer::singleShot(0, reporter, [reporter] { qApp->installEventFilter(reporter); });
    const QPointer<CaptionRowDragMoveReporter> guard(reporter);
    drag->exec(Qt::CopyAction);
    delete guard.data(); // already gone if the rows went during the drag
}

void CaptionSegmentRows::mouseReleaseEvent(QMouseEvent*)
{
    m_pressPoint.reset();
    m_pressID.reset();
}

QString CaptionSegmentRows::accessibleRowName(qsizetype index) const
{
    const auto& segments = m_controller->segments();
    if (index < 0 || index >= segments.size())
        return {};
    const CaptionDraftSegment& s = segments[index];
    return format(m_controller->language(), "Caption %d", { int(s.index) }) + QLatin1Char('\n') + timeText(s)
        + QLatin1Char('\n') + trimmed(s.text);
}

void CaptionSegmentRows::chooseRow(qsizetype index)
{
    const auto& segments = m_controller->segments();
    if (index < 0 || index >= segments.size())
        return;
    m_controller->clickSegment(segments[index].id, Qt::NoModifier);
    // The keyboard is on the chosen caption, also when it was chosen already (the selection then did not change).
    m_keyboardRow.reset();
    m_controller->requestTimelineReveal();
    showRow(index);
    announceFocusedItem(this, int(index));
    update();
}

void CaptionSegmentRows::showRow(qsizetype index)
{
    const auto& segments = m_controller->segments();
    if (index < 0 || index >= segments.size())
        return;
    m_shownRow = segments[index].id;
    keepShownRowInView();
}

void CaptionSegmentRows::yieldShownRow(const QUuid& id)
{
    if (m_shownRow != id)
        m_shownRow.reset();
}

int CaptionSegmentRows::roomBelowShownRow(int rowHeight) const
{
    // Clear of the fade over the bottom of the list where the view has room for it.
    const int view = m_scrollArea ? m_scrollArea->viewport()->height() : 0;
    return view >= rowHeight + bottomMargin + 2 * 8 ? bottomMargin : 0;
}

bool CaptionSegmentRows::isRowInView(qsizetype index) const
{
    if (!m_scrollArea || index < 0 || index >= m_rows.size())
        return false;
    QWidget* viewport = m_scrollArea->viewport();
    const RowGeometry& r = m_rows[index];
    const int top = mapTo(viewport, QPoint(0, r.top)).y();
    return top >= 0 && top + r.height + roomBelowShownRow(r.height) <= viewport->height();
}

void CaptionSegmentRows::keepShownRowInView()
{
    if (!m_shownRow || m_keepingShownRow || m_measuring || !m_scrollArea || !isVisible())
        return;
    const auto found = m_rowIndex.constFind(*m_shownRow);
    if (found == m_rowIndex.constEnd())
        return;
    const qsizetype index = *found;
    m_keepingShownRow = true;
    // Each scroll measures the rows that come on screen, which can move the row again; a few rounds settle it.
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    const int view = m_scrollArea->viewport()->height();
    for (int tries = 0; tries < 4 && !isRowInView(index); ++tries) {
        const RowGeometry& r = m_rows[index];
        if (r.top - 8 < bar->value())
            bar->setValue(r.top - 8);
        else
            bar->setValue(r.top + r.height + roomBelowShownRow(r.height) + 8 - view);
    }
    m_keepingShownRow = false;
}

qsizetype CaptionSegmentRows::currentRow() const
{
    for (const auto& id : { m_keyboardRow, m_controller->selectedSegmentID() }) {
        if (!id)
            continue;
        if (const auto found = m_rowIndex.constFind(*id); found != m_rowIndex.constEnd())
            return *found;
    }
    return -1;
}

QString CaptionSegmentRows::selectionDescription() const
{
    const qsizetype count = m_controller->selectedSegmentIDs().size();
    return count > 1 ? format(m_controller->language(), "%d captions selected", { int(count) }) : QString();
}

void CaptionSegmentRows::extendTo(qsizetype index)
{
    const auto& segments = m_controller->segments();
    if (index < 0 || index >= segments.size())
        return;
    m_controller->extendSelection(segments[index].id);
    m_keyboardRow.reset(); // on the run's new end, the primary caption
    m_controller->requestTimelineReveal();
    showRow(index);
    update();
}

void CaptionSegmentRows::toggleRow(qsizetype index)
{
    const auto& segments = m_controller->segments();
    if (index < 0 || index >= segments.size())
        return;
    const QUuid id = segments[index].id;
    // The rule of a Ctrl-click on the row, with the keyboard left on it: pressed again, it puts the caption back.
    m_keepsKeyboardRow = true;
    m_controller->clickSegment(id, Qt::ControlModifier);
    m_keepsKeyboardRow = false;
    m_keyboardRow = id;
    m_controller->requestTimelineReveal();
    update();
}

void CaptionSegmentRows::moveKeyboardRow(qsizetype index)
{
    const auto& segments = m_controller->segments();
    if (index < 0 || index >= segments.size())
        return;
    m_keyboardRow = segments[index].id;
    showRow(index);
    if (m_keyboardRow != m_controller->selectedSegmentID())
        Q_EMIT keyboardRowShownApart();
    update();
}

void CaptionSegmentRows::selectAll()
{
    const auto& segments = m_controller->segments();
    const qsizetype before = currentRow();
    const bool wasSelected = before >= 0 && m_controller->selectedSegmentIDs().contains(segments[before].id);
    const QString description = selectionDescription();
    m_controller->selectAllSegments(before >= 0 ? std::optional<QUuid>(segments[before].id) : std::nullopt);
    announceKeyboardRow(before, wasSelected, description);
    update();
}

void CaptionSegmentRows::mergeSelection()
{
    if (!m_controller->canMergeSelectedSegments())
        return;
    const bool hadKeyboard = hasFocus();
    m_controller->mergeSelectedSegments();
    // The keyboard goes to the merged caption's row, chosen alone; its fields stay a Tab away.
    const qsizetype row = currentRow();
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason); // a reader hears the row as the list takes the keyboard
    else if (hadKeyboard)
        announceFocusedItem(this, int(row));
    showRow(row);
    update();
}

void CaptionSegmentRows::announceKeyboardRow(qsizetype before, bool wasSelected, const QString& descriptionBefore)
{
    if (!QAccessible::isActive() || !hasFocus())
        return;
    const qsizetype now = currentRow();
    if (now != before) {
        announceFocusedItem(this, int(now));
        return;
    }
    if (now < 0)
        return;
    if (m_controller->selectedSegmentIDs().contains(m_controller->segments()[now].id) != wasSelected) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(int(now));
        QAccessible::updateAccessibility(&event);
    }
    if (selectionDescription() != descriptionBefore) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        event.setChild(int(now));
        QAccessible::updateAccessibility(&event);
    }
}

void CaptionSegmentRows::keyPressEvent(QKeyEvent* event)
{
    const auto& segments = m_controller->segments();
    if (segments.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    const qsizetype current = currentRow();
    const bool wasSelected = current >= 0 && m_controller->selectedSegmentIDs().contains(segments[current].id);
    const QString description = selectionDescription();
    // Space with Ctrl takes the keyboard's caption out of the selection or puts it back; with Shift it extends the
    // selection to it.
    if (event->key() == Qt::Key_Space && (shift || modifiers == Qt::ControlModifier)) {
        if (shift)
            extendTo(current);
        else
            toggleRow(current);
        announceKeyboardRow(current, wasSelected, description);
        event->accept();
        return;
    }
    const bool control = modifiers == Qt::ControlModifier;
    if (modifiers != Qt::NoModifier && !shift && !control) {
        QWidget::keyPressEvent(event);
        return;
    }
    const qsizetype last = segments.size() - 1;
    qsizetype target = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current < 0 ? 0 : std::max<qsizetype>(0, current - 1);
        break;
    case Qt::Key_Down:
        target = current < 0 ? 0 : std::min(last, current + 1);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        target = current < 0 ? 0 : pageFrom(current, event->key() == Qt::Key_PageDown ? 1 : -1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Alone, the key chooses the caption; with Shift it extends the selection from its anchor to it; with Ctrl only
    // the keyboard moves, and Ctrl+Space then takes the caption it is on into the selection or out of it.
    if (control) {
        moveKeyboardRow(target);
        announceKeyboardRow(current, wasSelected, description);
    } else if (shift) {
        extendTo(target);
        announceKeyboardRow(current, wasSelected, description);
    } else {
        chooseRow(target);
    }
    event->accept();
}

qsizetype CaptionSegmentRows::pageFrom(qsizetype row, int direction) const
{
    // The row a view's height away: the one whose top is nearest to where the current row's top goes.
    const int page = std::max(1, parentWidget() ? parentWidget()->height() : height()); // the scroll area's view
    const int target = m_rows[row].top + direction * page;
    const auto it
        = std::upper_bound(m_rows.begin(), m_rows.end(), target, [](int y, const RowGeometry& r) { return y < r.top; });
    qsizetype found = std::max<qsizetype>(0, (it - m_rows.begin()) - 1);
    // At least one row on, however tall the rows.
    if (direction > 0)
        found = std::max(found, row + 1);
    else if (found >= row)
        found = row - 1;
    return std::clamp<qsizetype>(found, 0, m_rows.size() - 1);
}

void CaptionSegmentRows::focusInEvent(QFocusEvent* event)
{
    // Focus alone chooses nothing: the first arrow does. A screen reader hears the chosen caption.
    QWidget::focusInEvent(event);
    announceFocusInOnItem(this, [this] { return int(currentRow()); });
    update();
}

void CaptionSegmentRows::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

// --- List -------------------------------------------------------------------------------------

CaptionSegmentListView::CaptionSegmentListView(
    CaptionEditorController* controller, const QString& windowToken, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    m_title = new QLabel(this);
    m_title->setFont(LumaroStyle::font(TextStyle::headline));
    m_count = new QLabel(this);
    m_count->setFont(LumaroStyle::font(TextStyle::headline, QFont::DemiBold));
    m_cancel = new LumaroBackHoverIconButton(QString(), QStringLiteral("xmark"), {}, this);
    m_save = new LumaroBackHoverIconButton(QString(), QStringLiteral("checkmark"), {}, this);
    auto* header = new QHBoxLayout;
    m_header = header;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(12);
    header->addWidget(m_title);
    header->addWidget(m_count);
    header->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    header->addLayout(actions);

    m_rows = new CaptionSegmentRows(controller, windowToken);
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own: focus moves through what it holds
    m_scroll->setWidget(m_rows);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows lie on the list's own bar background; the bottom of the column fades out under a scrim.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    m_scrim = lumaroScrollEdgeScrims(m_scroll, 0, CaptionSegmentRows::bottomMargin);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(divider);
    column->addWidget(m_scroll, 1);

    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(160);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);

    connect(m_cancel, &QAbstractButton::clicked, this, &CaptionSegmentListView::cancelRequested);
    connect(m_save, &QAbstractButton::clicked, controller, &CaptionEditorController::saveToProject);
    connect(m_rows, &CaptionSegmentRows::deleteRequested, this, &CaptionSegmentListView::deleteRequested);
    // The keyboard went elsewhere by a key: a glide toward the primary row, or one still to start, would take its
    // row out of view.
    connect(m_rows, &CaptionSegmentRows::keyboardRowShownApart, this, [this] {
        ++m_centreRequest;
        m_scrollAnimation->stop();
    });
    connect(controller, &CaptionEditorController::segmentsChanged, this, &CaptionSegmentListView::refreshHeader);
    connect(controller, &CaptionEditorController::statusChanged, this, &CaptionSegmentListView::refreshHeader);
    connect(controller, &CaptionEditorController::selectionChanged, this, [this] {
        if (m_controller->selectedSegmentID() != m_lastPrimary)
            scrollToSelectedSegment();
    });
    connect(controller, &CaptionEditorController::listRevealRequested, this,
        &CaptionSegmentListView::scrollToSelectedSegment);
    retranslate();
    connect(controller, &CaptionEditorController::languageChanged, this, &CaptionSegmentListView::retranslate);
    refreshHeader();
    scrollToSelectedSegment();
}

void CaptionSegmentListView::retranslate()
{
    const LumaroLanguage language = m_controller->language();
    m_title->setText(localized(language, "Caption List"));
    m_header->invalidate();
    updateGeometry();
    m_cancel->setTitle(localized(language, "Cancel"));
    m_save->setTitle(localized(language, "Save"));
    m_rows->multiMergeButton()->setTitle(localized(language, "Merge"));
    m_rows->multiDeleteButton()->setTitle(localized(language, "Delete"));
}

QSize CaptionSegmentListView::sizeHint() const
{
    // The list's width, or more where the title and count of a language would be cut.
    return { std::max(listWidth, m_header->sizeHint().width()), QWidget::sizeHint().height() };
}

QSize CaptionSegmentListView::minimumSizeHint() const
{
    return { sizeHint().width(), QWidget::minimumSizeHint().height() };
}

void CaptionSegmentListView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), LumaroStyle::regularMaterial(LumaroStyle::colorScheme(this)));
}

void CaptionSegmentListView::refreshHeader()
{
    const QString count = QString::number(m_controller->segments().size());
    if (m_count->text() != count) {
        m_count->setText(count);
        m_header->invalidate(); // measured now, for the window's layout that asks next
        updateGeometry();
    }
    m_save->setEnabled(m_controller->canSave());
}

void CaptionSegmentListView::scrollToSelectedSegment()
{
    m_lastPrimary = m_controller->selectedSegmentID();
    const auto id = m_controller->selectedSegmentID();
    if (!id)
        return;
    const quint64 request = ++m_centreRequest;
    QTimer::singleShot(0, this, [this, id, request] {
        if (request != m_centreRequest)
            return;
        m_rows->yieldShownRow(*id);
        QScrollBar* bar = m_scroll->verticalScrollBar();
        const int viewport = m_scroll->viewport()->height();
        const auto rect = m_rows->rowRect(*id);
        if (!rect)
            return;
        // Where the bar centres the row; rows measured as they come on screen can move it.
        const auto centred = [&] {
            const QRect row = m_rows->rowRect(*id).value_or(*rect);
            return std::clamp(row.center().y() - viewport / 2, bar->minimum(), bar->maximum());
        };
        m_scrollAnimation->stop();
        // A row out of view comes on screen at once, just inside the edge it comes from: gliding through the rows
        // between would measure and paint them frame after frame (thousands, for a click far off on the
        // timeline). The short glide that follows centres it.
        int target = centred();
        for (int tries = 0; tries < 3; ++tries) {
            const QRect row = m_rows->rowRect(*id).value_or(*rect);
            const int top = row.top() - bar->value();
            if (top >= 0 && top + row.height() <= viewport)
                break;
            if (target > bar->value())
                bar->setValue(std::min(target, row.bottom() + 1 + 8 - viewport));
            else
                bar->setValue(std::max(target, row.top() - 8));
            target = centred();
        }
        if (target == bar->value())
            return;
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->start();
    });
}

} // namespace lumaro
