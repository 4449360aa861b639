/*
 * Builds the study panel's text and word views. FittedTextLabel lays its text out at the base
 * font, then tries smaller pixel sizes down to a minimum scale until the text fits its line limit,
 * and caches the result per width. It reports heights from that same layout and paints those lines
 * itself, so the measured and drawn text agree. makeStudyLabel and ReadingChip build on it, and
 * StudyTextBlock pairs a title with a value. LearningSentenceDetailsView makes one
 * LearningInsightPanel per analysed word, each with a headword, an optional reading chip, a
 * pronunciation button that shows a BusySpinner while speaking, and optional meaning, usage and
 * example lines.
 */
#include "ui/study/LearningInsightViews.h"

#include "support/Uuid.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/Icons.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/StudyPanelRules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace lumaro {

// A limit of 0 or less means unlimited. A scale of 1.0 means the font never shrinks, so the text
// only wraps, and past its limit it is cut short.
QLabel* makeStudyLabel(const QString& text, const QFont& font, QWidget* parent, int maxLines)
{
    // Lines, analyses and notes come from files, services and the learner: wrapped anywhere a line
    // must break, never left to overflow.
    return new FittedTextLabel(text, font, std::max(0, maxLines), 1.0, parent);
}

namespace {

// As many lines as a text can need: unlimited in practice.
constexpr int unlimitedLines = 1 << 20;

} // namespace

FittedTextLabel::FittedTextLabel(
    const QString& text, const QFont& font, int maxLines, double minimumScale, QWidget* parent)
    : QLabel(parent)
    , m_text(text)
    , m_baseFont(font)
    , m_maxLines(maxLines > 0 ? maxLines : unlimitedLines)
    , m_minimumScale(std::clamp(minimumScale, 0.1, 1.0))
{
    setTextFormat(Qt::PlainText);
    // It draws the lines it laid out itself.
    setWordWrap(false);
    setFont(font);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Selectable text is what lets a selection exist, and paintEvent leaves any selection to
    // QLabel's own drawing.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    followLayoutDirection();
    // Lines take the height their width needs: a fixed policy would cap it at the height of the hinted width.
    // One line is never higher than at its hinted (widest) width.
    QSizePolicy policy(QSizePolicy::Preferred, m_maxLines > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Until it is fitted, the label holds the text on one line; the accessible name always keeps
    // the full text.
    setText(singleLine(text));
    setAccessibleName(text);
}

FittedTextLabel::Measure FittedTextLabel::measure(const QFont& font, int width) const
{
    // Heights come from the laid-out lines: glyphs the font lacks (Japanese, Chinese) come from a
    // fallback font with taller lines.
    const QString flat = m_maxLines > 1 ? m_text : QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A single-line label measures its newlines as spaces, so the whole text is one paragraph.
    const TextLines laidOut = TextLines::layOut(flat, font, width, m_maxLines);
    // A truncated layout counts as maxLines + 1 (3 for a limit of 2), so fitFor sees that it does
    // not fit.
    return { laidOut.truncated ? m_maxLines + 1 : int(laidOut.lines.size()), laidOut.height() };
}

FittedTextLabel::Fit FittedTextLabel::fitFor(int width) const
{
    // Layouts ask for a few widths over and over.
    if (const auto found = m_fitForWidth.constFind(width); found != m_fitForWidth.constEnd())
        return *found;
    Fit fit { m_baseFont, 1, 0.0 };
    // A font set in points has no pixel size (it reports -1), so the resolved size comes from
    // QFontInfo.
    const int base = m_baseFont.pixelSize() > 0 ? m_baseFont.pixelSize() : QFontInfo(m_baseFont).pixelSize();
    // For example, a base of 15 px at scale 0.85 gives 12.75, rounded up to 13, so 15, 14 and 13
    // are tried. If even 13 px overflows, the fit keeps 13 px with its overflowing measure. At
    // scale 1.0 only the base size is tried.
    const int smallest = std::max(1, int(std::ceil(base * m_minimumScale)));
    for (int size = base; size >= smallest; --size) {
        fit.font.setPixelSize(size);
        const Measure measured = measure(fit.font, width);
        fit.lines = measured.lines;
        fit.height = measured.height;
        // Without a width there is nothing to shrink for.
        if (width <= 0 || fit.lines <= m_maxLines)
            break;
    }
    // The cache is bounded: once it holds more than 16 widths it starts over. insert() returns the
    // stored entry.
    if (m_fitForWidth.size() > 16)
        m_fitForWidth.clear();
    return *m_fitForWidth.insert(width, fit);
}

QFont FittedTextLabel::fittedFont(int width) const
{
    return fitFor(width).font;
}

QString FittedTextLabel::shownText(int width) const
{
    const Fit fit = fitFor(width);
    const QString flat = m_maxLines > 1 ? m_text : singleLine(m_text);
    // Without a width the whole text is returned, unbroken.
    if (width <= 0)
        return flat;
    // The lines as they were measured; the last of those that fit ends in "…" when text is left over.
    return TextLines::layOut(flat, fit.font, width, m_maxLines).lines.join(QLatin1Char('\n'));
}

int FittedTextLabel::heightForWidth(int width) const
{
    if (const auto found = m_heightForWidth.constFind(width); found != m_heightForWidth.constEnd())
        return *found;
    const QMargins m = contentsMargins();
    // The fit uses the width inside the margins, but the result is cached under the outer width
    // that layouts ask for.
    const int inner = width - m.left() - m.right();
    const Fit fit = fitFor(inner);
    // A truncated fit (limit + 1) counts as the limit, and an empty text as one line. For example,
    // two lines at 18 px spacing give 37, unless the laid-out lines need 40.3, which rounds up to
    // 41.
    const int lines = std::clamp(fit.lines, 1, m_maxLines);
    // As high as the laid-out lines, and never lower than a line of the font's own spacing.
    const int text = std::max(lines * QFontMetrics(fit.font).lineSpacing() + 1, int(std::ceil(fit.height)));
    const int height = text + m.top() + m.bottom();
    if (m_heightForWidth.size() > 16)
        m_heightForWidth.clear();
    m_heightForWidth.insert(width, height);
    return height;
}

QSize FittedTextLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The natural width is measured once per text and font; -1 means not yet measured.
    if (m_hintedWidth < 0)
        m_hintedWidth = int(std::ceil(TextLines::naturalWidth(m_text, m_baseFont)));
    int width = m_hintedWidth + m.left() + m.right() + 1;
    // A long text asks for no more than a column's width: beside it (a word beside its reading) the
    // other keeps its share.
    width = std::min(width, 480);
    return { width, heightForWidth(width) };
}

