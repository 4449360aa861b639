/*
 * A segmented control drawn as a glass capsule with one caption per option.
 * LumaroSegmentedSwitcherGeometry holds the pure arithmetic: segment and divider rectangles from
 * caption widths, and which index a press location or a drag translation points at.
 * LumaroSegmentedSwitcherDrag keeps a drag's start index between mouse events, and
 * LumaroSelectionAnimation turns the animator's 0 to 1 value into spring or eased progress. The
 * widget matches its QVariant selection against the options. Each selection change stores the
 * on-screen pill and divider opacities as from-values and the new targets as to-values, and
 * paintEvent blends the two by the animated progress.
 */
#include "ui/kit/SegmentedSwitcher.h"

#include "ui/kit/ButtonAnimator.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumaro {

namespace {

using Geometry = LumaroSegmentedSwitcherGeometry;

// Rejects zero, negative, NaN and infinite widths, for which x divided by width gives no index.
bool usableWidth(double width)
{
    return std::isfinite(width) && width > 0;
}

// Clamp in floating point before converting, so huge quotients cannot overflow an int.
int clampIndex(double value, int count)
{
    // NaN goes to the first option and infinities clamp to the ends; with count 0 the result is
    // still 0.
    if (std::isnan(value))
        return 0;
    const double upper = std::min(value, double(count - 1));
    return int(std::max(upper, 0.0));
}

GlassSurfaceOptions switcherGlassOptions()
{
    GlassSurfaceOptions options;
    options.interactive = true;
    options.shadow = LumaroGlassShadow::control;
    options.showsEdgeStroke = true;
    return options;
}

QFont segmentFont(bool selected)
{
    return LumaroStyle::font(TextStyle::callout, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

double LumaroSegmentedSwitcherGeometry::trackWidth(std::optional<double> measuredTrackWidth, double fallbackTrackWidth)
{
    // A missing or non-positive measurement falls back, so hit testing works before the first
    // resize.
    if (measuredTrackWidth && *measuredTrackWidth > 0)
        return *measuredTrackWidth;
    return fallbackTrackWidth;
}

double LumaroSegmentedSwitcherGeometry::segmentWidth(double trackWidth, int count)
{
    // With no options the whole track counts as one segment, avoiding a division by zero.
    return count > 0 ? trackWidth / count : trackWidth;
}

int LumaroSegmentedSwitcherGeometry::optionIndexForLocation(double x, double segmentWidth, int count)
{
    if (!usableWidth(segmentWidth))
        return 0;
    // trunc rounds toward zero, so x between −width and 0 still lands on option 0; e.g. width 80
    // and x 170 give 2.125, hence option 2.
    return clampIndex(std::trunc(x / segmentWidth), count);
}

int LumaroSegmentedSwitcherGeometry::optionIndexForTranslation(
    double translation, std::optional<int> dragStartIndex, double segmentWidth, int count)
{
    if (!usableWidth(segmentWidth))
        return 0;
    // Without a recorded start the drag counts from option 0.
    const int start = dragStartIndex ? *dragStartIndex : optionIndexForLocation(0, segmentWidth, count);
    const double steps = std::round(translation / segmentWidth); // halves away from zero
    // E.g. start 1, width 80 and translation −130 give −1.625, rounded to −2, clamped to option 0.
    return clampIndex(double(start) + steps, count);
}

int LumaroSegmentedSwitcherGeometry::targetIndex(double locationX, double translationX,
    std::optional<int> dragStartIndex, double threshold, double segmentWidth, int count)
{
    // Below the threshold the gesture counts as a tap at the location; from the threshold on, the
    // distance from the start decides.
    if (std::abs(translationX) < threshold)
        return optionIndexForLocation(locationX, segmentWidth, count);
    return optionIndexForTranslation(translationX, dragStartIndex, segmentWidth, count);
}

bool LumaroSegmentedSwitcherGeometry::dividerVisible(int afterIndex, int selectedIndex)
{
    // A divider sits between segments afterIndex and afterIndex + 1 and hides when either is
    // selected, so no rule touches the pill; e.g. selection 2 hides dividers 1 and 2, and
    // selection −1 shows them all.
    return afterIndex != selectedIndex && afterIndex + 1 != selectedIndex;
}

LumaroSegmentedSwitcherGeometry::Layout LumaroSegmentedSwitcherGeometry::layout(
    const QList<double>& captionWidths, double minimumSegmentWidth, double segmentHeight)
{
    Layout result;
    double x = padding;
    // Each divider takes its width plus padding on both sides.
    const double slot = dividerWidth + 2 * dividerHorizontalPadding;
    for (int i = 0; i < captionWidths.size(); ++i) {
        // Captions narrower than the minimum are widened to it, and each segment adds horizontal
        // padding on both sides.
        const double caption = std::max(minimumSegmentWidth, captionWidths[i]);
        const double width = caption + 2 * segmentHorizontalPadding;
        result.segments << QRectF(x, padding, width, segmentHeight);
        x += width;
        if (i + 1 < captionWidths.size()) {
            const double centreY = padding + segmentHeight / 2;
            result.dividers << QRectF(
                x + dividerHorizontalPadding, centreY - dividerHeight / 2, dividerWidth, dividerHeight);
            x += slot;
        }
    }
    // The total adds the outer padding at the right and at the top and bottom.
    result.size = QSizeF(x + padding, segmentHeight + 2 * padding);
    return result;
}

std::optional<int> LumaroSegmentedSwitcherDrag::changed(
    QPointF start, QPointF location, double threshold, double segmentWidth, int count, int selectedIndex)
{
    // The start index is worked out once per drag and kept until ended resets it.
    if (!dragStartIndex)
        dragStartIndex = Geometry::optionIndexForLocation(start.x(), segmentWidth, count);
    const double translation = location.x() - start.x();
    // Below the threshold nothing changes while moving; the release decides.
    isDraggingAcrossOptions = std::abs(translation) >= threshold;
    if (!isDraggingAcrossOptions)
        return std::nullopt;
    const int index = Geometry::targetIndex(location.x(), translation, dragStartIndex, threshold, segmentWidth, count);
    // Only a different, in-range index is reported, so moves within the same option don't select
    // again.
    if (index >= 0 && index < count && index != selectedIndex)
        return index;
    return std::nullopt;
}

std::optional<int> LumaroSegmentedSwitcherDrag::ended(
    QPointF start, QPointF location, double threshold, double segmentWidth, int count)
{
    if (!dragStartIndex)
        dragStartIndex = Geometry::optionIndexForLocation(start.x(), segmentWidth, count);
    const int index
        = Geometry::targetIndex(location.x(), location.x() - start.x(), dragStartIndex, threshold, segmentWidth, count);
    // Reset so the next press starts a fresh drag.
    dragStartIndex.reset();
    isDraggingAcrossOptions = false;
    if (index >= 0 && index < count)
        return index;
    return std::nullopt;
}

LumaroSelectionAnimation LumaroSelectionAnimation::forReduceMotion(bool reduceMotion)
{
    // Reduced motion uses the button animator's duration with its ease-out curve instead of the
    // spring.
    if (reduceMotion)
        return { false, ButtonAnimator::durationMs };
    // The spring has settled (within 0.1 %) after ln(1000) / (ζ ω₀) seconds.
    const double omega = 2 * std::numbers::pi / 0.22;
    // For a response of 0.22 s and damping 0.83: ln(1000) ≈ 6.91 and ζω₀ ≈ 0.83 × 28.56 ≈ 23.7, so
    // about 0.2914 s, rounded up to 292 ms.
    return { true, int(std::ceil(1000 * std::log(1000.0) / (0.83 * omega))) };
}

double LumaroSelectionAnimation::springProgress(double seconds, double response, double dampingFraction)
{
    // Zero, negative and NaN times give 0.
    if (!(seconds > 0))
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    // Damping is kept below 1 so the underdamped formula holds and ω_d stays positive.
    const double zeta = std::clamp(dampingFraction, 0.0, 0.999);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * seconds);
    // Underdamped step response: starts at 0, overshoots 1 and settles towards it as the envelope
    // decays.
    return 1 - envelope * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
}

double LumaroSelectionAnimation::progress(double fraction) const
{
    // The ends are pinned, so the animation lands exactly on 1 even where the spring has not fully
    // settled.
    if (fraction >= 1)
        return 1;
    if (fraction <= 0)
        return 0;
    if (isSpring)
        return springProgress(fraction * durationMs / 1000.0);
    return ButtonAnimator::easeOut().valueForProgress(fraction);
}

LumaroLiquidGlassSegmentedSwitcher::LumaroLiquidGlassSegmentedSwitcher(const QString& titleKey,
    const QVariantList& options, const QVariant& selection, TitleFunction title, double fallbackTrackWidth,
    double segmentHeight, double minimumSegmentWidth, double dragSelectionThreshold, LumaroLanguage language,
    QWidget* parent)
    : QWidget(parent)
    , m_titleKey(titleKey)
    , m_options(options)
    , m_selection(selection)
    , m_title(std::move(title))
    , m_fallbackTrackWidth(fallbackTrackWidth)
    , m_segmentHeight(segmentHeight)
    , m_minimumSegmentWidth(minimumSegmentWidth)
    , m_dragSelectionThreshold(dragSelectionThreshold)
    , m_language(language)
    , m_animator(new QVariantAnimation(this))
{
    installKitAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab focus only: clicks don't take the focus.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(localized(m_language, m_titleKey));
    m_animator->setStartValue(0.0);
    m_animator->setEndValue(1.0);
    connect(m_animator, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Each animator tick maps its linear value through the chosen curve; paintEvent blends the
        // opacities with the result.
        m_progress = m_animation.progress(value.toDouble());
        update();
    });
    // Starts with the opacities already at rest on the selection, without animation.
    startVisualTransition(false);
}

void LumaroLiquidGlassSegmentedSwitcher::setOptions(const QVariantList& options)
{
    m_options = options;
    startVisualTransition(false);
    relayout();
}

int LumaroLiquidGlassSegmentedSwitcher::selectedIndex() const
{
    // −1 when the selection matches no option; then no pill shows and every divider does.
    return int(m_options.indexOf(m_selection));
}

void LumaroLiquidGlassSegmentedSwitcher::setSelection(const QVariant& selection)
{
    if (selection == m_selection)
        return;
    // The previous index is taken before the change so both tabs can be announced.
    const int before = selectedIndex();
    m_selection = selection;
    // Changes from code jump without animation and don't emit activated.
    startVisualTransition(false);
    announceSelection(before);
    Q_EMIT selectionChanged(m_selection);
}

void LumaroLiquidGlassSegmentedSwitcher::pickIndex(int index)
{
    select(index, true, true);
}

QString LumaroLiquidGlassSegmentedSwitcher::segmentTitle(int index) const
{
    if (index < 0 || index >= m_options.size() || !m_title)
        return {};
    return m_title(m_options[index], m_language);
}

QRectF LumaroLiquidGlassSegmentedSwitcher::segmentRect(int index) const
{
    const auto layout = currentLayout();
    if (index < 0 || index >= layout.segments.size())
        return {};
    // Layout rectangles are relative to the capsule; this maps them into widget coordinates.
    return layout.segments[index].translated(capsuleRect().topLeft());
}

void LumaroLiquidGlassSegmentedSwitcher::announceSelection(int before)
{
    // Screen readers hear which tab lost and which gained the selection.
    for (int index : { before, selectedIndex() }) {
        if (index < 0)
            continue;
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
}

void LumaroLiquidGlassSegmentedSwitcher::setLanguage(LumaroLanguage language)
{
    m_language = language;
    setAccessibleName(localized(m_language, m_titleKey));
    relayout();
}

double LumaroLiquidGlassSegmentedSwitcher::trackWidth() const
{
    return Geometry::trackWidth(m_measuredTrackWidth, m_fallbackTrackWidth);
}

double LumaroLiquidGlassSegmentedSwitcher::segmentWidth() const
{
    return Geometry::segmentWidth(trackWidth(), int(m_options.size()));
}

QRectF LumaroLiquidGlassSegmentedSwitcher::capsuleRect() const
{
    const QMargins margins = shadowMargins(glassShadowSpec(LumaroGlassShadow::control, LumaroStyle::colorScheme(this)));
    return QRectF(rect().marginsRemoved(margins));
}

double LumaroLiquidGlassSegmentedSwitcher::pillOpacity(int index) const
{
    if (index < 0 || index >= m_pillTo.size())
        return 0;
    // Linear blend from the from-value to the to-value; the spring's overshoot past 1 is clamped
    // away here.
    return std::clamp(m_pillFrom[index] + (m_pillTo[index] - m_pillFrom[index]) * m_progress, 0.0, 1.0);
}

double LumaroLiquidGlassSegmentedSwitcher::dividerOpacity(int afterIndex) const
{
    if (afterIndex < 0 || afterIndex >= m_dividerTo.size())
        return 0;
    return std::clamp(
        m_dividerFrom[afterIndex] + (m_dividerTo[afterIndex] - m_dividerFrom[afterIndex]) * m_progress, 0.0, 1.0);
}

bool LumaroLiquidGlassSegmentedSwitcher::isAnimating() const
{
    return m_animator->state() == QAbstractAnimation::Running;
}

void LumaroLiquidGlassSegmentedSwitcher::startVisualTransition(bool animated)
{
    const int count = int(m_options.size());
    const int selected = selectedIndex();
    QList<double> pillNow, dividerNow;
    // The blended values on screen become the new starting point, so a change during an animation
    // continues from what is shown. Entries beyond the old lists, as after adding options, start
    // at their resting values.
    for (int i = 0; i < count; ++i)
        pillNow << (i < m_pillTo.size() ? pillOpacity(i) : (i == selected ? 1.0 : 0.0));
    for (int i = 0; i + 1 < count; ++i)
        dividerNow << (i < m_dividerTo.size() ? dividerOpacity(i)
                                              : (Geometry::dividerVisible(i, selected) ? 1.0 : 0.0));
    m_pillFrom = pillNow;
    m_dividerFrom = dividerNow;
    m_pillTo.clear();
    m_dividerTo.clear();
    for (int i = 0; i < count; ++i)
        m_pillTo << (i == selected ? 1.0 : 0.0);
    for (int i = 0; i + 1 < count; ++i)
        m_dividerTo << (Geometry::dividerVisible(i, selected) ? 1.0 : 0.0);
    // Stopped before restarting, so no tick of the old run overwrites the new progress.
    m_animator->stop();
    if (animated) {
        // Reduced motion is read when each animation starts.
        m_animation = LumaroSelectionAnimation::forReduceMotion(m_reduceMotion);
        m_progress = 0;
        m_animator->setDuration(m_animation.durationMs);
        m_animator->start();
    } else {
        m_progress = 1;
    }
    update();
}

void LumaroLiquidGlassSegmentedSwitcher::select(int index, bool animated, bool userPick)
{
    if (index < 0 || index >= m_options.size())
        return;
    const QVariant option = m_options[index];
    // Picking the option already selected changes nothing but, for a user pick, still emits
    // activated.
    if (option != m_selection) {
        const int before = selectedIndex();
        m_selection = option;
        startVisualTransition(animated);
        announceSelection(before);
        Q_EMIT selectionChanged(m_selection);
    }
    if (userPick)
        Q_EMIT activated(option);
}

QList<double> LumaroLiquidGlassSegmentedSwitcher::captionWidths() const
{
    // Measured in the selected (heavier) weight, so the layout stays put when the selection moves.
    const QFontMetricsF metrics(segmentFont(true));
    QList<double> widths;
    for (const QVariant& option : m_options)
        widths << std::ceil(metrics.horizontalAdvance(m_title ? m_title(option, m_language) : QString()));
    return widths;
}

LumaroSegmentedSwitcherGeometry::Layout LumaroLiquidGlassSegmentedSwitcher::currentLayout() const
{
    return Geometry::layout(captionWidths(), m_minimumSegmentWidth, m_segmentHeight);
}

QSize LumaroLiquidGlassSegmentedSwitcher::sizeHint() const
{
    const QSizeF size = currentLayout().size;
    const QMargins margins = shadowMargins(glassShadowSpec(LumaroGlassShadow::control, LumaroStyle::colorScheme(this)));
    // Rounded up, then grown by the same shadow margins that capsuleRect insets.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))).grownBy(margins);
}

void LumaroLiquidGlassSegmentedSwitcher::relayout()
{
    updateGeometry();
    update();
}

QPointF LumaroLiquidGlassSegmentedSwitcher::toControl(QPointF widgetPos) const
{
    return widgetPos - capsuleRect().topLeft();
}

void LumaroLiquidGlassSegmentedSwitcher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double width = capsuleRect().width();
    // The capsule's width becomes the measured track, which segmentWidth divides evenly among the
    // options for hit testing.
    if (width > 0)
        m_measuredTrackWidth = width;
}

void LumaroLiquidGlassSegmentedSwitcher::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Palette and font changes may change caption metrics and the shadow margins, so the size hint
    // is recomputed.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        relayout();
}

