/*
 * Draws the caption timeline as a strip that scrolls sideways: a ruler of ticks and time labels,
 * one rounded bar per caption, a playhead, a marquee, and a frame that lights up while a row is
 * dragged over it. refresh copies the controller's segments, selection, zoom and duration into
 * m_interaction; the controller's signals, showing the widget and releasing the mouse all call it.
 * The interaction engine turns times into content x and hit-tests presses, while the canvas adds
 * or subtracts m_scrollOffset to move between view and content points. Every scroll, whether set
 * at once or animated, ends in applyScrollOffset, and m_updatingScrollBar keeps the scroll bar's
 * own signal from feeding back. A row dropped here is accepted only when it carries this window's
 * token, and that caption is placed at the time where it was dropped.
 */
#include "ui/editor/CaptionTimelineCanvas.h"

#include "captions/TimecodeFormatter.h"
#include "support/Text.h"
#include "support/Uuid.h"
#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/CaptionEditorController.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <climits>
#include <cmath>

namespace lumaro {

namespace {

// The timeline for a screen reader: a pane named the timeline, which has the keyboard itself (its arrows are not a
// list's) and tells the chosen caption as its description; its caption bars can be read and pressed one by one.
QAccessibleInterface* timelineAccessibleFactory(const QString&, QObject* object)
{
    // The factory is asked about every object; for anything that is not a canvas it answers
    // nullptr, so this factory gives that object no interface.
    auto* canvas = qobject_cast<CaptionTimelineCanvas*>(object);
    if (!canvas)
        return nullptr;
    // The callbacks can outlive the canvas. count, listName and listDescription check the guard
    // and answer 0 or an empty string once the canvas is gone.
    const QPointer<CaptionTimelineCanvas> t(canvas);
    AccessibleItems items;
    items.listRole = QAccessible::Pane;
    items.itemRole = QAccessible::Button;
    items.count = [t] { return t ? int(t->interaction().segments.size()) : 0; };
    items.name = [t](int i) { return t->accessibleBarName(i); };
    items.rect = [t](int i) { return t->barRect(i); };
    // A bar reads as selected when it is the primary caption or belongs to the wider selection.
    items.isSelected = [t](int i) {
        const auto& interaction = t->interaction();
        const QUuid id = interaction.segments[i].id;
        return interaction.selectedSegmentID == id || interaction.selectedSegmentIDs.contains(id);
    };
    items.press = [t](int i) { t->chooseBar(i); };
    items.listName = [t] { return t ? t->timelineName() : QString(); };
    items.listDescription = [t] { return t ? t->chosenCaptionDescription() : QString(); };
    return accessibleItemList(canvas, std::move(items));
}

using Engine = CaptionTimelineInteractionEngine;

// Bar and playhead fills: orange for a caption with no start time, teal for one not selected, red
// for the playhead.
const QColor orange(255, 149, 0);
const QColor teal(48, 176, 199);
const QColor red(255, 59, 48);

// The length of the platform's default animated scroll.
constexpr int scrollAnimationMs = 250;

// The hairline at 72% opacity, used for the ruler's lines and for the frame when it is not
// highlighted.
QColor separator(const QWidget* w)
{
    return LumaroStyle::withOpacity(LumaroStyle::hairline(LumaroStyle::colorScheme(w)), 0.72);
}

QFont rulerFont()
{
    return LumaroStyle::systemFont(11);
}

// Seconds between ruler ticks, chosen by the timeline's length. For 200 s it is 15, for 400 s it
// is 30, and for exactly 120 s it is 5, because each test is strict.
double tickInterval(double duration)
{
    if (duration > 300)
        return 30;
    if (duration > 120)
        return 15;
    return 5;
}

} // namespace

QString CaptionTimelineCanvas::segmentMimeType()
{
    return QStringLiteral("application/x-lumaro-caption-segment");
}

// The payload is the window token, a newline, then the caption's id; droppedSegmentID splits it at
// the first newline.
QByteArray CaptionTimelineCanvas::segmentMimeData(const QString& windowToken, const QUuid& id)
{
    return (windowToken + u'\n' + uuidText(id)).toUtf8();
}

CaptionTimelineCanvas::CaptionTimelineCanvas(
    CaptionEditorController* controller, const QString& windowToken, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_windowToken(windowToken)
    , m_scrollBar(new QScrollBar(Qt::Horizontal, this))
    , m_scrollAnimation(new QVariantAnimation(this))
{
    // Every animated scroll, from a caption reveal or from following the playhead, goes through
    // this one animation; its values land in applyScrollOffset.
    m_scrollAnimation->setDuration(scrollAnimationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { applyScrollOffset(value.toDouble()); });
    m_interaction.host = controller;
    setAcceptDrops(true);
    setMouseTracking(true);
    // Reached by Tab as well: Left and Right choose the caption before or after.
    setFocusPolicy(Qt::StrongFocus);
    installAccessibleFactoryOnce(&timelineAccessibleFactory);
    // Paints every pixel (the corners in the window's colour), so nothing behind it repaints with it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Starts from the controller's current reveal request, so only a request made later counts as
    // new in refresh.
    m_lastAutoScrolledRevealRequest = controller->selectedTimelineRevealRequest();
    // A change made by updateScrollBar itself is ignored. A drag of the bar stops any running
    // animation and takes the bar's whole-pixel value as the offset.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_updatingScrollBar)
            return;
        m_scrollAnimation->stop();
        m_scrollOffset = value;
        update();
    });
    const auto refreshLater = [this] { refresh(); };
    // Each of these signals re-reads everything through refresh. Playhead ticks go to
    // playheadMoved instead, which repaints only two thin strips.
    connect(controller, &CaptionEditorController::segmentsChanged, this, refreshLater);
    connect(controller, &CaptionEditorController::selectionChanged, this, refreshLater);
    connect(controller, &CaptionEditorController::zoomScaleChanged, this, refreshLater);
    connect(controller, &CaptionEditorController::timelineRevealRequested, this, refreshLater);
    if (CaptionEditorAudioController* audio = controller->audio()) {
        connect(audio, &CaptionEditorAudioController::currentTimeChanged, this, &CaptionTimelineCanvas::playheadMoved);
        connect(audio, &CaptionEditorAudioController::durationChanged, this, refreshLater);
    }
    refresh();
}

