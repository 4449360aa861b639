/*
 * Tests the study screen's player bar in two ways: its rules as pure functions and small state
 * structs checked against data tables, and the live CompactPlaybackControls widget driving a
 * PlaybackLoopController on libmpv. initTestCase writes one tone file, and the widget tests that
 * play media configure their controller with it. Each widget test builds its own player factory,
 * controller and bar, so no playback state carries from one test to the next. Test slots hand the
 * bar its data through CompactPlaybackControls::Inputs and read the outcome back from the
 * controller, the bar's child widgets and the callbacks' counters.
 */
#include "media/MpvMediaPlayer.h"
#include "playback/DelayScheduler.h"
#include "playback/PlaybackLoopController.h"
#include "support/TimedClip.h"
#include "support/WavGenerator.h"
#include "ui/kit/Buttons.h"
#include "ui/study/CompactPlaybackControls.h"
#include "ui/study/CompactVolumeControl.h"
#include "ui/study/PlaybackTimelineSlider.h"
#include "ui/study/PlayerBarRules.h"
#include "ui/study/SpeedControl.h"

#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

using namespace lumaro;

namespace {

} // namespace

// The player bar: its rules as tables, and the widget on a real loop controller (libmpv, null
// outputs, a generated tone).
class TestPlayerBar : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the generated tone inside m_dir; it is valid only while the test object, and so the
    // temporary directory, lives.
    QString m_wav;

