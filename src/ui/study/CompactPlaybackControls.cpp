/*
 * Builds the floating player bar: seven controls laid out left to right inside a centred capsule,
 * wired to a few actions through clicks, window-wide keys and the speed and volume controls.
 * setInputs is the one way new state arrives: it stores the inputs, rebinds the loop controller's
 * signals only when the controller changed, and refresh() redraws icons, enabled states, tips and
 * the timeline from them. Play/pause and seeking talk to the controller directly; clip moves go
 * out through the inputs' callbacks, and speed and repeat changes are pushed both to the settings
 * callback and to the controller.
 */
#include "ui/study/CompactPlaybackControls.h"

#include "playback/PlaybackLoopController.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/CompactVolumeControl.h"
#include "ui/study/LearningSpeechPlayer.h"
#include "ui/study/PlaybackTimelineSlider.h"
#include "ui/study/PlayerBarRules.h"
#include "ui/study/SpeedControl.h"
#include "ui/study/TextInputFocus.h"

#include <QPainter>
#include <QPaintEvent>
#include <QShortcut>

namespace lumaro {

namespace {

// Places a kit button so that its drawn frame (not its hover room) starts at `frameTopLeft`.
void placeFrame(LumaroKitButton* button, QPointF frameTopLeft)
{
    // The size is the whole sizeHint, hover room included, so the widget's corner is moved up and
    // left by the margins: with a left margin of 4, a frame at x 20 puts the widget at x 16.
    const QMargins m = button->frameMargins();
    button->setGeometry(
        QRect(QPoint(int(frameTopLeft.x()) - m.left(), int(frameTopLeft.y()) - m.top()), button->sizeHint()));
}

// The tooltip gets the help text; the hover tip is attached once, and later calls only retitle it,
// so refresh can run any number of times without stacking attachments.
void setTip(QWidget* control, const QString& title, const QString& help)
{
    control->setToolTip(help);
    if (auto* tip = control->findChild<LumaroHoverTipAttachment*>())
        tip->setTitle(title);
    else
        lumaroHoverTip(control, title, LumaroHoverTipPlacement::above);
}

} // namespace

CompactPlaybackControls::CompactPlaybackControls(const Inputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    // build comes first because setInputs reaches the volume control and the buttons through
    // bindController and refresh.
    build();
    setInputs(inputs);
}

CompactPlaybackControls::~CompactPlaybackControls() = default;

void CompactPlaybackControls::build()
{
    // Only the height is fixed; the background is translucent so that only the painted capsule and
    // its shadow show.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);

    // The frame sizes given here (23 × 15, 22 × 26 for play/pause, 23 × 20 for repeat) are the
    // widths and heights layoutControls steps by and centres on; a change to one needs the other.
    m_previous = LumaroPlayerControlButton::iconButton(
        QStringLiteral("backward.fill"), false, 23, 15, QSizeF(32, 24), 1, this);
    m_playPause = LumaroPlayerControlButton::primaryButton(
        QStringLiteral("play.fill"), QSizeF(22, 26), QSizeF(36, 32), -2, this);
    m_next = LumaroPlayerControlButton::iconButton(
        QStringLiteral("forward.fill"), false, 23, 15, QSizeF(32, 24), -1, this);
    m_timeline = new PlaybackTimelineSlider(this);
    m_repeat = LumaroPlayerControlButton::iconButton(QStringLiteral("repeat"), false, 23, 20, QSizeF(32, 24), 0, this);
    m_speed = new SpeedControl(this);
    m_volume = new CompactVolumeControl(this);
    // Repeat is a switch: a screen reader hears it on or off.
    m_repeat->setCheckable(true);

    connect(m_previous, &QAbstractButton::clicked, this, &CompactPlaybackControls::previous);
    connect(m_playPause, &QAbstractButton::clicked, this, &CompactPlaybackControls::togglePlayPause);
    connect(m_next, &QAbstractButton::clicked, this, &CompactPlaybackControls::next);
    connect(m_repeat, &QAbstractButton::clicked, this, &CompactPlaybackControls::toggleRepeat);
    connect(m_timeline, &PlaybackTimelineSlider::moved, this, &CompactPlaybackControls::scrub);
    // Pressing the speed control closes an open volume capsule before its menu appears.
    connect(m_speed, &SpeedControl::pressedForMenu, m_volume, &CompactVolumeControl::closeForSpeedMenu);
    // A chosen speed goes to three places: the settings callback, the controller and the shared
    // speech player.
    connect(m_speed, &SpeedControl::speedChosen, this, [this](double speed) {
        const ProjectSettings next = PlayerBarRules::withRate(m_inputs.settings, speed);
        if (m_inputs.onSettingsChange)
            m_inputs.onSettingsChange(next);
        if (m_inputs.playback)
            m_inputs.playback->updateSettings(next);
        LearningSpeechPlayer::shared().setAudioRate(speed);
    });
    // Opening or closing resizes the volume control, so the bar lays out again, and the control is
    // raised so that, when open, it draws over the neighbours it widens across.
    connect(m_volume, &CompactVolumeControl::openChanged, this, [this] {
        layoutControls();
        m_volume->raise();
    });

    // Each key is tied to its button, so a disabled button also disables its key.
    installShortcut(
        QKeySequence(Qt::Key_Space), [this] { togglePlayPause(); }, m_playPause);
    installShortcut(
        QKeySequence(Qt::Key_Left), [this] { previous(); }, m_previous);
    installShortcut(
        QKeySequence(Qt::Key_Right), [this] { next(); }, m_next);
    installShortcut(
        QKeySequence(Qt::Key_L), [this] { toggleRepeat(); }, m_repeat);
}

void CompactPlaybackControls::installShortcut(
    const QKeySequence& key, std::function<void()> action, LumaroPlayerControlButton* button)
{
    auto* shortcut = new QShortcut(key, this);
    // The key works anywhere in the window, not only while the bar has focus; with auto-repeat
    // off, holding space toggles once.
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, [action = std::move(action), button] {
        // Typed text belongs to the field; a disabled button ignores its key.
        if (textInputHasFocus() || !button->isEnabled())
            return;
        action();
    });
}