QSize FittedTextLabel::minimumSizeHint() const
{
    // It can always shrink and wrap; how high it then is, heightForWidth says.
    const QMargins m = contentsMargins();
    const int oneLine = QFontMetrics(m_baseFont).lineSpacing() + 1 + m.top() + m.bottom();
    // The minimum is three average characters wide and one base-font line high, plus margins.
    return { m.left() + m.right() + QFontMetrics(m_baseFont).averageCharWidth() * 3, oneLine };
}

void FittedTextLabel::setFullText(const QString& text, const QFont& font)
{
    if (font != m_baseFont) {
        m_baseFont = font;
        m_hintedWidth = -1;
        // Clearing the text makes the call below go through even for an unchanged text, so the
        // caches and the hint are rebuilt for the new font.
        m_text.clear();
    }
    setFullText(text);
}

void FittedTextLabel::setFullText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_hintedWidth = -1;
    m_fitForWidth.clear();
    m_heightForWidth.clear();
    setAccessibleName(text);
    // Every hint derives from the text, so both caches go and the layout is asked again.
    updateGeometry();
    // Until the label is laid out its width means nothing: it is fitted when it gets one.
    if (testAttribute(Qt::WA_Resized))
        fit();
    else
        setText(singleLine(text));
}

void FittedTextLabel::followLayoutDirection()
{
    // The text is one paragraph of the label's direction, its lines too: a line that starts with a word of
    // another direction (an Arabic word in an English note) is not turned around and aligned to the other side.
    auto* document = findChild<QTextDocument*>();
    // Without the label's internal text document there is no direction to set.
    if (!document)
        return;
    QTextOption option = document->defaultTextOption();
    if (option.textDirection() == layoutDirection())
        return;
    option.setTextDirection(layoutDirection());
    document->setDefaultTextOption(option);
}

void FittedTextLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        followLayoutDirection();
    if (event->type() == QEvent::ContentsRectChange) {
        // Changed margins invalidate the heights cached under outer widths; fits are keyed by
        // inner width and stay valid.
        m_heightForWidth.clear();
        updateGeometry();
    }
    QLabel::changeEvent(event);
}

void FittedTextLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Only what it draws: its hints never depend on its size, so nothing here asks for another layout.
    fit();
}

