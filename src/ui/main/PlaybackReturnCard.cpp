/*
 * Draws the card that leads back to the project now playing: a rounded glass button with the
 * project's artwork and two lines of text, the project name and a subtitle. Each line is a
 * ScrollingSingleLineText, which stands still when the text fits and otherwise scrolls it in a
 * loop, drawing it twice one cycle apart and resting at the start of each cycle. A single-shot
 * timer drives frames only while the line is visible and moving. The card's setHeld freezes both
 * lines at their start, and its scale, opacity and hover tint follow the button's press and hover
 * state.
 */
#include "ui/main/PlaybackReturnCard.h"

#include "playback/PlaybackLoopController.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectArtwork.h"
#include "ui/kit/ProjectCover.h"
#include "ui/kit/TextLines.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/main/MainNavigation.h"

#include <QComboBox>
#include <cmath>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace lumaro {

// ---- ScrollingSingleLineText ----

ScrollingSingleLineText::ScrollingSingleLineText(const QString& text, const QFont& font, const QColor& color,
    int height, double speed, double spacing, double startDelay, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_color(color)
    , m_speed(speed)
    , m_spacing(spacing)
    , m_startDelay(startDelay)
{
    setFixedHeight(height);
    // Mouse events pass through the text to the widget underneath, so pressing on the title still
    // presses the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    // Single-shot because tick() schedules every next frame itself, which lets the wait differ
    // between a moving frame and a rest.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ScrollingSingleLineText::tick);
    // m_start is the scroll cycle's clock; changes to the text, the measured width or the hold
    // restart it, so motion begins again from the start.
    m_start.start();
    measure();
}

void ScrollingSingleLineText::setText(const QString& text, const QFont& font)
{
    // Clearing m_text forces the one-argument setText past its equality check, so the same text is
    // measured again in the new font.
    if (font != m_font) {
        m_font = font;
        m_text.clear();
    }
    setText(text);
}

void ScrollingSingleLineText::setText(const QString& text)
{
    // Setting identical text restarts nothing, so repeated updates do not jump a scrolling line
    // back to its start.
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    m_start.restart();
    measure();
    update();
}

void ScrollingSingleLineText::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    updateTimer();
    update();
}

void ScrollingSingleLineText::setHeld(bool held)
{
    if (m_held == held)
        return;
    // Only a moving line changes as it is held (it goes back to its start) or let go (it starts moving, which
    // updateTimer() draws): a line that never moves is not drawn again at every pause between passes.
    const bool moving = m_scrolls;
    m_held = held;
    m_start.restart();
    updateTimer();
    if (moving)
        update();
}

bool ScrollingSingleLineText::scrolls() const
{
    return !m_held && scrollingTextScrolls(m_textWidth, width(), m_reduceMotion);
}

void ScrollingSingleLineText::measure()
{
    const double width = TextLines::naturalWidth(m_text, m_font);
    // Width changes under half a pixel are ignored, so tiny measuring differences do not restart
    // the cycle.
    if (std::abs(width - m_textWidth) > 0.5) {
        m_textWidth = width;
        m_start.restart();
    }
    updateTimer();
}

void ScrollingSingleLineText::updateTimer()
{
    const bool scrolled = m_scrolls;
    m_scrolls = scrolls();
    // A switch between still and moving must repaint, because paintEvent lays the text out
    // differently in each case.
    if (scrolled != m_scrolls)
        update();
    if (!m_scrolls || !isVisible()) {
        m_timer.stop();
        return;
    }
    // Ticks only when no frame is pending, so repeated calls from resize or show do not reset a
    // wait already set.
    if (!m_timer.isActive())
        tick();
}

// Draws the next frame and sets the timer for the one after: the next 1/30 s while the text
// moves, the end of the rest while it stands at the start of its cycle.
void ScrollingSingleLineText::tick()
{
    if (!m_scrolls || !isVisible())
        return;
    update();
    // Worked example with the card's settings (speed 24, spacing 28, delay 1.2) and text 92 px
    // wide: the cycle is 120 px and the period is 1.2 + 5 = 6.2 s. At 7.0 s elapsed the phase is
    // 0.8, so the next tick waits about 400 ms; at 9.0 s the phase is 2.8, so it waits one frame
    // interval.
    const double cycle = m_textWidth + m_spacing;
    const double period = m_startDelay + cycle / m_speed;
    const double elapsed = m_start.elapsed() / 1000.0;
    // A zero period would make fmod divide by zero, so the phase is taken as 0.
    const double phase = period > 0 ? std::fmod(elapsed, period) : 0;
    int wait = frameIntervalMs;
    if (phase < m_startDelay)
        wait = std::max(frameIntervalMs, int(std::ceil((m_startDelay - phase) * 1000)));
    m_timer.start(wait);
}

void ScrollingSingleLineText::resizeEvent(QResizeEvent*)
{
    updateTimer();
}

void ScrollingSingleLineText::showEvent(QShowEvent*)
{
    updateTimer();
}

void ScrollingSingleLineText::hideEvent(QHideEvent*)
{
    // Hidden lines use no timer; showEvent starts one again through updateTimer.
    m_timer.stop();
}