private Q_SLOTS:
    void initTestCase()
    {
        // Written once for all tests; if writing fails, the empty path fails initTestCase, and
        // QtTest then skips every other test.
        m_wav = test::writeToneWav(m_dir.path(), QStringLiteral("tone.wav"), 6.0);
        QVERIFY(!m_wav.isEmpty());
    }

    void timelineBounds_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("fullVersion");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::newRow("clip inside media") << 10.0 << 12.0 << false << 60.0 << 10.0 << 12.0;
        QTest::newRow("clip past the media's end") << 10.0 << 12.0 << false << 11.0 << 10.0 << 11.0;
        // A clip past the media's end keeps its own start as the lower bound, and the upper bound
        // is widened to start + 0.05 (70.0 to 70.05) so the range never collapses.
        QTest::newRow("clip after the media") << 70.0 << 72.0 << false << 60.0 << 70.0 << 70.05;
        QTest::newRow("negative start") << -0.3 << 1.0 << false << 60.0 << 0.0 << 1.0;
        // With the duration unknown (0), the 0.01 s clip from 4.0 to 4.01 is still widened to the
        // 0.05 minimum: 4.0 to 4.05.
        QTest::newRow("duration unknown") << 4.0 << 4.01 << false << 0.0 << 4.0 << 4.05;
        // An end before the start is treated like an empty span: 5.0 to 5.05.
        QTest::newRow("end before start") << 5.0 << 3.0 << false << 0.0 << 5.0 << 5.05;
        // The full version ignores the clip and spans the whole media, 0 to duration; media of 0.4
        // s still gets an upper bound of 1.0.
        QTest::newRow("full version") << 10.0 << 12.0 << true << 60.0 << 0.0 << 60.0;
        QTest::newRow("full version, short media") << 10.0 << 12.0 << true << 0.4 << 0.0 << 1.0;
        // No clip and no duration falls back to the range 0 to 1.
        QTest::newRow("no clip") << -1.0 << -1.0 << false << 0.0 << 0.0 << 1.0;
    }
    void timelineBounds()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, fullVersion);
        QFETCH(double, duration);
        QFETCH(double, lower);
        QFETCH(double, upper);
        // A start of -1.0 marks the "no clip" row, which passes std::nullopt instead of a clip.
        const std::optional<ClipEntry> clip = start == -1.0 ? std::nullopt : std::optional(test::timedClip(start, end));
        const auto range = PlayerBarRules::timelineBounds(clip, fullVersion, duration);
        QCOMPARE(range.lower, lower);
        QCOMPARE(range.upper, upper);
        // Values 5 s outside either bound must be pulled back onto that bound.
        QCOMPARE(PlayerBarRules::clampedValue(lower - 5, range), lower);
        QCOMPARE(PlayerBarRules::clampedValue(upper + 5, range), upper);
    }

    void enabling_data()
    {
        QTest::addColumn<bool>("fullVersion");
        QTest::addColumn<int>("clipCount");
        QTest::addColumn<bool>("canPrevious");
        QTest::addColumn<bool>("canNext");
        QTest::addColumn<bool>("previousEnabled");
        QTest::addColumn<bool>("nextEnabled");
        QTest::addColumn<QString>("nextTitle");
        // In the full version, Previous is always off and Next depends only on there being clips
        // (3 clips with canNext false: on; 0 clips with canNext true: off). Outside it, the
        // buttons follow canPrevious and canNext.
        QTest::newRow("full version with clips") << true << 3 << true << false << false << true << "First clip";
        QTest::newRow("full version without clips") << true << 0 << true << true << false << false << "First clip";
        QTest::newRow("last clip") << false << 3 << true << false << true << false << "Next clip";
        QTest::newRow("first clip without media") << false << 3 << false << true << false << true << "Next clip";
    }
    void enabling()
    {
        QFETCH(bool, fullVersion);
        QFETCH(int, clipCount);
        QFETCH(bool, canPrevious);
        QFETCH(bool, canNext);
        QFETCH(bool, previousEnabled);
        QFETCH(bool, nextEnabled);
        QFETCH(QString, nextTitle);
        QCOMPARE(PlayerBarRules::isPreviousEnabled(fullVersion, canPrevious), previousEnabled);
        QCOMPARE(PlayerBarRules::isNextEnabled(fullVersion, clipCount, canNext), nextEnabled);
        QCOMPARE(PlayerBarRules::nextTitle(fullVersion), nextTitle);
    }

    void speedTitles_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("title");
        QTest::newRow("1") << 1.0 << "1x";
        QTest::newRow("0.5") << 0.5 << "0.5x";
        QTest::newRow("0.75") << 0.75 << "0.75x";
        QTest::newRow("1.25") << 1.25 << "1.25x";
        QTest::newRow("1.5") << 1.5 << "1.5x";
        // Speeds that are menu options drop trailing zeros, while any other speed is shown with
        // two decimals: 0.8 becomes "0.80x".
        QTest::newRow("0.8, not an option") << 0.8 << "0.80x";
    }
    void speedTitles()
    {
        QFETCH(double, speed);
        QFETCH(QString, title);
        QCOMPARE(SpeedMenuRules::speedTitle(speed), title);
    }

    // Walks the speed control's hover state through a press, a leave while the menu is open, a
    // choice and the close. After a choice, hover stays suppressed even when the pointer comes
    // back, until it leaves again, which restores the default state.
    void speedHoverStates()
    {
        SpeedControlHoverState state;
        state.buttonPressed();
        QCOMPARE(state, (SpeedControlHoverState { true, false }));
        state.hoverChanged(false); // leaving while the menu is open changes nothing
        QCOMPARE(state, (SpeedControlHoverState { true, false }));
        state.speedChosen();
        state.menuClosed();
        QCOMPARE(state, (SpeedControlHoverState { false, true }));
        QVERIFY(state.suppressesHover());
        state.hoverChanged(true);
        QVERIFY(state.suppressesHover());
        state.hoverChanged(false);
        QCOMPARE(state, (SpeedControlHoverState {}));
    }

    void volumeStates()
    {
        VolumeControlState state;
        state.toggle();
        QVERIFY(state.isVolumeControlVisible && state.isVolumeControlHovering);
        // Leaving and coming back within the delay keeps it open.
        auto nonce = state.hoverChanged(false);
        QVERIFY(nonce);
        state.hoverChanged(true);
        state.delayedClose(*nonce);
        QVERIFY(state.isVolumeControlVisible);
        // Leaving, then closing and reopening by click: the late close sees a new opening.
        nonce = state.hoverChanged(false);
        // Two toggles close and reopen the capsule, which starts a new opening, so the delayed
        // close holding the older nonce leaves it visible.
        state.toggle();
        state.toggle();
        state.hoverChanged(false);
        state.delayedClose(*nonce);
        QVERIFY(state.isVolumeControlVisible);
        // Leaving for good closes it.
        nonce = state.hoverChanged(false);
        state.delayedClose(*nonce);
        QVERIFY(!state.isVolumeControlVisible);
        // The mute threshold lies between these values: 0.01 counts as muted, 0.02 does not.
        QVERIFY(VolumeControlState::isMuted(0.01));
        QVERIFY(!VolumeControlState::isMuted(0.02));
    }

    void controlsDriveTheControllerAndKeysRespectTextFields()
    {
        MpvMediaPlayerFactory players({ QStringLiteral("null"), QStringLiteral("null") });
        PlaybackLoopController controller(players, DelayScheduler::system());
        ProjectSettings settings;
        controller.configure(m_wav, settings);
        const ClipEntry clip = test::timedClip(1.0, 2.0);
        controller.selectClip(clip, false);

        QList<ProjectSettings> changes;
        // Counters for the bar's navigation callbacks, so each key press can be checked against
        // the callback it should reach.
        int previous = 0, next = 0, first = 0;
        CompactPlaybackControls::Inputs inputs;
        inputs.clip = clip;
        inputs.clipCount = 3;
        inputs.playback = &controller;
        inputs.settings = settings;
        inputs.canMovePrevious = true;
        inputs.canMoveNext = false;
        // Records every settings value the bar reports, so the test can check both how many
        // changes there were and what each one held.
        inputs.onSettingsChange = [&](const ProjectSettings& s) { changes << s; };
        inputs.onPrevious = [&] { ++previous; };
        inputs.onNext = [&] { ++next; };
        inputs.onSelectFirstClip = [&] { ++first; };

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        auto* bar = new CompactPlaybackControls(inputs, &window);
        layout->addWidget(field);
        layout->addWidget(bar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window is made active and the bar focused so that key clicks sent to the window
        // reach the bar's key handling.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        bar->setFocus();

        QVERIFY(bar->previousButton()->isEnabled());
        QVERIFY(!bar->nextButton()->isEnabled());
        QTest::keyClick(&window, Qt::Key_Space);
        QVERIFY(controller.isPlaying());
        QCOMPARE(bar->playPauseButton()->systemImage(), QStringLiteral("pause.fill"));
        QTest::keyClick(&window, Qt::Key_Space);
        QVERIFY(!controller.isPlaying());
        QTest::keyClick(&window, Qt::Key_Left);
        QCOMPARE(previous, 1);
        // canMoveNext is false, so Next is disabled and the Right key must not call onNext.
        QTest::keyClick(&window, Qt::Key_Right); // disabled: ignored
        QCOMPARE(next, 0);
        // L toggles auto-repeat: exactly one change is reported, it turns auto-repeat off, keeps
        // the playback rate, and reaches the controller too.
        QTest::keyClick(&window, Qt::Key_L);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].autoRepeatEnabled, false);
        QCOMPARE(changes[0].playbackRate, settings.playbackRate);
        QCOMPARE(controller.settings().autoRepeatEnabled, false);

        // Typing in a field: the keys belong to the text.
        field->setFocus();
        // Space, L and Left typed into the line edit go to the text: nothing plays, no setting
        // changes and Previous is not called.
        QTest::keyClicks(field, QStringLiteral("l l"));
        QTest::keyClick(field, Qt::Key_Left);
        QCOMPARE(field->text(), QStringLiteral("l l"));
        QVERIFY(!controller.isPlaying());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(previous, 1);

        // The full version: next selects the first clip, previous is off.
        inputs.isFullVersionSelected = true;
        // The full version carries no clip, and the settings are taken from the last reported
        // change so that the bar shows auto-repeat as turned off.
        inputs.clip.reset();
        inputs.settings = changes.last();
        bar->setInputs(inputs);
        QVERIFY(!bar->previousButton()->isEnabled());
        bar->setFocus();
        QTest::keyClick(&window, Qt::Key_Right);
        QCOMPARE(first, 1);
        // In the full version the timeline starts at 0, as in the "full version" rows of
        // timelineBounds.
        QCOMPARE(bar->timeline()->bounds().lower, 0.0);

        // Scrubbing seeks and plays.
        inputs.isFullVersionSelected = false;
        inputs.clip = clip;
        bar->setInputs(inputs);
        // 1.5 lies inside the 1.0 to 2.0 clip, so scrubbing seeks there exactly and starts
        // playback.
        bar->scrub(1.5);
        QCOMPARE(controller.currentTime(), 1.5);
        QVERIFY(controller.isPlaying());
        controller.pause();
    }

    // Each move of the playhead repaints a strip of the bar and what lies under it: while playing
    // it moves on every other report at most, and stopped it lands where it is told at once.
    void thePlayheadMovesEveryOtherReportWhilePlaying()
    {
        PlaybackTimelineSlider slider;
        slider.setBounds({ 0.0, 10.0 });
        // With bounds 0 to 10, value = seconds / 10 × steps; 1.0 s gives 1000, which puts steps at
        // 10000.
        slider.setSeconds(1.0, true);
        QCOMPARE(slider.value(), 1000);
        // A second playing report inside leastMoveIntervalMs does not move the handle, yet
        // seconds() keeps the newest time.
        slider.setSeconds(1.04, true); // the next report: held
        QCOMPARE(slider.value(), 1000);
        QCOMPARE(slider.seconds(), 1.04);
        slider.setBounds({ 0.0, 10.0 }); // given again with every report: nothing moves
        QCOMPARE(slider.value(), 1000);
        // Waiting past the interval lets the next playing report move the handle again.
        QTest::qWait(PlaybackTimelineSlider::leastMoveIntervalMs + 10); // the interval passes
        slider.setSeconds(1.08, true);
        QCOMPARE(slider.value(), 1080);
        slider.setSeconds(1.12, true);
        QCOMPARE(slider.value(), 1080);
        // When stopped, the time is applied at once: 1.12 s gives 1120.
        slider.setSeconds(1.12, false); // stopped
        QCOMPARE(slider.value(), 1120);
        slider.setBounds({ 1.0, 2.0 }); // another clip
        // New bounds re-place the held time: (1.12 − 1.0) / (2.0 − 1.0) × 10000 = 1200.
        QCOMPARE(slider.value(), 1200);

        // On the real loop: a pass that ends leaves the playhead on the clip's end.
        MpvMediaPlayerFactory players({ QStringLiteral("null"), QStringLiteral("null") });
        PlaybackLoopController controller(players, DelayScheduler::system());
        ProjectSettings settings;
        // Auto-repeat is off, so the 0.6 s clip plays one pass and stops.
        settings.autoRepeatEnabled = false;
        controller.configure(m_wav, settings);
        const ClipEntry clip = test::timedClip(1.0, 1.6);
        controller.selectClip(clip, false);
        CompactPlaybackControls::Inputs inputs;
        inputs.clip = clip;
        inputs.clipCount = 1;
        inputs.playback = &controller;
        inputs.settings = settings;
        CompactPlaybackControls bar(inputs);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy ticks(&controller, &PlaybackLoopController::currentTimeChanged);
        controller.play();
        // Waits for several time reports first, so the stop checked next comes from a pass that
        // actually played.
        QTRY_VERIFY(ticks.size() > 3);
        QTRY_VERIFY(!controller.isPlaying());
        // A value equal to steps puts the handle on the upper bound, the clip's end.
        QCOMPARE(bar.timeline()->value(), PlaybackTimelineSlider::steps);
    }

    void speedAndVolumeControls()
    {
        MpvMediaPlayerFactory players({ QStringLiteral("null"), QStringLiteral("null") });
        PlaybackLoopController controller(players, DelayScheduler::system());
        controller.configure(m_wav, ProjectSettings {});
        QList<ProjectSettings> changes;
        CompactPlaybackControls::Inputs inputs;
        inputs.playback = &controller;
        inputs.onSettingsChange = [&](const ProjectSettings& s) { changes << s; };
        CompactPlaybackControls bar(inputs);
        // Sized to its size hint, so the speaker and capsule geometry checks use the bar's natural
        // layout.
        bar.resize(bar.sizeHint());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        // Closed, the speaker with its hover capsule and focus ring lies whole inside the control.
        const auto speakerIsWhole = [&] {
            return bar.volumeControl()->rect().contains(bar.volumeControl()->speakerButton()->geometry());
        };
        QVERIFY(speakerIsWhole());

        // Open the volume, then press speed: the capsule closes and the menu opens once.
        bar.volumeControl()->toggle();
        QVERIFY(bar.volumeControl()->isOpen());
        QCOMPARE(bar.volumeControl()->size(), CompactVolumeControl::openSize);
        // A volume of 0 reaches the controller and switches the speaker to its muted symbol.
        bar.volumeControl()->slider()->setValue(0);
        QCOMPARE(controller.volume(), 0.0);
        QCOMPARE(bar.volumeControl()->speakerButton()->systemImage(), QStringLiteral("speaker.slash.fill"));
        // Pressing speed while the capsule is open closes the capsule, and the speaker must still
        // lie wholly inside the control afterwards.
        QTest::mouseClick(bar.speedControl(), Qt::LeftButton);
        QVERIFY(!bar.volumeControl()->isOpen());
        QVERIFY(speakerIsWhole());
        QVERIFY(bar.speedControl()->hoverState().isMenuOpen);
        // The menu is created after the press has been handled, so its existence is polled.
        QTRY_VERIFY(bar.speedControl()->menu());
        QMenu* menu = bar.speedControl()->menu();
        // Five speeds are offered, and the third one, 1x, is checked at the default rate.
        QCOMPARE(menu->actions().size(), 5);
        QVERIFY(menu->actions()[2]->isChecked()); // 1x
        // Choosing a speed reports a single settings change carrying 0.75, which reaches the
        // controller, and the choice then suppresses hover.
        bar.speedControl()->chooseSpeed(0.75);
        menu->close();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].playbackRate, 0.75);
        QCOMPARE(controller.settings().playbackRate, 0.75);
        QVERIFY(!bar.speedControl()->hoverState().isMenuOpen);
        QVERIFY(bar.speedControl()->hoverState().isHoverSuppressedAfterSelection);
        // Updating the bar afterwards does not open the menu again.
        inputs.settings = changes.last();
        bar.setInputs(inputs);
        QTest::qWait(200); // generous: time for the menu to open, which it must not
        QVERIFY(!bar.speedControl()->menu() || !bar.speedControl()->menu()->isVisible());
        // The presentation ID still being 1 shows that setInputs did not present the menu a second
        // time.
        QCOMPARE(bar.speedControl()->presentationID(), 1);
    }

    // A click on the open capsule's track sets the volume where it was clicked, as the platform's
    // slider does (not a page step towards it).
    void volumeTrackTakesAClick_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("at"); // where on the track, 0 to 1
        QTest::addColumn<bool>("louder");
        QTest::newRow("left of the handle") << 1.0 << 0.1 << false;
        QTest::newRow("at 29 %") << 1.0 << 0.29 << false;
        QTest::newRow("right of the handle") << 0.2 << 0.9 << true;
        QTest::newRow("muted, in the middle") << 0.0 << 0.5 << true;
    }
    void volumeTrackTakesAClick()
    {
        QFETCH(double, from);
        QFETCH(double, at);
        QFETCH(bool, louder);
        MpvMediaPlayerFactory players({ QStringLiteral("null"), QStringLiteral("null") });
        PlaybackLoopController controller(players, DelayScheduler::system());
        controller.setVolume(from);
        CompactPlaybackControls::Inputs inputs;
        inputs.playback = &controller;
        CompactPlaybackControls bar(inputs);
        bar.resize(bar.sizeHint());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTest::mouseClick(bar.volumeControl()->speakerButton(), Qt::LeftButton);
        QVERIFY(bar.volumeControl()->isOpen());
        QSlider* slider = bar.volumeControl()->slider();
        QVERIFY(slider->isVisible());
        // Clicks at fraction `at` of the track's width, halfway down its height.
        const QPoint point(int(slider->width() * at), slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, point);
        QVERIFY2(louder ? controller.volume() > from : controller.volume() < from,
            qPrintable(QStringLiteral("volume %1 after a click at %2").arg(controller.volume()).arg(at)));
        // At the click, give or take half the handle's width.
        QVERIFY2(std::abs(controller.volume() - at) < 0.1,
            qPrintable(QStringLiteral("volume %1 after a click at %2").arg(controller.volume()).arg(at)));
        // Clicking on the track leaves the capsule open.
        QVERIFY(bar.volumeControl()->isOpen());
    }

    // The menu (92 × 130 here) beside a 62 × 24 button at (500, y) in a window and screen.
    void speedMenuOpensWhereItFits_data()
    {
        QTest::addColumn<int>("buttonTop");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1440, 900);
        // Button at (500, 100), 62 × 24: the menu's left is 500 − 12 = 488, and its top is 12
        // below the button's bottom, 100 + 24 + 12 = 136.
        QTest::newRow("room below in the window") << 100 << QRect(0, 0, 1440, 800) << screen << QPoint(488, 136);
        QTest::newRow("bar near the window's bottom: above")
            << 700 << QRect(0, 0, 1440, 760) << screen << QPoint(488, 700 - 12 - 130);
        // The window's bottom at 900 leaves no room below a button at 860, so the menu sits above
        // it: 860 − 12 − 130 = 558.
        QTest::newRow("window low on the screen: above, not into the screen below")
            << 860 << QRect(0, 400, 1440, 500) << screen << QPoint(488, 860 - 12 - 130);
        // The window (20 to 100) fits neither placement, so the menu goes below, at 64 + 12 = 76,
        // where it fits on the 900-high screen.
        QTest::newRow("a window too short for either: below, on the screen")
            << 40 << QRect(0, 20, 1440, 80) << screen << QPoint(488, 76);
        // On a screen 240 high, below ends at 266 and above starts at −42, so the menu is held
        // against the screen's bottom: 240 − 130 = 110.
        QTest::newRow("no room on the screen either way: kept on it")
            << 100 << QRect(0, 0, 1440, 260) << QRect(0, 0, 1440, 240) << QPoint(488, 110);
        // On a screen 540 wide, a menu of 92 starting at 488 would overflow, so it moves in to 540
        // − 92 = 448.
        QTest::newRow("at the screen's right edge: moved in")
            << 700 << QRect(0, 0, 1440, 760) << QRect(0, 0, 540, 900) << QPoint(540 - 92, 558);
    }
    void speedMenuOpensWhereItFits()
    {
        QFETCH(int, buttonTop);
        QFETCH(QRect, window);
        QFETCH(QRect, screen);
        QFETCH(QPoint, topLeft);
        // The button's size and both offsets come from SpeedControl's constants, so the table
        // above stays tied to the control's real metrics.
        const QRect button(500, buttonTop, SpeedControl::buttonWidth, SpeedControl::buttonHeight);
        QCOMPARE(SpeedMenuRules::popupTopLeft(button, QSize(92, 130), window, screen, SpeedControl::popupLeftShift,
                     SpeedControl::popupVerticalOffset),
            topLeft);
    }

    // The bar floats 28 above the window's bottom edge: its menu opens upwards, inside the window.
    void speedMenuStaysInsideTheWindow()
    {
        MpvMediaPlayerFactory players({ QStringLiteral("null"), QStringLiteral("null") });
        PlaybackLoopController controller(players, DelayScheduler::system());
        CompactPlaybackControls::Inputs inputs;
        inputs.playback = &controller;
        QWidget window;
        window.resize(700, 360);
        CompactPlaybackControls bar(inputs, &window);
        // The bar spans the window's full width and sits 28 above its bottom edge, leaving too
        // little room for a menu below it.
        bar.setGeometry(0, window.height() - 28 - bar.sizeHint().height(), 700, bar.sizeHint().height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(bar.speedControl(), Qt::LeftButton);
        QTRY_VERIFY(bar.speedControl()->menu() && bar.speedControl()->menu()->isVisible());
        QMenu* menu = bar.speedControl()->menu();
        const QRect button(bar.speedControl()->mapToGlobal(QPoint(0, 0)), bar.speedControl()->size());
        // A menu bottom above the button's top means the menu opened upwards; the message prints
        // its geometry if it did not.
        QVERIFY2(menu->geometry().bottom() < button.top(), qPrintable(QStringLiteral("menu %1,%2 %3×%4")
            .arg(menu->x()).arg(menu->y()).arg(menu->width()).arg(menu->height())));
        QVERIFY(window.geometry().contains(menu->geometry()));
        menu->close();
    }

    void aPressOutsideAWindowOpensNoMenu()
    {
        // A SpeedControl with no enclosing window: the press marks the menu open, the state then
        // falls back to closed, and no menu is ever created.
        SpeedControl speed;
        QTest::mouseClick(&speed, Qt::LeftButton);
        QVERIFY(speed.hoverState().isMenuOpen);
        QTRY_VERIFY(!speed.hoverState().isMenuOpen);
        QVERIFY(!speed.menu());
    }
};

// QTEST_MAIN supplies main and runs the private slots in order; the .moc include is required
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPlayerBar)
#include "tst_player_bar.moc"