void FittedTextLabel::paintEvent(QPaintEvent* event)
{
    // Drawn from the glyphs the kit shaped once: the label's own document shapes its lines again on every new
    // width and paint, which a colour emoji makes dear. A selection, and another alignment, are the label's own.
    const QMargins m = contentsMargins();
    const int inner = width() - m.left() - m.right();
    // In these cases QLabel draws the font and text that fit() last set.
    if (hasSelectedText() || alignment() != (Qt::AlignLeft | Qt::AlignTop) || inner <= 0) {
        QLabel::paintEvent(event);
        return;
    }
    const Fit fit = fitFor(inner);
    // This uses the same flattening and layout as shownText, so the lines drawn here match the
    // text fit() gave the label.
    const QString flat = m_maxLines > 1 ? m_text : singleLine(m_text);
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    TextLines::layOut(flat, fit.font, inner, m_maxLines).draw(painter, contentsRect(), fit.font, layoutDirection());
}

void FittedTextLabel::fit()
{
    const QMargins m = contentsMargins();
    const int inner = width() - m.left() - m.right();
    // The fitted font and the shown lines go into QLabel itself for the cases paintEvent leaves to
    // it; each is set only when it differs.
    const QFont font = fittedFont(inner);
    if (font != this->font())
        setFont(font);
    const QString shown = shownText(inner);
    if (shown != text())
        setText(shown);
    followLayoutDirection();
}

