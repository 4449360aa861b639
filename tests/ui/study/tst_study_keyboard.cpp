#include "StudyTestKit.h"

#include "support/NullSpeechAudioPlayers.h"
#include "ui/AccessibilityAudit.h"

#include "ui/kit/Buttons.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/CompactPlaybackControls.h"
#include "ui/study/CompactVolumeControl.h"
#include "ui/study/LearningSpeechPlayer.h"
#include "ui/study/PlaybackTimelineSlider.h"
#include "ui/study/ProjectDetailsView.h"
#include "ui/study/SpeedControl.h"
#include "ui/study/StudyPlaybackPanel.h"
#include "ui/study/StudyScreenController.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QVBoxLayout>

using namespace lumaro;
using namespace lumaro::test;
using namespace studytest;

namespace {

// Keys go where a real key press goes: to the focused widget.
void press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

} // namespace

// Studying with the keyboard alone and with a screen reader: the clip list, the player's keys
// and the player bar's controls.
class TestStudyKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<World> m_world;
    std::unique_ptr<ProjectDetailsView> m_view;
    RecordingSpeechOutput m_voice;

    ProjectDetailsView& open(const QUuid& projectID, LumaroLanguage language)
    {
        ProjectDetailsView::Inputs inputs;
        inputs.store = m_world->store.get();
        inputs.aiProviderSettings = m_world->settings.get();
        inputs.projectID = projectID;
        inputs.playbackSession = m_world->session.get();
        inputs.language = language;
        m_view = std::make_unique<ProjectDetailsView>(inputs);
        m_view->resize(1000, 700);
        m_view->show();
        m_view->activateWindow();
        QApplication::setActiveWindow(m_view.get());
        return *m_view;
    }