void LumaroLiquidGlassSegmentedSwitcher::mousePressEvent(QMouseEvent* event)
{
    // The capsule is the hit shape; the shadow around it takes no presses.
    if (event->button() != Qt::LeftButton
        || !glassShapePath(capsuleRect(), GlassShape::capsule()).contains(event->position())) {
        event->ignore();
        return;
    }
    // Positions are kept in capsule coordinates, where the hit tests run.
    const QPointF start = toControl(event->position());
    m_pressStart = start;
    // A fresh drag has no start index; with a positive threshold the press alone never reaches it,
    // so this call only records the start.
    m_drag = {};
    if (auto index = m_drag.changed(
            start, start, m_dragSelectionThreshold, segmentWidth(), int(m_options.size()), selectedIndex()))
        select(*index, false, false);
}

void LumaroLiquidGlassSegmentedSwitcher::mouseMoveEvent(QMouseEvent* event)
{
    // Moves count only while a press that hit the capsule is held.
    if (!m_pressStart)
        return;
    if (auto index = m_drag.changed(*m_pressStart, toControl(event->position()), m_dragSelectionThreshold,
            segmentWidth(), int(m_options.size()), selectedIndex()))
        select(*index, false, false);
}

void LumaroLiquidGlassSegmentedSwitcher::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressStart || event->button() != Qt::LeftButton)
        return;
    const QPointF start = *m_pressStart;
    m_pressStart.reset();
    if (auto index = m_drag.ended(
            start, toControl(event->position()), m_dragSelectionThreshold, segmentWidth(), int(m_options.size())))
        select(*index, true, true);
}