double CaptionTimelineCanvas::timelineHeight() const
{
    // The height above the scroll bar, never less than the engine's minimum.
    return std::max<double>(Engine::minimumHeight, height() - m_scrollBar->sizeHint().height());
}

double CaptionTimelineCanvas::visibleWidth() const
{
    return width();
}

double CaptionTimelineCanvas::contentWidth() const
{
    // The duration at the current zoom plus 80 points, and never narrower than the view. For
    // example, 60 s at 10 points per second gives 680.
    return std::max(visibleWidth(), m_interaction.timelineDuration * m_interaction.pointsPerSecond + 80);
}

double CaptionTimelineCanvas::contentX(double seconds) const
{
    // Content x of a time: the engine's left inset is added to seconds times points per second.
    return seconds * m_interaction.pointsPerSecond + Engine::leftInset;
}

QPointF CaptionTimelineCanvas::contentPoint(QPointF viewPoint) const
{
    return { viewPoint.x() + m_scrollOffset, viewPoint.y() };
}

QPointF CaptionTimelineCanvas::viewPoint(QPointF contentPoint) const
{
    return { contentPoint.x() - m_scrollOffset, contentPoint.y() };
}

// A 6-wide strip starting 2 left of floor(x). It covers the 2-wide playhead drawn at round(x): for
// x = 100.6 the strip spans 98–103 and the playhead spans 101–102.
QRect CaptionTimelineCanvas::playheadStrip(double seconds) const
{
    const double x = contentX(seconds) - m_scrollOffset;
    return QRect(int(std::floor(x)) - 2, 0, 6, height());
}

// While an animation runs, callers measure against the offset it is heading to, not the one on
// screen.
double CaptionTimelineCanvas::scrollTarget() const
{
    return isScrollAnimating() ? m_scrollAnimation->endValue().toDouble() : m_scrollOffset;
}

bool CaptionTimelineCanvas::isScrollAnimating() const
{
    return m_scrollAnimation->state() == QAbstractAnimation::Running;
}

void CaptionTimelineCanvas::setScrollOffset(double offset)
{
    m_scrollAnimation->stop();
    applyScrollOffset(offset);
}

// Rounded first, so a target equal to a running animation's end is recognised and that animation
// is not restarted with fresh easing. A target equal to the current offset only stops the
// animation.
void CaptionTimelineCanvas::animateScroll(double offset)
{
    offset = std::round(offset);
    if (isScrollAnimating() && m_scrollAnimation->endValue().toDouble() == offset)
        return;
    m_scrollAnimation->stop();
    if (offset == m_scrollOffset)
        return;
    m_scrollAnimation->setStartValue(m_scrollOffset);
    m_scrollAnimation->setEndValue(offset);
    m_scrollAnimation->start();
}

// Clamped to 0 through content width minus view width, and capped at INT_MAX / 2 so the scroll
// bar's int range can hold it. An unchanged offset triggers no repaint.
void CaptionTimelineCanvas::applyScrollOffset(double offset)
{
    const double maximum = std::max(0.0, contentWidth() - visibleWidth());
    // Whole pixels: lines stay crisp and fills aligned.
    offset = std::round(std::clamp(offset, 0.0, std::min(maximum, double(INT_MAX / 2))));
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    updateScrollBar();
    update();
}

// Same cap as applyScrollOffset. The flag makes the valueChanged handler skip the setValue below.
// One page is the view's width.
void CaptionTimelineCanvas::updateScrollBar()
{
    m_updatingScrollBar = true;
    const double maximum = std::min(std::max(0.0, contentWidth() - visibleWidth()), double(INT_MAX / 2));
    m_scrollBar->setRange(0, int(maximum));
    m_scrollBar->setPageStep(std::max(1, int(visibleWidth())));
    m_scrollBar->setSingleStep(20);
    m_scrollBar->setValue(int(m_scrollOffset));
    m_updatingScrollBar = false;
}