private Q_SLOTS:
    void initTestCase()
    {
        LearningSpeechPlayer::shared().setSpeechOutput(&m_voice);
        LearningSpeechPlayer::shared().setAudioPlayerFactory(test::nullSpeechAudioPlayers());
    }
    void init() { m_world = std::make_unique<World>(); }
    void cleanup()
    {
        m_view.reset();
        m_world.reset();
    }

    void aClipIsChosenByKeys_data()
    {
        a11ytest::addLanguageRows();
    }
    void aClipIsChosenByKeys()
    {
        QFETCH(LumaroLanguage, language);
        const QUuid id = m_world->project({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") });
        m_world->store->markClip(m_world->store->project(id)->clips[2].id, id, ClipStatus::difficult);
        open(id, language);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject p = *m_world->store->project(id);
        ClipListView* list = m_view->contentsPanel()->listView();
        ClipListModel* model = m_view->contentsPanel()->model();

        // Tab reaches the list; it lands on the marked clip.
        QList<QWidget*> reached;
        m_view->contentsPanel()->editProjectButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 60 && QApplication::focusWidget() != list; ++i) {
            press(Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        QCOMPARE(QApplication::focusWidget(), list);
        QCOMPARE(list->currentIndex().row(), model->rowOfClip(p.clips[0].id));

        // The arrows skip the headers; Home and End go to the first and last rows that can be chosen.
        press(Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 1); // the full version
        press(Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), ClipListModel::firstClipRow);
        press(Qt::Key_End);
        QCOMPARE(list->currentIndex().row(), model->rowOfClip(p.clips[2].id));
        press(Qt::Key_Home);
        QCOMPARE(list->currentIndex().row(), 1);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), model->rowOfClip(p.clips[1].id));
        QVERIFY(!m_world->session->isVisible()); // moving chooses nothing yet
        press(Qt::Key_Return);
        QCOMPARE(m_world->session->selectedClipID(id), p.clips[1].id);
        QVERIFY(m_world->session->playback().isPlaying());
        QCOMPARE(QApplication::focusWidget(), list);

        // The list a screen reader reads: the rows that can be chosen, not the headings, each with
        // its times and mark, and the one playing said to be so, in the interface language.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(iface->role(), QAccessible::List);
        QCOMPARE(iface->childCount(), 4);
        QStringList names;
        for (int i = 0; i < iface->childCount(); ++i) {
            QCOMPARE(iface->child(i)->role(), QAccessible::ListItem);
            names << iface->child(i)->text(QAccessible::Name);
        }
        QVERIFY(!names.contains(localized(language, "Project")) && !names.contains(localized(language, "Clips")));
        QVERIFY(names[0].startsWith(p.name));
        QVERIFY2(names[2].startsWith(QStringLiteral("two")) && names[2].contains(QStringLiteral("0:04.00")),
            qPrintable(names[2]));
        QVERIFY(names[2].contains(localized(language, "Now Playing")));
        QVERIFY(!names[1].contains(localized(language, "Now Playing")));
        QVERIFY(names[3].contains(localized(language, "Difficult")));
        QVERIFY(iface->child(2)->state().selected && iface->child(2)->state().focused);
        QVERIFY(!iface->child(1)->state().selected);
        QCOMPARE(iface->focusChild(), iface->child(2));

        // A row's action chooses it.
        QAccessibleActionInterface* action = iface->child(3)->actionInterface();
        QVERIFY(action);
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_world->session->selectedClipID(id), p.clips[2].id);
        QCOMPARE(list->currentIndex().row(), model->rowOfClip(p.clips[2].id));
        m_world->session->playback().pause();
    }

    // A click on a row chooses it and gives the list the keyboard, as item views do: without the
    // ring, which shows once a key is used there.
    void aClickOnARowGivesTheListTheKeyboard()
    {
        const QUuid id = m_world->project({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") });
        open(id, LumaroLanguage::english);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        const ClipProject p = *m_world->store->project(id);
        ClipListView* list = m_view->contentsPanel()->listView();
        ClipListModel* model = m_view->contentsPanel()->model();
        QAbstractButton* elsewhere = m_view->contentsPanel()->editProjectButton();
        elsewhere->setFocus(Qt::TabFocusReason);
        const QModelIndex row = model->index(model->rowOfClip(p.clips[1].id));
        QTRY_VERIFY(list->visualRect(row).isValid() && list->viewport()->rect().contains(list->visualRect(row)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        QCOMPARE(m_world->session->selectedClipID(id), p.clips[1].id);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        QCOMPARE(list->currentIndex(), row);
        QVERIFY(!list->showsFocusRing());
        press(Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), model->rowOfClip(p.clips[2].id));
        QVERIFY(list->showsFocusRing());
        m_world->session->playback().pause();
    }

    // Regenerate pressed by its key goes while the analysis is made: the keyboard goes to the
    // Cancel that takes its place, ring shown, and to Regenerate again once the analysis is in.
    void regenerateHandsTheKeyboardToItsCancel()
    {
        const QUuid id = m_world->project({ QStringLiteral("Good evening, everyone."), QStringLiteral("See you.") });
        m_world->addWordsProvider();
        QJsonArray items;
        items << learningItem(QStringLiteral("evening")) << learningItem(QStringLiteral("everyone"));
        m_world->server.enqueue(CannedResponse::json(200, chatAnswer(items)));
        open(id, LumaroLanguage::english);
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_view->controller().selectClip(m_world->store->project(id)->clips.first());
        StudyPlaybackPanel* panel = m_view->studyPanel();
        const auto status = [&] { return panel->statusButton() ? panel->statusButton()->text() : QString(); };
        // Generous: the automatic analysis answers on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Regenerate"), test::mustHappenWithin(20000));

        m_world->server.enqueue(CannedResponse::json(200, chatAnswer(items)).withDelay(1000));
        panel->statusButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QCOMPARE(status(), QStringLiteral("Cancel"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel->statusButton()));
        QVERIFY(panel->statusButton()->showsFocusRing());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Regenerate"), test::mustHappenWithin(20000));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(panel->statusButton()));
        QVERIFY(panel->statusButton()->showsFocusRing());
        m_world->session->playback().pause();
    }

    void thePlayerBarIsWorkedByKeys()
    {
        QTemporaryDir dir;
        const QString wav = test::writeToneWav(dir.path(), QStringLiteral("tone.wav"), 6.0);
        MpvMediaPlayerFactory players({ QStringLiteral("null"), QStringLiteral("null") });
        PlaybackLoopController controller(players, DelayScheduler::system());
        controller.configure(wav, ProjectSettings {});
        ClipEntry clip;
        clip.id = QUuid::createUuid();
        clip.startTime = 1.0;
        clip.endTime = 5.0;
        controller.selectClip(clip, false);
        QList<ProjectSettings> changes;
        int previous = 0;
        int next = 0;
        CompactPlaybackControls::Inputs inputs;
        inputs.clip = clip;
        inputs.clipCount = 3;
        inputs.playback = &controller;
        inputs.canMovePrevious = true;
        inputs.canMoveNext = true;
        inputs.onPrevious = [&] { ++previous; };
        inputs.onNext = [&] { ++next; };
        CompactPlaybackControls* bar = nullptr;
        inputs.onSettingsChange = [&](const ProjectSettings& s) {
            changes << s;
            inputs.settings = s;
            bar->setInputs(inputs);
        };
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new LumaroButton(QStringLiteral("Before"), LumaroButtonVariant::secondary, 100, &window);
        bar = new CompactPlaybackControls(inputs, &window);
        layout->addWidget(before);
        layout->addWidget(bar);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Every control of the bar is a Tab stop, in the order it is drawn.
        before->setFocus(Qt::TabFocusReason);
        QList<QWidget*> stops;
        for (int i = 0; i < 7; ++i) {
            press(Qt::Key_Tab);
            stops << QApplication::focusWidget();
        }
        QCOMPARE(stops,
            (QList<QWidget*> { bar->previousButton(), bar->playPauseButton(), bar->nextButton(), bar->timeline(),
                bar->repeatButton(), bar->speedControl(), bar->volumeControl()->speakerButton() }));

        // Space on the focused play button plays once; on Previous it moves back once.
        bar->playPauseButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QVERIFY(controller.isPlaying());
        press(Qt::Key_Space);
        QVERIFY(!controller.isPlaying());
        bar->previousButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QCOMPARE(previous, 1);

        // The position slider, named, moves a second per arrow and the clip is not changed.
        QAccessibleInterface* position = QAccessible::queryAccessibleInterface(bar->timeline());
        QCOMPARE(position->text(QAccessible::Name), QStringLiteral("Position"));
        bar->timeline()->setFocus(Qt::TabFocusReason);
        QSignalSpy moved(bar->timeline(), &PlaybackTimelineSlider::moved);
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        QCOMPARE(next, 0);
        QCOMPARE(moved.size(), 2);
        QCOMPARE(qRound(moved.last().at(0).toDouble()), 3);
        press(Qt::Key_Left);
        QCOMPARE(previous, 1);
        QCOMPARE(qRound(moved.last().at(0).toDouble()), 2);
        controller.pause();

        // Repeat is a switch a screen reader hears on or off.
        QAccessibleInterface* repeat = QAccessible::queryAccessibleInterface(bar->repeatButton());
        QVERIFY(repeat->state().checkable);
        const bool wasOn = repeat->state().checked;
        QCOMPARE(wasOn, inputs.settings.autoRepeatEnabled);
        bar->repeatButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(repeat->state().checked, !wasOn);

        // The speaker opens the volume with the slider focused; the arrows set the volume.
        bar->volumeControl()->speakerButton()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QVERIFY(bar->volumeControl()->isOpen());
        QCOMPARE(QApplication::focusWidget(), bar->volumeControl()->slider());
        QCOMPARE(QAccessible::queryAccessibleInterface(bar->volumeControl()->slider())->text(QAccessible::Name),
            QStringLiteral("Volume"));
        const double volume = controller.volume();
        press(Qt::Key_Left);
        QCOMPARE(qRound(controller.volume() * 100), qRound(volume * 100) - 5);
        press(Qt::Key_Escape);
        QVERIFY(!bar->volumeControl()->isOpen());
        QCOMPARE(QApplication::focusWidget(), bar->volumeControl()->speakerButton());
        press(Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), bar->volumeControl()->slider());
        press(Qt::Key_Tab); // on past the slider: the capsule closes behind the focus
        QTRY_VERIFY(!bar->volumeControl()->isOpen());

        // Speed opens its menu on the chosen speed, which the arrows and Return change.
        bar->speedControl()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        QTRY_VERIFY(bar->speedControl()->menu() && bar->speedControl()->menu()->isVisible());
        QMenu* menu = bar->speedControl()->menu();
        QVERIFY(menu->activeAction() && menu->activeAction()->isChecked());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(changes.last().playbackRate, 1.25);
    }
};

QTEST_MAIN(TestStudyKeyboard)
#include "tst_study_keyboard.moc"