void CompactPlaybackControls::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    bindController();
    refresh();
}

void CompactPlaybackControls::bindController()
{
    // m_boundController is a QPointer, so a destroyed controller reads as null; the same
    // controller keeps its connections, while a new one drops the old connections first.
    if (m_boundController == m_inputs.playback)
        return;
    for (const auto& c : std::as_const(m_controllerConnections))
        disconnect(c);
    m_controllerConnections.clear();
    m_boundController = m_inputs.playback;
    m_volume->setPlayback(m_inputs.playback);
    if (!m_inputs.playback)
        return;
    auto* controller = m_inputs.playback;
    // A change in playing state redraws everything, the play/pause icon included; time and
    // duration changes redraw only the timeline.
    m_controllerConnections << connect(controller, &PlaybackLoopController::isPlayingChanged, this, [this] {
        refresh();
    }) << connect(controller, &PlaybackLoopController::currentTimeChanged, this, [this] {
        refreshTimeline();
    }) << connect(controller, &PlaybackLoopController::durationChanged, this, [this] { refreshTimeline(); });
}

void CompactPlaybackControls::refresh()
{
    const LumaroLanguage lang = m_inputs.language;
    const bool playing = m_inputs.playback && m_inputs.playback->isPlaying();
    m_playPause->setSystemImage(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_previous->setEnabled(PlayerBarRules::isPreviousEnabled(m_inputs.isFullVersionSelected, m_inputs.canMovePrevious));
    m_next->setEnabled(
        PlayerBarRules::isNextEnabled(m_inputs.isFullVersionSelected, m_inputs.clipCount, m_inputs.canMoveNext));
    m_repeat->setActive(m_inputs.settings.autoRepeatEnabled);
    m_repeat->setChecked(m_inputs.settings.autoRepeatEnabled);
    m_speed->setSelectedSpeed(m_inputs.settings.playbackRate);
    m_speed->setLanguage(lang);
    m_volume->setLanguage(lang);

    const QString previousTitle = localized(lang, "Previous clip");
    setTip(m_previous, previousTitle, previousTitle);
    const QString playTitle = localized(lang, "Play/Pause");
    setTip(m_playPause, playTitle, playTitle);
    // The next button's title depends on whether the full version is selected, matching what
    // next() does in that case.
    const QString nextTitle = localized(lang, PlayerBarRules::nextTitle(m_inputs.isFullVersionSelected));
    setTip(m_next, nextTitle, nextTitle);
    const QString repeatTitle = localized(lang, "Repeat");
    setTip(
        m_repeat, repeatTitle, localized(lang, "Repeat the current clip forever with a 1 second pause between loops."));
    m_repeat->setAccessibleName(repeatTitle);
    m_previous->setAccessibleName(previousTitle);
    m_playPause->setAccessibleName(playTitle);
    m_next->setAccessibleName(nextTitle);
    m_timeline->setAccessibleName(localized(lang, "Position"));
    refreshTimeline();
}

void CompactPlaybackControls::refreshTimeline()
{
    const double duration = m_inputs.playback ? m_inputs.playback->duration() : 0.0;
    // Without a controller the duration and position both read as 0.
    m_timeline->setBounds(PlayerBarRules::timelineBounds(m_inputs.clip, m_inputs.isFullVersionSelected, duration));
    m_timeline->setSeconds(m_inputs.playback ? m_inputs.playback->currentTime() : 0.0,
        m_inputs.playback && m_inputs.playback->isPlaying());
}

void CompactPlaybackControls::togglePlayPause()
{
    auto* playback = m_inputs.playback;
    if (!playback)
        return;
    // With no controller bound this does nothing.
    if (playback->isPlaying())
        playback->pause();
    else
        playback->play();
}

void CompactPlaybackControls::previous()
{
    if (m_inputs.onPrevious)
        m_inputs.onPrevious();
}

void CompactPlaybackControls::next()
{
    // From the full version, next calls onSelectFirstClip instead of onNext.
    if (m_inputs.isFullVersionSelected) {
        if (m_inputs.onSelectFirstClip)
            m_inputs.onSelectFirstClip();
    } else if (m_inputs.onNext) {
        m_inputs.onNext();
    }
}

void CompactPlaybackControls::toggleRepeat()
{
    // m_inputs.settings is not changed here, so the button shows the new state only once the owner
    // calls setInputs; pressing L twice before that sends the same value twice.
    const ProjectSettings next
        = PlayerBarRules::withAutoRepeat(m_inputs.settings, !m_inputs.settings.autoRepeatEnabled);
    if (m_inputs.onSettingsChange)
        m_inputs.onSettingsChange(next);
    if (m_inputs.playback)
        m_inputs.playback->updateSettings(next);
}

void CompactPlaybackControls::scrub(double seconds)
{
    auto* playback = m_inputs.playback;
    if (!playback)
        return;
    // Scrubbing always resumes playback, even from a pause.
    playback->seek(seconds);
    playback->play();
}

QRectF CompactPlaybackControls::capsuleRect() const
{
    // For example, a widget 532 wide puts the capsule's left edge at 20.
    return QRectF((width() - barWidth) / 2.0, (height() - barHeight) / 2.0, barWidth, barHeight);
}

QSize CompactPlaybackControls::sizeHint() const
{
    // The widget is the capsule grown by the bar shadow's margins, and the minimum is the same
    // size, so the shadow always has room.
    const QMargins m = shadowMargins(glassShadowSpec(LumaroGlassShadow::bar, LumaroStyle::colorScheme(this)));
    return QSize(barWidth, barHeight).grownBy(m);
}

QSize CompactPlaybackControls::minimumSizeHint() const
{
    return sizeHint();
}

void CompactPlaybackControls::resizeEvent(QResizeEvent*)
{
    layoutControls();
}

void CompactPlaybackControls::layoutControls()
{
    // Each control's left edge is 20 past the previous one's right edge: with the capsule at x 0,
    // previous sits at 20, play/pause at 63, next at 105, the timeline at 148, repeat at 324 and
    // speed at 367, each centred on mid (repeat 1 higher).
    const QPointF origin = capsuleRect().topLeft();
    const double mid = origin.y() + barHeight / 2.0;
    double x = origin.x() + 20;
    placeFrame(m_previous, { x, mid - 15 / 2.0 });
    x += 23 + 20;
    placeFrame(m_playPause, { x, mid - 26 / 2.0 });
    x += 22 + 20;
    placeFrame(m_next, { x, mid - 15 / 2.0 });
    x += 23 + 20;
    m_timeline->setGeometry(QRectF(x, mid - 12, timelineWidth, 24).toRect());
    x += timelineWidth + 20;
    placeFrame(m_repeat, { x, mid - 20 / 2.0 - 1 });
    x += 23 + 20;
    m_speed->setGeometry(QRectF(x, mid - 12, SpeedControl::buttonWidth, SpeedControl::buttonHeight).toRect());
    x += SpeedControl::buttonWidth + 20;
    // The volume lies over the 23 × 20 placeholder, aligned to its trailing edge; open, it
    // reaches 12 further and widens to the left over its neighbours.
    const double placeholderRight = x + CompactVolumeControl::closedSize.width();
    // Closed, the control is its closed size grown by the speaker's hover margins; open, it is the
    // open size with its right edge moved by openShift.
    const QSize size = m_volume->isOpen() ? CompactVolumeControl::openSize : CompactVolumeControl::closedSize;
    const double shift = m_volume->isOpen() ? CompactVolumeControl::openShift : 0;
    const QMargins overhang = m_volume->isOpen() ? QMargins() : m_volume->closedOverhang();
    m_volume->setGeometry(
        QRectF(placeholderRight + shift - size.width(), mid - size.height() / 2.0, size.width(), size.height())
            .toRect()
            .marginsAdded(overhang));
    if (m_volume->isOpen())
        m_volume->raise();
}

void CompactPlaybackControls::paintEvent(QPaintEvent* event)
{
    // The playhead repaints a strip of the bar many times a second while a clip plays.
    QPainter painter(this);
    // Only the region being repainted is drawn from the glass cache.
    m_glass.paint(painter, event->region(), capsuleRect(), GlassShape::capsule(),
        glassSurfaceLook(LumaroStyle::colorScheme(this), musicPlayerBarBackgroundOptions()));
}

} // namespace lumaro