void CaptionTimelineCanvas::refresh()
{
    // Compared with what the screen shows, not with the engine's copy, which a drag has already moved.
    const QList<CaptionDraftSegment> previous = std::exchange(m_shownSegments, m_controller->segments());
    // The old selection, zoom, duration, offset and time decide between a full repaint and a
    // partial one; the old engine and offset let a zoom keep its anchor.
    const auto previousPrimary = m_interaction.selectedSegmentID;
    const QSet<QUuid> previousSelection = m_interaction.selectedSegmentIDs;
    const double previousScale = m_interaction.pointsPerSecond;
    const double previousDuration = m_interaction.timelineDuration;
    const double previousOffset = m_scrollOffset;
    const double previousTime = m_currentTime;
    const CaptionTimelineInteractionEngine previousEngine = m_interaction.engine();
    m_interaction.segments = m_shownSegments;
    m_interaction.selectedSegmentID = m_controller->selectedSegmentID();
    m_interaction.selectedSegmentIDs = m_controller->selectedSegmentIDs();
    m_interaction.pointsPerSecond = m_controller->zoomScale() * Engine::basePointsPerSecond;
    m_interaction.timelineDuration = m_controller->timelineDuration();
    m_interaction.timelineHeight = timelineHeight();
    if (CaptionEditorAudioController* audio = m_controller->audio())
        m_currentTime = audio->currentTime();
    // Only a visible zoom change keeps an anchor. keepZoomAnchor sets an offset that may be out of
    // range, so the clamp below comes after it.
    if (previousScale != m_interaction.pointsPerSecond && isVisible())
        keepZoomAnchor(previousEngine, previousOffset, previousTime);
    // Clamped again because a shorter duration or a lower zoom may have shrunk the content.
    m_scrollOffset = std::round(std::clamp(m_scrollOffset, 0.0, std::max(0.0, contentWidth() - visibleWidth())));
    updateScrollBar();

    tellChosenCaption();
    // Choosing what to scroll. With no primary caption, the remembered one is forgotten, so
    // choosing it again later scrolls to it. A new primary or a new reveal request reveals the
    // primary. Otherwise, during playback, the view follows the playhead.
    const int request = m_controller->selectedTimelineRevealRequest();
    const auto primary = m_interaction.selectedSegmentID;
    if (!isVisible()) {
        // Not laid out yet: the first refresh on screen scrolls (see showEvent).
    } else if (!primary) {
        m_lastAutoScrolledSegmentID.reset();
        m_lastAutoScrolledRevealRequest = request;
    } else if (primary != m_lastAutoScrolledSegmentID || request != m_lastAutoScrolledRevealRequest) {
        m_lastAutoScrolledSegmentID = primary;
        m_lastAutoScrolledRevealRequest = request;
        scrollSelectedSegmentToVisible();
    } else if (m_controller->audio() && m_controller->audio()->isPlaying()) {
        scrollPlayheadToVisible();
    }
    applyCursor();
    // When everything but bar contents is unchanged and the count is the same, only the bars that
    // differ repaint; anything else repaints the whole widget.
    const bool sameFrame = previousPrimary == m_interaction.selectedSegmentID
        && previousSelection == m_interaction.selectedSegmentIDs && previousScale == m_interaction.pointsPerSecond
        && previousDuration == m_interaction.timelineDuration && previousOffset == m_scrollOffset
        && previousTime == m_currentTime && previous.size() == m_interaction.segments.size();
    if (!sameFrame) {
        update();
        return;
    }
    // Only the bars that changed, where they were and where they are.
    const CaptionTimelineInteractionEngine engine = m_interaction.engine();
    QRegion dirty;
    for (qsizetype i = 0; i < previous.size(); ++i) {
        const CaptionDraftSegment& now = m_interaction.segments.at(i);
        if (previous[i] == now)
            continue;
        for (const QRectF& r : { engine.barRect(previous[i]), engine.barRect(now) })
            dirty += r.translated(-m_scrollOffset, 0).adjusted(-3, -3, 3, 3).toAlignedRect().intersected(rect());
    }
    if (!dirty.isEmpty())
        update(dirty);
}

QString CaptionTimelineCanvas::timelineName() const
{
    return localized(m_controller->language(), "Timeline");
}

// Empty when there is no primary caption or it is not in the shown segments.
QString CaptionTimelineCanvas::chosenCaptionDescription() const
{
    for (qsizetype i = 0; m_interaction.selectedSegmentID && i < m_interaction.segments.size(); ++i) {
        if (m_interaction.segments[i].id == *m_interaction.selectedSegmentID)
            return accessibleBarName(i);
    }
    return {};
}