void ScrollingSingleLineText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    p.setClipRect(rect());
    ++m_frames;
    // The kit's line, as the labels draw it: a joined emoji is one picture.
    if (!m_scrolls) {
        // A still line is laid out to the widget's width as one row and centred vertically.
        const TextLines shown = TextLines::layOut(singleLine(m_text), m_font, width(), 1);
        const int h = shown.rowsHeight(m_font);
        shown.draw(p, QRect(0, (height() - h) / 2, width(), h), m_font);
        return;
    }
    // A moving line is laid out at its full width, rounded up plus one pixel (92.3 gives 94) so
    // nothing is cut. It is drawn at the scroll offset and again one cycle later, so the second
    // copy fills the gap as the first leaves.
    const int whole = int(std::ceil(m_textWidth)) + 1;
    const TextLines line = TextLines::layOut(singleLine(m_text), m_font, whole, 1);
    const int h = line.rowsHeight(m_font);
    const QRect at(0, (height() - h) / 2, whole, h);
    p.translate(scrollingTextOffset(m_start.elapsed() / 1000.0, m_textWidth, m_spacing, m_speed, m_startDelay), 0);
    line.draw(p, at, m_font);
    p.translate(m_textWidth + m_spacing, 0);
    line.draw(p, at, m_font);
}

// ---- GlobalPlaybackReturnCard ----

GlobalPlaybackReturnCard::GlobalPlaybackReturnCard(LumaroLanguage language, QWidget* parent)
    : QAbstractButton(parent)
{
    const QString title = localized(language, "Open playing project");
    setToolTip(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The card's size is fixed, so the geometry below can be computed once from cardRect.
    setFixedSize(sizeHint());
    const QRect card = cardRect();
    m_artwork = new ProjectArtworkView(std::nullopt, 7, LumaroArtworkPalette::neutral, this);
    m_artwork->setGeometry(card.left() + 8, card.top() + 7, 38, 38);
    m_artwork->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Text starts 10 px to the right of the 38 px artwork, which sits 8 px in from the card edge,
    // so textLeft is card.left() + 56.
    const int textLeft = card.left() + 8 + 38 + 10;
    const int textWidth = card.right() - 10 - textLeft;
    m_title = new ScrollingSingleLineText(QString(), LumaroStyle::font(TextStyle::caption, QFont::DemiBold),
        LumaroStyle::color(LumaroStyle::Token::primaryText, this), 14, 24, 28, 1.2, this);
    m_subtitle = new ScrollingSingleLineText(QString(), LumaroStyle::font(TextStyle::caption2, QFont::Medium),
        LumaroStyle::color(LumaroStyle::Token::secondaryText, this), 13, 24, 28, 1.2, this);
    // The title (14 px), a 3 px gap and the subtitle (13 px) form a 30 px block centred vertically
    // in cardHeight.
    m_title->setGeometry(textLeft, card.top() + (cardHeight - 30) / 2, textWidth, 14);
    m_subtitle->setGeometry(textLeft, card.top() + (cardHeight - 30) / 2 + 17, textWidth, 13);
    // Repaints on press and release, because scale and opacity depend on isDown().
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void GlobalPlaybackReturnCard::setContent(const ClipProject& project, const QString& subtitle)
{
    m_artwork->setPath(project.photoPath);
    m_artwork->setPalette(artworkPalette(project));
    // Han characters in the forms of each text's own language.
    const auto forms = projectHanForms(project);
    m_title->setText(project.name,
        LumaroStyle::fontForText(LumaroStyle::font(TextStyle::caption, QFont::DemiBold), project.name, forms));
    m_subtitle->setText(subtitle,
        LumaroStyle::fontForText(LumaroStyle::font(TextStyle::caption2, QFont::Medium), subtitle, forms));
    setAccessibleDescription(project.name);
}

void GlobalPlaybackReturnCard::setHeld(bool held)
{
    m_title->setHeld(held);
    m_subtitle->setHeld(held);
}

QString GlobalPlaybackReturnCard::projectName() const
{
    return m_title->text();
}
QString GlobalPlaybackReturnCard::subtitle() const
{
    return m_subtitle->text();
}

double GlobalPlaybackReturnCard::currentScale() const
{
    // Pressing wins over hovering: 0.97 while down, 1.02 when hovered and enabled, and 1.0
    // otherwise.
    if (isDown())
        return 0.97;
    return m_hovered && isEnabled() ? 1.02 : 1.0;
}

double GlobalPlaybackReturnCard::currentOpacity() const
{
    return isDown() ? 0.82 : 1.0;
}

void GlobalPlaybackReturnCard::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void GlobalPlaybackReturnCard::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

bool GlobalPlaybackReturnCard::hitButton(const QPoint& pos) const
{
    // Only points inside the rounded card shape press the button, so the corners and the margin
    // outside cardRect do not.
    return glassShapePath(cardRect(), GlassShape::rounded(16)).contains(pos);
}

void GlobalPlaybackReturnCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const double scale = currentScale();
    // Translating to the centre, scaling and translating back makes the card grow or shrink in
    // place instead of toward its corner.
    p.translate(card.center());
    p.scale(scale, scale);
    p.translate(-card.center());
    p.setOpacity(currentOpacity());
    GlassSurfaceOptions options;
    options.interactive = true;
    options.shadow = LumaroGlassShadow::bar;
    options.showsEdgeStroke = true;
    paintGlassSurface(p, card, GlassShape::rounded(16), glassSurfaceLook(LumaroStyle::colorScheme(this), options));
    if (m_hovered && isEnabled())
        p.fillPath(glassShapePath(card, GlassShape::rounded(16)), LumaroStyle::glassControlHover());
    if (hasFocus())
        LumaroStyle::paintFocusRing(p, card, 16);
    p.setPen(QPen(QColor(255, 255, 255, 41), 1));
    p.setBrush(Qt::NoBrush);
    // The faint 1 px outline around the artwork is inset by half a pixel so the stroke lies on
    // pixel centres and stays sharp.
    p.drawRoundedRect(QRectF(m_artwork->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

} // namespace lumaro