void LumaroLiquidGlassSegmentedSwitcher::keyPressEvent(QKeyEvent* event)
{
    const int count = int(m_options.size());
    const int current = selectedIndex();
    int index = -1;
    if (event->key() == Qt::Key_Left)
        index = std::max(0, current - 1);
    else if (event->key() == Qt::Key_Right)
        index = current < 0 ? 0 : std::min(count - 1, current + 1);
    // Other keys, and any key with no options, pass on to QWidget.
    if (index < 0 || count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    select(index, true, true);
}

void LumaroLiquidGlassSegmentedSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const QRectF capsule = capsuleRect();
    // The glass capsule is painted first; the pills, the dividers and the captions go over it.
    paintGlassSurface(painter, capsule, GlassShape::capsule(), glassSurfaceLook(scheme, switcherGlassOptions()));

    const auto layout = currentLayout();
    // From here on coordinates are the capsule's, matching the layout.
    painter.translate(capsule.topLeft());
    const QColor pill = LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.58);
    const QColor rule = LumaroStyle::withOpacity(LumaroStyle::hairline(scheme), 0.58);
    for (int i = 0; i < layout.segments.size(); ++i) {
        const double opacity = pillOpacity(i);
        if (opacity > 0) {
            const QRectF r = layout.segments[i];
            painter.setPen(Qt::NoPen);
            painter.setBrush(LumaroStyle::withOpacity(pill, opacity));
            painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
    }
    for (int i = 0; i < layout.dividers.size(); ++i) {
        const double opacity = dividerOpacity(i);
        if (opacity > 0)
            painter.fillRect(layout.dividers[i], LumaroStyle::withOpacity(rule, opacity));
    }
    painter.setPen(LumaroStyle::primaryText(scheme));
    const int selected = selectedIndex();
    for (int i = 0; i < layout.segments.size(); ++i) {
        // The selected caption is drawn heavier; captionWidths measures every caption in that
        // weight, so none overflows its segment.
        painter.setFont(segmentFont(i == selected));
        const QRectF text = layout.segments[i].adjusted(
            Geometry::segmentHorizontalPadding, 0, -Geometry::segmentHorizontalPadding, 0);
        painter.drawText(
            text, Qt::AlignCenter | Qt::TextSingleLine, m_title ? m_title(m_options[i], m_language) : QString());
    }
    if (hasFocus() && m_showsFocusRing)
        LumaroStyle::paintFocusRing(painter, QRectF(QPointF(0, 0), layout.size), layout.size.height() / 2);
}

// The ring shows only when the keyboard brought the focus here.
void LumaroLiquidGlassSegmentedSwitcher::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_showsFocusRing = LumaroStyle::isTabFocus(event->reason());
    update();
}

void LumaroLiquidGlassSegmentedSwitcher::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_showsFocusRing = false;
    update();
}

} // namespace lumaro