void CaptionTimelineCanvas::tellChosenCaption()
{
    // Only a focused timeline with an active screen reader announces anything, and only when the
    // text differs from what was last told.
    if (!QAccessible::isActive() || !hasFocus())
        return;
    QString description = chosenCaptionDescription();
    if (description == m_toldDescription)
        return;
    m_toldDescription = std::move(description);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void CaptionTimelineCanvas::keepZoomAnchor(
    const CaptionTimelineInteractionEngine& before, double offsetBefore, double timeBefore)
{
    // What the learner was looking at stays where it was on screen: the selected caption when
    // any of it was in view, else the playhead when it was, else the middle of the view.
    const CaptionTimelineInteractionEngine after = m_interaction.engine();
    const double left = offsetBefore;
    const double right = offsetBefore + visibleWidth();
    std::optional<std::pair<double, double>> anchor; // content x before, content x after
    if (m_interaction.selectedSegmentID) {
        for (const CaptionDraftSegment& segment : m_interaction.segments) {
            if (segment.id != *m_interaction.selectedSegmentID)
                continue;
            const QRectF was = before.barRect(segment);
            // Any overlap with the old view counts, even a sliver of the bar.
            if (was.right() >= left && was.left() <= right)
                anchor = std::pair(was.center().x(), after.barRect(segment).center().x());
            break;
        }
    }
    if (!anchor) {
        const double playhead = before.x(timeBefore);
        // The playhead counts as an anchor only when there is audio.
        if (m_controller->audio() && playhead >= left && playhead <= right)
            anchor = std::pair(playhead, after.x(timeBefore));
    }
    if (!anchor) {
        const double middle = (left + right) / 2;
        // The time at the middle of the old view, recovered with the old scale, then placed with
        // the new one.
        const double seconds = (middle - CaptionTimelineInteractionEngine::leftInset) / before.pointsPerSecond();
        anchor = std::pair(middle, after.x(seconds));
    }
    m_scrollAnimation->stop();
    // The offset is set directly, without clamping or updating the scroll bar; refresh does both
    // right after this call.
    m_scrollOffset = anchor->second - (anchor->first - offsetBefore);
}

void CaptionTimelineCanvas::scrollSelectedSegmentToVisible()
{
    // While the button is down the view stays under the pointer: a press selects the bar it is on.
    if (m_mouseDown || !m_interaction.selectedSegmentID)
        return;
    const auto& segments = m_interaction.segments;
    const auto it = std::find_if(segments.begin(), segments.end(),
        [&](const CaptionDraftSegment& s) { return s.id == *m_interaction.selectedSegmentID; });
    if (it == segments.end())
        return;
    // The bar's hit area widened by 40 on each side, so a revealed bar keeps some room around it.
    const QRectF target = m_interaction.engine().hitRect(*it).adjusted(-40, 0, 40, 0);
    // While a scroll runs, the view is judged where it is going, so ticks and edits don't restart it.
    const double left = scrollTarget();
    const double right = left + visibleWidth();
    // The view moves only when the target comes within 24 of an edge. Example: a 600-wide view and
    // a 200-wide target centred at content x 900 give 900 − 300 = 600, clamped to 0 through the
    // largest offset.
    if (target.left() < left + 24 || target.right() > right - 24) {
        // Centred; one wider than the view (a long caption at a high zoom) shows its start, where its time is.
        const double wanted
            = target.width() > visibleWidth() ? target.left() : target.center().x() - visibleWidth() / 2;
        const double x = std::min(std::max(contentWidth() - visibleWidth(), 0.0), std::max(wanted, 0.0));
        animateScroll(x);
    }
}

void CaptionTimelineCanvas::scrollPlayheadToVisible()
{
    // The view moves once the playhead comes within 40 of either edge, then centres it. Example: a
    // playhead at content x 700 in a 600-wide view gives an offset of 400.
    const double x = contentX(m_currentTime);
    const double left = scrollTarget();
    if (x < left + 40 || x > left + visibleWidth() - 40)
        animateScroll(std::max(x - visibleWidth() / 2, 0.0));
}

void CaptionTimelineCanvas::playheadMoved(double seconds)
{
    if (seconds == m_currentTime)
        return;
    // The old strip is taken before m_currentTime changes, so the playhead's old position is
    // erased.
    const QRect before = playheadStrip(m_currentTime);
    m_currentTime = seconds;
    const double offset = m_scrollOffset;
    if (m_controller->audio() && m_controller->audio()->isPlaying())
        scrollPlayheadToVisible();
    // When the offset changed here, the scroll has already repainted the whole view; otherwise
    // only the old and new strips repaint.
    if (offset == m_scrollOffset)
        update(QRegion(before) + QRegion(playheadStrip(seconds)));
}

void CaptionTimelineCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // refresh skips scrolling while hidden, so the first refresh on screen is the one that reveals
    // the selection.
    refresh();
}

void CaptionTimelineCanvas::resizeEvent(QResizeEvent*)
{
    const int bar = m_scrollBar->sizeHint().height();
    // The scroll bar runs along the bottom, inset 8 at each side. Its width never goes below 0.
    m_scrollBar->setGeometry(8, height() - bar, std::max(0, width() - 16), bar);
    m_interaction.timelineHeight = timelineHeight();
    m_scrollOffset = std::round(std::clamp(m_scrollOffset, 0.0, std::max(0.0, contentWidth() - visibleWidth())));
    updateScrollBar();
}

