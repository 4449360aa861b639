/*
 * Checks the caption editor's bottom bar against a controller: which controls are live with and
 * without a player, how the zoom, add, undo and redo buttons drive the controller, how the
 * transport capsule and action buttons lay out as the width changes, and how the volume and
 * position controls drive the audio controller. Each test builds its own Fixture, controller and
 * bar, so no state carries from one test to the next.
 */
#include "EditorTestKit.h"

#include "support/FakeMediaPlayer.h"
#include "ui/editor/CaptionEditorBottomControls.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"

#include <QSlider>

using namespace lumaro;
using namespace lumaro::testing;
using namespace lumaro::editortest;

class TestCaptionEditorBottomBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // On a plain Editor the transport and volume controls stay disabled, while zoom and add stay
    // usable. Undo and redo start disabled because nothing has been recorded yet.
    void withoutPlayerOnlyZoomAndDraftActionsWork()
    {
        Fixture f;
        Editor e(f);
        CaptionEditorBottomControls bar(&e.controller);
        QVERIFY(!bar.playButton()->isEnabled());
        QVERIFY(!bar.positionSlider()->isEnabled());
        QVERIFY(!bar.volumeButton()->isEnabled() && !bar.volumeSlider()->isEnabled());
        QVERIFY(bar.zoomSlider()->isEnabled() && bar.addCaptionButton()->isEnabled());
        QVERIFY(!bar.undoButton()->isEnabled() && !bar.redoButton()->isEnabled());
        // The player buttons carry the kit's hover tips, shown above them.
        for (const auto& [button, title] :
            { std::pair<QWidget*, QString>(bar.playButton(), QStringLiteral("Play/Pause")),
                { bar.volumeButton(), QStringLiteral("Volume") },
                { bar.resetZoomButton(), QStringLiteral("Reset Zoom") } }) {
            // Only direct children are searched, so each tip found belongs to that button itself
            // and not to a nested widget.
            const auto* tip = button->findChild<LumaroHoverTipAttachment*>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(tip);
            QCOMPARE(tip->title(), title);
            QCOMPARE(tip->placement(), LumaroHoverTipPlacement::above);
        }

        // Here a slider value of 400 gives a scale of 0.4, and reset returns the scale to exactly
        // 1.0.
        bar.zoomSlider()->setValue(400);
        QCOMPARE(e.controller.zoomScale(), 0.4);
        bar.resetZoomButton()->click();
        QCOMPARE(e.controller.zoomScale(), 1.0);

        // Adding a caption is the first undo step. Undoing it empties the draft and moves that
        // step to the redo side, which flips both buttons.
        bar.addCaptionButton()->click();
        QVERIFY(bar.undoButton()->isEnabled());
        bar.undoButton()->click();
        QVERIFY(e.controller.segments().isEmpty());
        QVERIFY(!bar.undoButton()->isEnabled() && bar.redoButton()->isEnabled());
    }

    void transportAndActionsSideBySideWhenTheyFit()
    {
        Fixture f;
        Editor e(f);
        CaptionEditorBottomControls bar(&e.controller);
        bar.setInsets(QMargins(18, 12, 18, 14));
        bar.show();
        LumaroMusicPlayerBarBackground* transport = bar.transportBar();
        // The capsule as drawn, in the bar: the insets hold what is drawn; shadows reach into them.
        const auto capsule = [&] { return transport->surfaceRect().translated(transport->pos()); };
        // Adding the frame margin to the widget's left edge gives the left edge of the circle as
        // drawn, not the larger box that leaves room for the shadow.
        const auto drawnLeft
            = [](LumaroToolbarCircleButton* b) { return b->geometry().left() + b->frameMargins().left(); };
        // 640 + 8 + four 32 buttons 8 apart = 800 drawn.
        bar.resize(18 + 800 + 18, 200);
        // At exactly 800 drawn pixels between the 18-pixel insets the row still fits, so the
        // side-by-side test includes the boundary.
        QVERIFY(bar.isSideBySide());
        QCOMPARE(capsule(), QRectF(18, 12, 640, 52));
        QCOMPARE(drawnLeft(bar.undoButton()), 18 + 640 + 8);
        // 40 is one 32-pixel button plus the 8-pixel gap.
        QCOMPARE(drawnLeft(bar.redoButton()) - drawnLeft(bar.undoButton()), 40);
        // In one row the height is the top inset, the capsule and the bottom inset: 12 + 52 + 14 =
        // 78.
        QCOMPARE(bar.heightForWidth(bar.width()), 12 + 52 + 14);
        // One pixel less: the actions go under the transport, at its left edge.
        bar.resize(18 + 799 + 18, 200);
        QVERIFY(!bar.isSideBySide());
        QCOMPARE(capsule(), QRectF(18, 12, 640, 52));
        QCOMPARE(drawnLeft(bar.undoButton()), 18);
        const QMargins frame = bar.undoButton()->frameMargins();
        // The stacked buttons start 8 pixels below the capsule's bottom: 12 + 52 + 8 = 72.
        QCOMPARE(bar.undoButton()->geometry().top() + frame.top(), 12 + 52 + 8);
        // QRect::bottom() is inclusive, so the +1 turns it into the drawn bottom edge. The bottom
        // inset of 14 is then added to get the height.
        QCOMPARE(bar.heightForWidth(bar.width()),
            bar.undoButton()->geometry().bottom() + 1 - frame.bottom() + 14);
    }

    void volumeAndPosition()
    {
        Fixture f;
        ManualPlaybackClock clock;
        FakeMediaPlayerFactory factory(&clock);
        factory.setDuration(20);
        CaptionEditorAudioController audio(&factory);
        CaptionEditorController controller(f.store.get(), f.projectID, &audio, LumaroLanguage::english);
        controller.setSegmentsFromTimeline(draft("22-25"));
        audio.configure(f.project().mediaFilePath);
        CaptionEditorBottomControls bar(&controller);
        // Once the audio controller is configured with the fake factory's 20-second media, the
        // playback controls become enabled.
        QVERIFY(bar.playButton()->isEnabled() && bar.volumeButton()->isEnabled());

        // Muting and unmuting restores full volume, not the level before.
        audio.setVolume(0.4);
        bar.volumeButton()->click();
        QCOMPARE(audio.volume(), 0.0);
        QCOMPARE(bar.volumeButton()->systemImage(), QStringLiteral("speaker.slash.fill"));
        bar.volumeButton()->click();
        QCOMPARE(audio.volume(), 1.0);
        // A level of 0.005 already shows the muted icon, and clicking from there acts as an
        // unmute, back to 1.0.
        audio.setVolume(0.005);
        QCOMPARE(bar.volumeButton()->systemImage(), QStringLiteral("speaker.slash.fill"));
        bar.volumeButton()->click();
        QCOMPARE(audio.volume(), 1.0);

        // The position spans the timeline (25 + 8 = 33 s), not the 20 s of media.
        bar.positionSlider()->setValue(CaptionEditorBottomControls::positionSteps / 2);
        // Half the steps gives 33 / 2 = 16.5 s, which falls inside the 20 s of media, so the seek
        // is not cut short.
        QCOMPARE(audio.currentTime(), 16.5);
    }
};

QTEST_MAIN(TestCaptionEditorBottomBar)
#include "tst_caption_editor_bottom_bar.moc"