BusySpinner::BusySpinner(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_timer(new QTimer(this))
{
    // The spinner lets mouse events through, so a click on it reaches the button underneath.
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Each 50 ms step turns the arc 30°, so a full turn takes 12 steps, or 0.6 s.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::showEvent(QShowEvent*)
{
    // The timer runs only while the spinner is shown.
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is an eighth of the side but at least 1.5 px, so a side of 14 gives 1.75 px.
    QPen pen(palette().color(QPalette::WindowText), std::max(1.5, m_side / 8.0), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt arc angles are in sixteenths of a degree, with positive values counterclockwise. Negating
    // the angle turns the 270° arc clockwise, inside a 2 px inset.
    painter.drawArc(r, -m_angle * 16, 270 * 16);
}

LearningPronunciationButton::LearningPronunciationButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_spinner(new BusySpinner(14, this))
{
    setFixedSize(30, 28);
    setAttribute(Qt::WA_Hover);
    // Focus comes by Tab only, so the focus ring painted below appears only for keyboard use.
    setFocusPolicy(Qt::TabFocus);
    // Hover and press looks ease in and out over 0.12 s.
    for (QVariantAnimation** animation : { &m_hoverAnimation, &m_pressAnimation }) {
        *animation = new QVariantAnimation(this);
        (*animation)->setDuration(120);
        (*animation)->setEasingCurve(QEasingCurve::OutQuad);
        connect(*animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    connect(this, &QAbstractButton::pressed, this, [this] { animate(m_pressAnimation, 1.0); });
    connect(this, &QAbstractButton::released, this, [this] { animate(m_pressAnimation, 0.0); });
    m_spinner->move((30 - 14) / 2, (28 - 14) / 2);
    m_spinner->hide();
    QPalette p = m_spinner->palette();
    p.setColor(QPalette::WindowText, LumaroStyle::accent());
    m_spinner->setPalette(p);
}

void LearningPronunciationButton::setActive(bool active)
{
    m_active = active;
    // While its word is being spoken the button is disabled, so it cannot be asked again;
    // disabling also drops the hover (see changeEvent).
    setEnabled(!active);
    m_spinner->setVisible(active);
    update();
}

bool LearningPronunciationButton::hitButton(const QPoint& pos) const
{
    const QPointF c = QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    const QPointF d = QPointF(pos) - c;
    // Clicks count only inside the circle around the centre, with radius 14 for a 30 × 28 button,
    // so the corners miss.
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

void LearningPronunciationButton::animate(QVariantAnimation* animation, double to)
{
    // A running animation reverses from its current value; otherwise it starts from the far end (0
    // when heading to 1, 1 when heading to 0), so a quick press and release eases back without a
    // jump.
    const double from = animation->state() == QAbstractAnimation::Running ? animation->currentValue().toDouble()
                                                                          : (to > 0.5 ? 0.0 : 1.0);
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

double LearningPronunciationButton::progress(const QVariantAnimation* animation, bool on) const
{
    if (animation->state() == QAbstractAnimation::Running)
        return animation->currentValue().toDouble();
    // When idle, the look sits at the end that matches the current state.
    return on ? 1.0 : 0.0;
}

void LearningPronunciationButton::enterEvent(QEnterEvent* event)
{
    // A disabled button gets no hover look from this entry.
    m_hovered = isEnabled();
    if (m_hovered)
        animate(m_hoverAnimation, 1.0);
    update();
    QAbstractButton::enterEvent(event);
}

void LearningPronunciationButton::leaveEvent(QEvent* event)
{
    if (m_hovered)
        animate(m_hoverAnimation, 0.0);
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LearningPronunciationButton::changeEvent(QEvent* event)
{
    // Disabling, as setActive(true) does, ends the hover at once, so a button enabled again does
    // not start out hovered.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_hovered = false;
        m_hoverAnimation->stop();
    }
    QAbstractButton::changeEvent(event);
}

void LearningPronunciationButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const bool pressed = isDown();
    const bool hovered = isEnabled() && m_hovered && !pressed;
    // The looks blend while they ease in and out: press 0..1, hover 0..1 (never while pressed).
    const double press = isEnabled() ? progress(m_pressAnimation, pressed) : 0.0;
    const double hover = isEnabled() ? progress(m_hoverAnimation, m_hovered) * (1 - press) : 0.0;
    // An active button is disabled yet keeps full opacity; a disabled button that is not active
    // fades to 0.34.
    const double opacity = (m_active || isEnabled()) ? 1.0 - 0.28 * press : 0.34;
    painter.setOpacity(opacity);
    // The scale is applied around the centre, so the circle grows and shrinks in place.
    const double scale = 1.0 - 0.06 * press + 0.06 * hover;
    const QPointF c = QRectF(rect()).center();
    painter.translate(c);
    painter.scale(scale, scale);
    painter.translate(-c);
    const double side = std::min(width(), height());
    const QRectF circle(c.x() - side / 2, c.y() - side / 2, side, side);
    if (hover > 0) {
        paintCachedShadow(painter, circle, GlassShape::circle(),
            { 6, 0, LumaroStyle::withOpacity(LumaroStyle::accent(), 0.16 * hover) });
        painter.setPen(Qt::NoPen);
        painter.setBrush(LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.34 * hover));
        painter.drawEllipse(circle);
    }
    if (hasFocus()) // reached by Tab only
        LumaroStyle::paintFocusRing(painter, circle, side / 2, scheme);
    if (m_active)
        return; // the spinner draws itself
    const QColor muted = LumaroStyle::mutedStrong(scheme);
    const QColor accent = LumaroStyle::accent();
    QColor color = hovered ? accent : muted;
    // Partway through the hover animation the colour is mixed by hover, so at 0.5 it lies halfway
    // between muted and accent.
    if (hover > 0 && hover < 1)
        color = LumaroStyle::mixed(muted, accent, hover);
    // The 26 × 24 box around the centre, inset by 5 on each side, leaves a 16 × 14 icon.
    LumaroIcons::paint(painter, QRectF(c.x() - 13, c.y() - 12, 26, 24).adjusted(5, 5, -5, -5),
        QStringLiteral("speaker.wave.2.fill"), color);
}

ReadingChip::ReadingChip(const QString& title, QWidget* parent)
    : FittedTextLabel(title, LumaroStyle::font(TextStyle::subheadline, QFont::DemiBold), 1, 0.85, parent)
{
    // The chip is one line that may shrink to 85% before it is cut short; a Maximum width policy
    // keeps it from growing past its hint.
    setContentsMargins(10, 5, 10, 5);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, LumaroStyle::primaryText(LumaroStyle::colorScheme(parent)));
    setPalette(p);
}

void ReadingChip::paintEvent(QPaintEvent* event)
{
    {
        // The capsule's painter lives in its own block, so it has ended before the base class
        // opens another painter on the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(
            glassShapePath(QRectF(rect()), GlassShape::capsule()), LumaroStyle::chip(LumaroStyle::colorScheme(this)));
    }
    FittedTextLabel::paintEvent(event);
}

StudyTextBlock::StudyTextBlock(const QString& title, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* titleLabel = makeStudyLabel(title, LumaroStyle::font(TextStyle::caption, QFont::Medium), this);
    QPalette p = titleLabel->palette();
    p.setColor(QPalette::WindowText, LumaroStyle::secondaryText(LumaroStyle::colorScheme(this)));
    titleLabel->setPalette(p);
    // The title has no line limit, and the value shows at most three lines.
    m_value = makeStudyLabel(value, LumaroStyle::font(TextStyle::callout), this, 3);
    column->addWidget(titleLabel);
    column->addWidget(m_value);
    // The stretch keeps the title and value at the top when the block sits beside a taller one.
    column->addStretch(1);
}

LearningInsightPanel::LearningInsightPanel(const LearningWordItem& item,
    const std::optional<AIProviderConfig>& ttsProvider, bool isSpeaking, std::function<void()> onSpeak,
    LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
{
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* headRow = new QHBoxLayout;
    headRow->setSpacing(10);
    // The headword shows at most two lines.
    auto* headword = makeStudyLabel(
        StudyPanelRules::headword(item), LumaroStyle::font(TextStyle::title2, QFont::DemiBold), this, 2);
    headword->setObjectName(QStringLiteral("headword"));
    headRow->addWidget(headword, 0, Qt::AlignBaseline);
    // The reading chip appears only when the word has a reading.
    if (!item.reading.isEmpty()) {
        auto* chip = new ReadingChip(item.reading, this);
        chip->setObjectName(QStringLiteral("readingChip"));
        headRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    m_button = new LearningPronunciationButton(this);
    m_button->setActive(isSpeaking);
    const QString tip = StudyPanelRules::pronounceTip(ttsProvider, language);
    m_button->setToolTip(tip);
    // Each chip's button is named with its word: a reader hears which one it pronounces.
    m_button->setAccessibleName(format(language, "%@ (%@)", { tip, StudyPanelRules::headword(item) }));
    lumaroHoverTip(m_button, tip, LumaroHoverTipPlacement::above);
    // The callback moves into the click handler, and an empty one does nothing.
    connect(m_button, &QAbstractButton::clicked, this, [onSpeak = std::move(onSpeak)] {
        if (onSpeak)
            onSpeak();
    });
    headRow->addWidget(m_button, 0, Qt::AlignVCenter);
    headRow->addStretch(1);
    column->addLayout(headRow);

    if (!item.meaning.isEmpty() || !item.usageNote.isEmpty()) {
        auto* explanation = new QHBoxLayout;
        explanation->setSpacing(18);
        // Meaning and usage sit side by side with equal stretch, or one of them takes the whole
        // row.
        if (!item.meaning.isEmpty())
            explanation->addWidget(
                new StudyTextBlock(localized(language, "Meaning in this line"), item.meaning, this), 1);
        if (!item.usageNote.isEmpty())
            explanation->addWidget(new StudyTextBlock(localized(language, "Also used as"), item.usageNote, this), 1);
        column->addLayout(explanation);
    }
    if (!item.examples.isEmpty()) {
        auto* examples = new QVBoxLayout;
        examples->setSpacing(5);
        auto* title = makeStudyLabel(
            localized(language, "Examples"), LumaroStyle::font(TextStyle::caption, QFont::Medium), this);
        title->setObjectName(QStringLiteral("examplesTitle"));
        QPalette secondary = title->palette();
        secondary.setColor(QPalette::WindowText, LumaroStyle::secondaryText(scheme));
        title->setPalette(secondary);
        examples->addWidget(title);
        for (const LearningUsageExample& example : item.examples)
            examples->addWidget(
                makeStudyLabel(StudyPanelRules::exampleLine(example), LumaroStyle::font(TextStyle::callout), this));
        column->addLayout(examples);
    }
}

void LearningInsightPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A 1 px hairline along the bottom edge separates each panel from the next.
    painter.fillRect(QRect(0, height() - 1, width(), 1), LumaroStyle::hairline(LumaroStyle::colorScheme(this)));
}

LearningSentenceDetailsView::LearningSentenceDetailsView(const ClipLearningAnalysis& analysis,
    const std::function<std::optional<AIProviderConfig>(const LearningWordItem&)>& ttsProviderForItem,
    const QString& speakingItemIDString, const QString& speechError,
    const std::function<void(const LearningWordItem&)>& onSpeak, LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (const LearningWordItem& item : analysis.items) {
        // The speaking panel is picked by comparing id text. Each panel's handler copies its own
        // item, so a click speaks that panel's word.
        auto* panel = new LearningInsightPanel(
            item, ttsProviderForItem ? ttsProviderForItem(item) : std::nullopt,
            speakingItemIDString == uuidText(item.id),
            [onSpeak, item] {
                if (onSpeak)
                    onSpeak(item);
            },
            language, this);
        m_panels << panel;
        column->addWidget(panel);
    }
    // One speech error serves the whole view: it goes after the panels, in the danger colour, with
    // at most two lines.
    if (!speechError.isEmpty()) {
        auto* error = makeStudyLabel(speechError, LumaroStyle::font(TextStyle::caption), this, 2);
        error->setObjectName(QStringLiteral("speechError"));
        QPalette p = error->palette();
        p.setColor(QPalette::WindowText, LumaroStyle::danger(LumaroStyle::colorScheme(this)));
        error->setPalette(p);
        column->addWidget(error);
    }
}

} // namespace lumaro