// Each label is kept at the same time whatever part of the ruler is repainted, so the labels never
// jump while scrolling.
QList<CaptionTimelineCanvas::RulerLabel> CaptionTimelineCanvas::rulerLabels() const
{
    const double pps = m_interaction.pointsPerSecond;
    // Written as !(pps > 0) so that a NaN zoom also yields no labels.
    if (!(pps > 0))
        return {};
    const double interval = tickInterval(m_interaction.timelineDuration);
    const double lastTick = std::max(std::ceil(m_interaction.timelineDuration), interval);
    const QFontMetricsF metrics(rulerFont());
    // Labels are spaced for the widest the last one can be, so which are shown never depends on what is repainted.
    double digit = 0;
    // Every digit is counted at the width of the widest one, so the spacing does not depend on
    // which digits the last time label shows.
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    double widest = 0;
    for (const QChar c : TimecodeFormatter::string(lastTick))
        widest += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    constexpr double gap = 8;
    // Labels go every stride ticks, so the widest label plus an 8-point gap fits between two of
    // them. Example: widest 30, interval 5 s and 2 points per second give ceil(38 / 10) = 4, so
    // one label every 20 s.
    const int stride = std::max(1, int(std::ceil((widest + gap) / (interval * pps))));
    // Whole inside the frame, or not at all.
    const double left = m_scrollOffset + 1;
    const double right = m_scrollOffset + visibleWidth() - 1;
    // Ticks start at y 12 and are as tall as in paintEvent, so a label's top lies 3 below a tick's
    // foot.
    const double top = std::max(timelineHeight() - 12 - 3 - 16 - 4, 192.0) + 15;
    QList<RulerLabel> labels;
    // Starts at a multiple of stride, a label's width left of the view, so a label starting off
    // screen to the left is still tried.
    const double first = std::max(0.0, std::floor((left - widest - Engine::leftInset) / pps / interval / stride)) * stride;
    for (double k = first; k * interval <= lastTick; k += stride) {
        const double t = k * interval;
        const double x = contentX(t);
        if (x > right)
            break;
        const QString text = TimecodeFormatter::string(t);
        const QRectF rect(x, top, metrics.horizontalAdvance(text), 16);
        // A label that is cut by either edge is left out whole.
        if (rect.left() >= left && rect.right() <= right)
            labels.append({ t, text, rect });
    }
    return labels;
}

const QList<std::pair<double, double>>& CaptionTimelineCanvas::barSpans() const
{
    const QList<CaptionDraftSegment>& segments = m_interaction.segments;
    // Qt's implicit sharing makes this check reliable. The stored copy shares the list's data, so
    // an edit in place detaches and changes the pointer, and a list with other data has another
    // pointer.
    if (m_spannedSegments.constData() != segments.constData() || m_spannedSegments.size() != segments.size()) {
        m_barSpans.clear();
        m_barSpans.reserve(segments.size());
        for (const CaptionDraftSegment& s : segments) {
            const auto [start, end] = Engine::displayTimes(s);
            // Every span is at least the engine's minimum length, so a zero-length caption still
            // has a bar to test against.
            m_barSpans.append({ start, start + std::max(end - start, Engine::minimumLength) });
        }
        m_spannedSegments = segments;
    }
    return m_barSpans;
}

const QList<CaptionTimelineCanvas::RulerLabel>& CaptionTimelineCanvas::shownRulerLabels() const
{
    RulerLabels& c = m_rulerLabels;
    const QFont font = rulerFont();
    // Recomputed only when zoom, duration, offset, size or font changed, so repainting a playhead
    // strip does not measure the labels again.
    if (c.pointsPerSecond != m_interaction.pointsPerSecond || c.duration != m_interaction.timelineDuration
        || c.scrollOffset != m_scrollOffset || c.size != size() || c.font != font) {
        c.pointsPerSecond = m_interaction.pointsPerSecond;
        c.duration = m_interaction.timelineDuration;
        c.scrollOffset = m_scrollOffset;
        c.size = size();
        c.font = font;
        c.labels = rulerLabels();
    }
    return c.labels;
}

const TextLines& CaptionTimelineCanvas::shownBarLabel(
    const CaptionDraftSegment& segment, const QFont& font, QSizeF room) const
{
    // Bars come and go with the draft: past a bound, the labels of bars no longer shown are let go.
    if (m_barLabels.size() > 2 * m_interaction.segments.size() + 256)
        m_barLabels.clear();
    BarLabel& label = m_barLabels[segment.id];
    // Laid out again when text, number, room or font changed, or when the stored layout is empty
    // without being truncated, as a fresh entry is.
    if (label.text != segment.text || label.index != segment.index || label.room != room || label.font != font
        || (label.lines.lines.isEmpty() && !label.lines.truncated)) {
        label.text = segment.text;
        label.index = segment.index;
        label.room = room;
        label.font = font;
        label.lines = barLabel(segment, font, room);
    }
    return label.lines;
}

TextLines CaptionTimelineCanvas::barLabel(const CaptionDraftSegment& segment, const QFont& font, QSizeF room)
{
    // Trimmed at the ends only: inner spaces stay, and a line break starts a new line (for which a bar has no
    // room: the first line then ends in "…").
    QString body = trimmed(segment.text);
    // A single space keeps the caption number laid out when the text is blank.
    if (body.isEmpty())
        body = QStringLiteral(" ");
    // As many lines as whole line spacings fit in the room's height, and at least one. Example: a
    // height of 30 with a line spacing of 15 gives 2 lines.
    const int lines = std::max(1, int(room.height() / QFontMetricsF(font).lineSpacing()));
    return TextLines::layOut(
        QString::number(segment.index) + QStringLiteral(". ") + body, font, std::floor(room.width()), lines);
}

void CaptionTimelineCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    // Inset by half a pixel, so the 1-wide frame stroke falls on whole pixels.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setClipRect(event->rect());
    // One fill of the surface, then the window's colour outside the rounded corners where they are repainted: large
    // fills are the costliest part of a repaint.
    p.fillRect(event->rect(), LumaroStyle::surface(scheme));
    p.setPen(Qt::NoPen);
    const int corner = 9;
    // Only the 9-pixel corner squares that the repaint touches get the window colour, with the
    // rounded surface painted back over it.
    for (const QRect& c :
        { QRect(0, 0, corner, corner), QRect(width() - corner, 0, corner, corner),
            QRect(0, height() - corner, corner, corner), QRect(width() - corner, height() - corner, corner, corner) }) {
        const QRect area = c.intersected(event->rect());
        if (area.isEmpty())
            continue;
        p.save();
        p.setClipRect(area);
        p.fillRect(area, palette().color(QPalette::Window));
        p.setBrush(LumaroStyle::surface(scheme));
        p.drawRoundedRect(bounds, 8, 8);
        p.restore();
    }

    const double H = timelineHeight();
    const double pps = m_interaction.pointsPerSecond;
    // The repainted area in content coordinates, with 1 to spare at each side.
    const double visibleLeft = m_scrollOffset + event->rect().left() - 1;
    const double visibleRight = m_scrollOffset + event->rect().right() + 1;
    // From here on, drawing is in content coordinates.
    p.translate(-m_scrollOffset, 0);

    // Ruler: only the ticks in view. Its lines lie on the surface only, so they are drawn in the separator colour
    // already laid over the surface: opaque, whole-pixel lines fill fastest.
    const QColor rule = separator(this);
    const QColor ruleOnSurface = sourceOver(rule, LumaroStyle::surface(scheme));
    const double duration = m_interaction.timelineDuration;
    const double interval = tickInterval(duration);
    const double lastTick = std::max(std::ceil(duration), interval);
    const double tickHeight = std::max(H - 12 - 3 - 16 - 4, 192.0);
    if (pps > 0) {
        // Index of the first tick at or left of the repainted area; ticks are drawn one per
        // interval until past its right edge.
        const double firstVisible = std::max(0.0, std::floor((visibleLeft - Engine::leftInset) / pps / interval));
        for (double k = firstVisible; k * interval <= lastTick; k += 1) {
            const double x = contentX(k * interval);
            if (x > visibleRight)
                break;
            p.fillRect(QRectF(std::round(x), 12, 1, std::round(tickHeight)), ruleOnSurface);
        }
        p.setFont(rulerFont());
        p.setPen(LumaroStyle::secondaryText(scheme));
        for (const RulerLabel& label : shownRulerLabels()) {
            if (label.rect.right() >= visibleLeft && label.rect.left() <= visibleRight)
                p.drawText(label.rect, Qt::AlignLeft | Qt::AlignTop, label.text);
        }
        p.setPen(Qt::NoPen);
    }
    // The horizontal rule at y 44 runs from the left inset to the end of the content, cut to the
    // repainted area. Its width never goes below 0.
    p.fillRect(
        QRectF(std::max(double(Engine::leftInset), visibleLeft), 44,
            std::max(std::min(contentWidth(), visibleRight) - std::max(double(Engine::leftInset), visibleLeft), 0.0),
            1),
        ruleOnSurface);

    // Bars in view, later ones over earlier ones.
    const CaptionTimelineInteractionEngine engine = m_interaction.engine();
    QFont barFont = LumaroStyle::systemFont(12, QFont::Medium);
    p.setFont(barFont);
    const auto hanForms = m_controller->hanForms();
    const QColor accent = LumaroStyle::accent();
    const QList<std::pair<double, double>>& spans = barSpans();
    // The spans from barSpans let each bar be tested by x alone, before its rect is built.
    for (qsizetype i = 0; i < m_interaction.segments.size(); ++i) {
        // Most bars lie outside a repaint (a playhead tick repaints a strip): tell them by their x alone.
        if (engine.x(spans[i].second) < visibleLeft || engine.x(spans[i].first) > visibleRight)
            continue;
        const CaptionDraftSegment& s = m_interaction.segments.at(i);
        const QRectF r = engine.barRect(s);
        const bool primary = m_interaction.selectedSegmentID == s.id;
        const bool selected = primary || m_interaction.selectedSegmentIDs.contains(s.id);
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        // A caption with no start time is orange even when selected.
        p.fillPath(path, !s.startTime ? orange : (selected ? accent : teal));
        // Each handle is 22% of the bar's width, between 2 and 12. A 30-wide bar gets 6.6, and a
        // 100-wide bar gets 12.
        const double w = std::min(std::max(r.width() * 0.22, 2.0), 12.0);
        const QColor handle(255, 255, 255, int(0.55 * 255));
        p.fillRect(QRectF(r.left(), r.top() + 5, w, r.height() - 10), handle);
        p.fillRect(QRectF(r.right() - w, r.top() + 5, w, r.height() - 10), handle);
        QPen outline;
        if (primary)
            outline = QPen(QColor(255, 255, 255, int(0.92 * 255)), 2);
        else if (selected)
            outline = QPen(QColor(255, 255, 255, int(0.72 * 255)), 1.5);
        else
            outline = QPen(QColor(0, 0, 0, int(0.18 * 255)), 1);
        p.strokePath(path, outline);
        // The text sits between the handles with 4 to spare, and is skipped when 6 or less would
        // be left.
        const QRectF textRect = r.adjusted(w + 4, 5, -(w + 4), -5);
        if (textRect.width() > 6) {
            const QFont font = LumaroStyle::fontForText(barFont, s.text, hanForms);
            const TextLines& label = shownBarLabel(s, font, textRect.size());
            const int labelHeight = label.rowsHeight(font);
            p.setPen(Qt::white);
            // The label's rows are centred vertically in the bar.
            label.draw(p,
                QRect(int(textRect.left()), int(std::lround(textRect.center().y() - labelHeight / 2.0)),
                    int(textRect.width()), labelHeight),
                font);
            p.setPen(Qt::NoPen);
        }
        // The ring shows only on the primary bar while the timeline has focus; this is why the
        // focus events repaint.
        if (primary && hasFocus())
            LumaroStyle::paintFocusRing(p, r.adjusted(-3, -3, 3, 3), 9, scheme);
    }

    // Playhead.
    p.fillRect(QRectF(std::round(contentX(m_currentTime)), 20, 2, std::round(std::max(H - 20, 214.0))), red);

    if (m_interaction.marqueeSelectionRect) {
        QColor fill = accent;
        fill.setAlphaF(0.16f);
        QColor line = accent;
        line.setAlphaF(0.82f);
        p.setBrush(fill);
        p.setPen(QPen(line, 1));
        p.drawRect(*m_interaction.marqueeSelectionRect);
    }

    // Frame over everything, highlighted while a row hovers over it; only where the repaint reaches the edges.
    p.resetTransform();
    if (!QRect(rect()).adjusted(3, 3, -3, -3).contains(event->rect())) {
        p.setBrush(Qt::NoBrush);
        p.setPen(m_dropTargeted ? QPen(accent, 2) : QPen(rule, 1));
        p.drawRoundedRect(bounds, 8, 8);
    }
}

// Sets the cursor the interaction engine chose for the press or drag under way.
void CaptionTimelineCanvas::applyCursor()
{
    switch (m_interaction.cursor) {
    case CaptionTimelineInteraction::Cursor::arrow:
        unsetCursor();
        break;
    case CaptionTimelineInteraction::Cursor::closedHand:
        setCursor(Qt::ClosedHandCursor);
        break;
    case CaptionTimelineInteraction::Cursor::resizeHorizontal:
        setCursor(Qt::SizeHorCursor);
        break;
    }
}

// With no button down: an open hand over a bar's move area, a resize cursor on any other hit, and
// the default cursor off the bars.
void CaptionTimelineCanvas::updateHoverCursor(QPointF view)
{
    const auto hit = m_interaction.engine().hit(m_interaction.segments, contentPoint(view));
    if (!hit)
        unsetCursor();
    else if (hit->mode == CaptionTimelineInteractionMode::move)
        setCursor(Qt::OpenHandCursor);
    else
        setCursor(Qt::SizeHorCursor);
}

void CaptionTimelineCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A click gives the timeline the keyboard, so the arrow keys work from then on.
    setFocus(Qt::MouseFocusReason);
    m_scrollAnimation->stop(); // the bars stay under the pointer
    // While this is set, scrollSelectedSegmentToVisible leaves the view alone.
    m_mouseDown = true;
    m_interaction.beginInteraction(contentPoint(event->position()), event->modifiers());
    applyCursor();
    update();
}

// Without the left button held, a move only updates the hover cursor.
void CaptionTimelineCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        updateHoverCursor(event->position());
        return;
    }
    const auto marqueeBefore = m_interaction.marqueeSelectionRect;
    m_interaction.continueInteraction(contentPoint(event->position()));
    // Moved bars repaint through the editor's change (refresh); the marquee repaints here, where it was and is.
    if (marqueeBefore != m_interaction.marqueeSelectionRect) {
        QRegion dirty;
        for (const auto& r : { marqueeBefore, m_interaction.marqueeSelectionRect })
            if (r)
                dirty += r->translated(-m_scrollOffset, 0).adjusted(-2, -2, 2, 2).toAlignedRect();
        update(dirty);
    }
}

void CaptionTimelineCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_mouseDown = false;
    m_interaction.endInteraction();
    // refresh picks up the final state, and since m_mouseDown is now clear it may scroll the
    // chosen caption into view.
    refresh();
    updateHoverCursor(event->position());
}

void CaptionTimelineCanvas::wheelEvent(QWheelEvent* event)
{
    // Ctrl with the wheel zooms by 0.1 per 120 units of vertical delta. The zoom change comes back
    // through zoomScaleChanged and refresh.
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        const double steps = event->angleDelta().y() / 120.0;
        m_controller->setZoomScale(m_controller->zoomScale() + steps * 0.1);
        event->accept();
        return;
    }
    const QPoint delta = event->angleDelta();
    // The larger axis scrolls, by its raw angle delta. One notch down (y = −120) adds 120 to the
    // offset.
    const int amount = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    setScrollOffset(m_scrollOffset - amount);
    event->accept();
}

QString CaptionTimelineCanvas::accessibleBarName(qsizetype index) const
{
    if (index < 0 || index >= m_interaction.segments.size())
        return {};
    const CaptionDraftSegment& s = m_interaction.segments[index];
    // Both times shown as "start - end", only the start when the end is missing, otherwise the
    // dashed placeholder.
    QString times = QStringLiteral("--:--.--");
    if (s.startTime && s.endTime)
        times = TimecodeFormatter::string(*s.startTime) + QStringLiteral(" - ") + TimecodeFormatter::string(*s.endTime);
    else if (s.startTime)
        times = TimecodeFormatter::string(*s.startTime);
    return format(m_controller->language(), "Caption %d", { int(s.index) }) + QLatin1Char('\n') + times
        + QLatin1Char('\n') + trimmed(s.text);
}

// The bar in view coordinates, or an empty rect for an index out of range.
QRect CaptionTimelineCanvas::barRect(qsizetype index) const
{
    if (index < 0 || index >= m_interaction.segments.size())
        return {};
    const QRectF r = m_interaction.engine().barRect(m_interaction.segments[index]);
    return r.translated(-m_scrollOffset, 0).toAlignedRect();
}

void CaptionTimelineCanvas::chooseBar(qsizetype index)
{
    if (index < 0 || index >= m_interaction.segments.size())
        return;
    m_controller->clickSegment(m_interaction.segments[index].id, Qt::NoModifier);
    // The reveal request changes even when the same caption is chosen again, so refresh scrolls to
    // it anyway.
    m_controller->requestTimelineReveal();
    update();
}

void CaptionTimelineCanvas::keyPressEvent(QKeyEvent* event)
{
    const auto& segments = m_interaction.segments;
    // Only Left, Right, Home and End with no modifier (the keypad flag aside) are handled here;
    // everything else goes to QWidget.
    const bool bare = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool step = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    if (!bare || segments.isEmpty() || !(step || event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The bars in playback order, as they lie on the strip.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < segments.size(); ++i)
        order << i;
    // Ordered by start time with untimed captions last. The stable sort keeps list order among
    // equal times.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return segments[a].startTime.value_or(INFINITY) < segments[b].startTime.value_or(INFINITY);
    });
    qsizetype at = -1;
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (m_interaction.selectedSegmentID == segments[order[k]].id)
            at = k;
    }
    // With no primary caption in the list, Left and Right choose the first bar. At either end the
    // choice stays put, because next is clamped into the list.
    qsizetype next = 0;
    if (event->key() == Qt::Key_Home)
        next = 0;
    else if (event->key() == Qt::Key_End)
        next = order.size() - 1;
    else if (at < 0)
        next = 0;
    else
        next = std::clamp<qsizetype>(at + (event->key() == Qt::Key_Left ? -1 : 1), 0, order.size() - 1);
    chooseBar(order[next]);
    event->accept();
}

void CaptionTimelineCanvas::focusInEvent(QFocusEvent* event)
{
    // A screen reader hears the timeline with the chosen caption as its description; what it was told is the
    // description from here on, so that only a change of the chosen caption is told again.
    m_toldDescription = QAccessible::isActive() ? chosenCaptionDescription() : QString();
    QWidget::focusInEvent(event);
    update();
}

void CaptionTimelineCanvas::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool CaptionTimelineCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // A pinch adds its value to the zoom scale directly.
            m_controller->setZoomScale(m_controller->zoomScale() + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

std::optional<QUuid> CaptionTimelineCanvas::droppedSegmentID(const QDropEvent* event) const
{
    return droppedSegmentID(event->mimeData(), event->source());
}

std::optional<QUuid> CaptionTimelineCanvas::droppedSegmentID(const QMimeData* mime, const QObject* dragSource) const
{
    if (!mime || !mime->hasFormat(segmentMimeType()))
        return std::nullopt;
    // Only rows of this window: a drag that started in another window is refused, and the payload must carry this
    // window's own token (which no other window or program knows).
    const auto* source = qobject_cast<const QWidget*>(dragSource);
    // A drag from a widget in another window is refused. A drag with no source widget in this
    // program still has to pass the token check.
    if (source && source->window() != window())
        return std::nullopt;
    const QString payload = QString::fromUtf8(mime->data(segmentMimeType()));
    const qsizetype newline = payload.indexOf(u'\n');
    // Everything before the first newline must equal this window's token; the rest is read as the
    // caption id.
    if (newline < 0 || payload.left(newline) != m_windowToken)
        return std::nullopt;
    return parseUuid(QStringView(payload).mid(newline + 1));
}

void CaptionTimelineCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    // An acceptable drag lights the frame; the frame goes dark again in dragLeaveEvent or
    // dropSegment.
    if (!droppedSegmentID(event)) {
        event->ignore();
        return;
    }
    m_dropTargeted = true;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    update();
}

void CaptionTimelineCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    // Checked again on every move.
    if (droppedSegmentID(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CaptionTimelineCanvas::dragLeaveEvent(QDragLeaveEvent*)
{
    m_dropTargeted = false;
    update();
}

void CaptionTimelineCanvas::dropEvent(QDropEvent* event)
{
    if (dropSegment(event->mimeData(), event->position(), event->source())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool CaptionTimelineCanvas::dropSegment(const QMimeData* mime, QPointF viewPoint, const QObject* dragSource)
{
    // Cleared first, so the frame goes dark even when the drop is refused.
    m_dropTargeted = false;
    update();
    const auto id = droppedSegmentID(mime, dragSource);
    if (!id)
        return false;
    // The controller is told a drag started before the caption is placed at the time under the
    // drop, clamped by the engine.
    m_controller->segmentDragStarted();
    m_controller->placeSegmentOnTimeline(*id, m_interaction.engine().clampedTime(contentPoint(viewPoint).x()));
    return true;
}

} // namespace lumaro
