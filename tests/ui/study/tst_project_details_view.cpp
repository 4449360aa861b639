#include "StudyTestKit.h"
#include "ui/AccessibilityAudit.h"

#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "support/NullSpeechAudioPlayers.h"
#include "support/FakeFilePicker.h"
#include "support/Uuid.h"
#include "support/WaitFor.h"
#include "media/MpvMediaProbe.h"
#include "ui/study/ClipEditorSheet.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/LearningSpeechPlayer.h"
#include "ui/study/ProjectDetailsView.h"
#include "ui/study/StudyPlaybackPanel.h"
#include "ui/study/StudyScreenController.h"

#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QTime>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>

using namespace lumaro;
using namespace studytest;

namespace {

// The clip list's delegate, noting every row whose height it is asked for.
class CountingClipListDelegate : public ClipListDelegate {
public:
    using ClipListDelegate::ClipListDelegate;
    mutable QSet<int> measured;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        measured << index.row();
        return ClipListDelegate::sizeHint(option, index);
    }
};

// A caption file of `count` lines, every third long enough to wrap onto two lines in the panel.
QString writeManyCaptions(const QString& path, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const QTime start = QTime(0, 0).addMSecs(20000 + i * 2000);
        QByteArray text = "Caption " + QByteArray::number(i);
        if (i % 3 == 2)
            text += " with enough more words to wrap onto a second line";
        out += QByteArray::number(i + 1) + '\n' + start.toString(QStringLiteral("hh:mm:ss,zzz")).toLatin1() + " --> "
            + start.addMSecs(1500).toString(QStringLiteral("hh:mm:ss,zzz")).toLatin1() + '\n' + text + "\n\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        return {};
    return path;
}

} // namespace

// The study screen as the main window builds it: real store, session on libmpv, offscreen widgets.
class TestProjectDetailsView : public QObject {
    Q_OBJECT

    std::unique_ptr<World> m_world;
    std::unique_ptr<ProjectDetailsView> m_view;
    QStringList m_notifications;
    int m_captionEditorOpened = 0;
    RecordingSpeechOutput m_voice;

    ProjectStore& store() { return *m_world->store; }
    ProjectPlaybackSession& session() { return *m_world->session; }
    ClipProject project(const QUuid& id) { return *store().project(id); }

    ProjectDetailsView& open(const QUuid& projectID, LumaroLanguage language = LumaroLanguage::english,
        std::optional<ProjectClipSelectionRequest> request = std::nullopt)
    {
        ProjectDetailsView::Inputs inputs;
        inputs.store = m_world->store.get();
        inputs.aiProviderSettings = m_world->settings.get();
        inputs.projectID = projectID;
        inputs.clipSelectionRequest = request;
        inputs.playbackSession = m_world->session.get();
        inputs.onShowNotification = [this](const QString& text) { m_notifications << text; };
        inputs.onOpenCaptionEditor = [this] { ++m_captionEditorOpened; };
        inputs.language = language;
        m_view = std::make_unique<ProjectDetailsView>(inputs);
        m_view->resize(1000, 700);
        m_view->show();
        return *m_view;
    }
    void clickRow(int row)
    {
        QAbstractItemView* list = m_view->contentsPanel()->listView();
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTRY_VERIFY(list->viewport()->rect().intersects(list->visualRect(index)));
        // Near the row's top: the last row also holds the room under the list.
        const QRect rect = list->visualRect(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), rect.top() + 24));
    }
    int rowOf(const ClipEntry& clip) { return m_view->contentsPanel()->model()->rowOfClip(clip.id); }

private Q_SLOTS:
    void initTestCase()
    {
        LearningSpeechPlayer::shared().setSpeechOutput(&m_voice);
        LearningSpeechPlayer::shared().setAudioPlayerFactory(test::nullSpeechAudioPlayers());
    }
    void init()
    {
        m_world = std::make_unique<World>();
        m_notifications.clear();
        m_captionEditorOpened = 0;
    }
    void cleanup()
    {
        m_view.reset();
        m_world.reset();
    }

    void aMissingProjectShowsNotFound()
    {
        open(QUuid::createUuid(), LumaroLanguage::japanese);
        QVERIFY(m_view->unavailableView()->isVisible());
        auto* title = m_view->unavailableView()->findChild<QLabel*>(QStringLiteral("unavailableTitle"));
        QCOMPARE(title->text(), localized(LumaroLanguage::japanese, "Project not found"));
        QVERIFY(title->text() != QStringLiteral("Project not found"));
        QVERIFY(!m_view->unavailableView()->findChild<QLabel*>(QStringLiteral("unavailableSymbol"))->pixmap().isNull());
        QVERIFY(!m_view->controller().hasAppeared());
        // The commands are observed all the same; those that need the project do nothing.
        CommandCenter::defaultCenter().post(CommandName::lumaroMarkLearnedRequested);
        QVERIFY(m_view->controller().observesCommands());
    }

    // Media that can't play is explained on the screen, with the way back; the clips stay listed.
    // A file the learner removed is not called missing.
    void mediaThatCannotPlayIsExplained_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const char* missing = "The media file of this project is missing. Import it again to play its clips.";
        const char* none = "This project has no media file. Import one to play its clips.";
        QTest::newRow("file gone") << "missing" << missing;
        QTest::newRow("file gone, the library opened again") << "missing, reopened" << missing;
        QTest::newRow("media removed") << "removed" << none;
        QTest::newRow("media removed once it was gone") << "missing, reopened, removed" << none;
        QTest::newRow("file that can't open") << "broken" << "This media file can’t be played.";
    }
    void mediaThatCannotPlayIsExplained()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QUuid id = m_world->project({ QStringLiteral("one"), QStringLiteral("two") });
        const QString media = *project(id).mediaFilePath;
        if (kind.startsWith(QLatin1String("missing")))
            QVERIFY(QFile::remove(media));
        else if (kind == QLatin1String("broken"))
            TempStorageRoot::writeFile(media, QByteArray("not media at all").repeated(100));
        if (kind.contains(QLatin1String("reopened"))) {
            // The reference to the file that is gone is dropped as the library opens.
            store().waitForPendingSaves();
            ProjectStore::Services services;
            services.aiProviderSettings = m_world->settings.get();
            services.httpSession = m_world->http.get();
            m_world->store.reset();
            m_world->store = std::make_unique<ProjectStore>(ProjectStorage(m_world->home.root()), services);
            QVERIFY(!project(id).mediaFilePath);
        }
        if (kind.contains(QLatin1String("removed")))
            store().removeMedia(id);
        open(id, LumaroLanguage::japanese);
        QWidget* notice = m_view->mediaNoticeCard();
        if (kind == QLatin1String("broken")) {
            QVERIFY(!notice->isVisible());
            clickRow(rowOf(project(id).clips[0]));
        }
        QTRY_VERIFY(notice->isVisible());
        // Shown with the joiners that keep its phrases whole; read as it is.
        auto* text = notice->findChild<QLabel*>(QStringLiteral("mediaNoticeText"));
        QCOMPARE(text->text().remove(QChar(0x2060)), localized(LumaroLanguage::japanese, message));
        QCOMPARE(text->accessibleName(), localized(LumaroLanguage::japanese, message));
        QCOMPARE(m_view->contentsPanel()->model()->rowCount(), ClipListModel::firstClipRow + 2);
        // The whole card lies inside the study panel.
        QVERIFY(m_view->studyPanel()->rect().contains(notice->geometry()));
        FakeFilePicker picker;
        auto* button = notice->findChild<LumaroButton*>(QStringLiteral("mediaNoticeImport"));
        QCOMPARE(button->text(), localized(LumaroLanguage::japanese, "Import Media..."));
        QVERIFY(button->isVisible() && button->width() > QFontMetrics(button->font()).horizontalAdvance(button->text()));
        button->click();
        QCOMPARE(picker.requests.size(), 1);
        picker.answer(m_world->wav);
        QTRY_VERIFY(project(id).hasExistingMediaFile());
        if (kind != QLatin1String("broken"))
            QTRY_VERIFY(!notice->isVisible());
    }

    void openingMarksTheFirstClipAndAClickPlaysIt()
    {
        const QUuid id = m_world->project({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") });
        open(id);
        QVERIFY(m_view->contentsPanel()->isVisible());
        const ClipProject p = project(id);
        QCOMPARE(m_view->controller().selectedClipIDString(), uuidText(p.clips[0].id));
        QVERIFY(!session().isVisible()); // opening plays nothing
        // The header names the marked clip's line from the first paint on.
        const auto shownLine = [this]() -> QLabel* {
            for (QLabel* label : m_view->studyPanel()->headerPanel()->findChildren<QLabel*>(QStringLiteral("line")))
                if (label->isVisible())
                    return label;
            return nullptr;
        };
        QTRY_VERIFY(shownLine());
        QTRY_COMPARE(shownLine()->text(), QStringLiteral("one"));
        QTRY_VERIFY(shownLine()->height() > 0
            && m_view->studyPanel()->headerPanel()->height() >= shownLine()->height() + 2 * 18);
        // No analysis service yet: the status says so beside its symbol.
        QTRY_VERIFY(m_view->studyPanel()->scrollContent()->findChild<QLabel*>(QStringLiteral("statusSymbol")));
        QVERIFY(!m_view->studyPanel()
                     ->scrollContent()
                     ->findChild<QLabel*>(QStringLiteral("statusSymbol"))
                     ->pixmap()
                     .isNull());
        QCOMPARE(m_view->contentsPanel()->model()->selectedRow(), rowOf(p.clips[0]));
        QCOMPARE(m_view->contentsPanel()->model()->rowCount(), ClipListModel::firstClipRow + 3);

        clickRow(rowOf(p.clips[1]));
        QCOMPARE(session().selectedClipID(id), p.clips[1].id);
        QVERIFY(session().playback().isPlaying());
        QCOMPARE(m_view->contentsPanel()->model()->selectedRow(), rowOf(p.clips[1]));

        clickRow(1); // the full media file
        QVERIFY(session().isFullVersionSelected(id));
        QVERIFY(m_view->controller().isFullVersionSelected());
        QVERIFY(!m_view->studyPanel()->headerPanel()->isVisible());

        // A selection made elsewhere (the main window's bar) reaches the contents panel.
        session().activateClip(p.clips[2], p, false);
        QTRY_COMPARE(m_view->controller().selectedClipIDString(), uuidText(p.clips[2].id));
        QCOMPARE(m_view->contentsPanel()->model()->selectedRow(), rowOf(p.clips[2]));
        session().playback().pause();
    }

    void aClipRequestOpensTheProjectAtItsClip()
    {
        const QUuid id = m_world->project({ QStringLiteral("one"), QStringLiteral("two") });
        const ClipProject p = project(id);
        open(id, LumaroLanguage::english, ProjectClipSelectionRequest(id, p.clips[1].id));
        QCOMPARE(session().selectedClipID(id), p.clips[1].id);
        QCOMPARE(m_view->controller().selectedClipIDString(), uuidText(p.clips[1].id));
        // A new request for the other clip.
        m_view->setClipSelectionRequest(ProjectClipSelectionRequest(id, p.clips[0].id));
        QCOMPARE(session().selectedClipID(id), p.clips[0].id);
        session().playback().pause();
    }

    void aFailedImportIsShownOnceAsAToast()
    {
        const QUuid id = m_world->project({ QStringLiteral("one") });
        open(id);
        FakeFilePicker picker;
        CommandCenter::defaultCenter().post(CommandName::lumaroImportMediaRequested);
        QCOMPARE(picker.requests.size(), 1);
        QVERIFY(picker.requests[0].patterns.contains(QStringLiteral("*.webm")));
        picker.answer(TempStorageRoot::writeFile(m_world->home.scratch() + QStringLiteral("/notes.txt"), "text"));
        QCOMPARE(m_notifications,
            QStringList {
                QStringLiteral("This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM.") });
        // Unrelated changes of the project show nothing more.
        store().updateProjectName(id, QStringLiteral("Renamed"));
        QCOMPARE(m_notifications.size(), 1);
    }

    // Every file refused through the Import menu is said on the screen, once, in the interface's
    // language, whether it would have replaced a file or been the project's first; a refused
    // replacement changes nothing.
    void everyRefusedImportIsSaidOnTheScreen_data()
    {
        QTest::addColumn<bool>("media");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString unplayable = QStringLiteral("This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM.");
        const QByteArray text = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";
        QTest::newRow("text as media, replacing") << true << true << "notes.mp4" << text.repeated(40) << unplayable;
        QTest::newRow("text as media, first") << true << false << "notes.mp4" << text.repeated(40) << unplayable;
        QTest::newRow("zeros as captions, replacing")
            << false << true << "zeros.srt" << QByteArray(4096, '\0') << "Some caption timestamps are invalid.";
        QTest::newRow("zeros as captions, first")
            << false << false << "zeros.srt" << QByteArray(4096, '\0') << "Some caption timestamps are invalid.";
        QTest::newRow("Latin-1 captions, replacing") << false << true << "latin1.srt"
                                                     << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nCaf\xe9\n")
                                                     << "Couldn’t read the caption file.";
        QTest::newRow("too large captions, replacing") << false << true << "long.vtt" << QByteArray()
                                                       << "The caption file is too large.";
    }
    void everyRefusedImportIsSaidOnTheScreen()
    {
        QFETCH(bool, media);
        QFETCH(bool, replacing);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // The application's own check of media, on a store of its own.
        ProjectStore::Services services;
        services.aiProviderSettings = m_world->settings.get();
        services.httpSession = m_world->http.get();
        services.mediaProbe = [](const QString& path, const std::atomic<bool>& cancel) {
            return canPlayMediaFile(path, 10000, &cancel);
        };
        m_world->store.reset();
        m_world->store = std::make_unique<ProjectStore>(ProjectStorage(m_world->home.root()), services);
        const QUuid id = m_world->project({}, media ? replacing : true);
        if (!media && replacing) {
            store().importCaption(TempStorageRoot::writeFile(m_world->home.scratch() + QStringLiteral("/lines.srt"),
                                      "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n"),
                id);
            QVERIFY(test::waitForProcessing(store(), id));
            QCOMPARE(project(id).processStatus, ProcessStatus::completed);
        }
        const ClipProject before = project(id);
        open(id, LumaroLanguage::japanese);
        QString path = m_world->home.scratch() + u'/' + name;
        TempStorageRoot::writeFile(path, bytes);
        if (bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(40LL * 1024 * 1024)); // sparse
        }
        FakeFilePicker picker;
        CommandCenter::defaultCenter().post(
            media ? CommandName::lumaroImportMediaRequested : CommandName::lumaroImportCaptionsRequested);
        QCOMPARE(picker.requests.size(), 1);
        picker.answer(path);
        const QString said = localized(LumaroLanguage::japanese, message);
        QVERIFY(said != message);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications, QStringList { said }, test::mustHappenWithin(20000));
        store().waitForImports();
        QVERIFY(test::waitForProcessing(store(), id));
        QCOMPARE(m_notifications, QStringList { said });
        if (replacing)
            QCOMPARE(project(id), before);
    }

    void importingCaptionsGoesThroughThePicker()
    {
        const QUuid id = m_world->project({}, true);
        open(id);
        FakeFilePicker picker;
        CommandCenter::defaultCenter().post(CommandName::lumaroImportCaptionsRequested);
        QCOMPARE(picker.requests.size(), 1);
        QCOMPARE(picker.requests[0].patterns,
            (QStringList { QStringLiteral("*.lrc"), QStringLiteral("*.srt"), QStringLiteral("*.vtt") }));
        picker.answer(std::nullopt); // cancelled
        QVERIFY(!project(id).captionFilePath);
        CommandCenter::defaultCenter().post(CommandName::lumaroImportCaptionsRequested);
        picker.answer(TempStorageRoot::writeFile(m_world->home.scratch() + QStringLiteral("/lines.lrc"),
            "[00:01.00]First line\n[00:03.00]Second line\n[00:05.00]Third\n"));
        QTRY_COMPARE(project(id).clips.size(), 3);
        QTRY_COMPARE(m_view->contentsPanel()->model()->rowCount(), ClipListModel::firstClipRow + 3);
    }

    void commandsActOnlyWhileShown()
    {
        const QUuid id = m_world->project({ QStringLiteral("one"), QStringLiteral("two") });
        open(id);
        CommandCenter& center = CommandCenter::defaultCenter();
        center.post(CommandName::lumaroMarkLearnedRequested);
        QCOMPARE(project(id).clips[0].status, ClipStatus::learned);
        center.post(CommandName::lumaroToggleAutoRepeatRequested);
        QCOMPARE(project(id).settings.autoRepeatEnabled, false);
        center.post(CommandName::lumaroToggleAutoRepeatRequested);
        QCOMPARE(project(id).settings.autoRepeatEnabled, true);
        center.post(CommandName::lumaroToggleDifficultOnlyRequested);
        QCOMPARE(project(id).settings.loopDifficultOnly, true);

        m_view->controller().selectFullVersion();
        center.post(CommandName::lumaroMarkDifficultRequested); // no clip selected: nothing
        QCOMPARE(project(id).clips[0].status, ClipStatus::learned);
        QCOMPARE(project(id).clips[1].status, ClipStatus::new_);

        m_view->hide();
        m_view->controller().selectClip(project(id).clips[1]);
        center.post(CommandName::lumaroMarkDifficultRequested);
        QCOMPARE(project(id).clips[1].status, ClipStatus::new_);
        session().playback().pause();
    }

    void addingAClipThroughTheSheet()
    {
        const QUuid id = m_world->project({ QStringLiteral("one") });
        open(id);
        CommandCenter::defaultCenter().post(CommandName::lumaroAddManualClipRequested);
        ClipEditorSheet* sheet = m_view->clipEditorSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->draft().startTime, 0.0); // nothing plays here
        QCOMPARE(sheet->draft().endTime, 3.0);
        sheet->textEditor()->clear();
        sheet->textEditor()->setFocus();
        QTest::keyClicks(sheet->textEditor(), QStringLiteral("  A new line "));
        QTest::keyClick(sheet->textEditor(), Qt::Key_Return); // a new line in the editor, not Save
        QVERIFY(m_view->controller().clipEditorDraft());
        sheet->translationEditor()->setPlainText(QStringLiteral("Une nouvelle ligne"));
        sheet->startField()->setText(QStringLiteral("abc")); // not a number: unchanged
        sheet->endField()->setText(QStringLiteral("inf"));
        sheet->endField()->setFocus();
        QTest::keyClick(sheet->endField(), Qt::Key_Return); // Save
        QVERIFY(!m_view->controller().clipEditorDraft());
        const ClipProject p = project(id);
        QCOMPARE(p.clips.size(), 2);
        const auto added = std::find_if(
            p.clips.begin(), p.clips.end(), [](const ClipEntry& c) { return c.text == QStringLiteral("A new line"); });
        QVERIFY(added != p.clips.end());
        QCOMPARE(added->startTime, 0.0);
        QCOMPARE(added->endTime, 3.0);
        QCOMPARE(added->translation, QStringLiteral("Une nouvelle ligne"));
        QCOMPARE(m_view->controller().selectedClipIDString(), uuidText(added->id));

        // Cancel hands nothing on.
        CommandCenter::defaultCenter().post(CommandName::lumaroAddManualClipRequested);
        QTRY_VERIFY(m_view->clipEditorSheet());
        m_view->clipEditorSheet()->textEditor()->setPlainText(QStringLiteral("dropped"));
        m_view->clipEditorSheet()->reject();
        QTRY_VERIFY(!m_view->controller().clipEditorDraft());
        QCOMPARE(project(id).clips.size(), 2);
    }

    void aNewClipStartsAtThePlayhead()
    {
        const QUuid id = m_world->project({ QStringLiteral("one") });
        open(id);
        m_view->controller().selectFullVersion();
        session().playback().pause();
        QTRY_VERIFY(session().playback().duration() > 0);
        session().playback().seek(9.2);
        const ClipEditorDraft draft = m_view->controller().makeManualClipDraft();
        QCOMPARE(draft.startTime, 9.2);
        QCOMPARE(draft.endTime, 10.0); // cut at the media's end
        session().playback().seek(9.9);
        QCOMPARE(m_view->controller().makeManualClipDraft().endTime, 10.4); // never shorter than half a second
    }

    void theCaptionEditorNeedsMedia()
    {
        const QUuid id = m_world->project({}, false);
        open(id);
        m_view->contentsPanel()->captionEditorButton()->click();
        QCOMPARE(m_notifications, QStringList { QStringLiteral("Add media before editing captions.") });
        QCOMPARE(m_view->contentsPanel()->captionEditorButton()->toolTip(),
            QStringLiteral("Add media before editing captions."));
        QCOMPARE(m_view->contentsPanel()->captionEditorButton()->opacity(), 0.34);
        store().importMedia(m_world->wav, id);
        store().waitForImports();
        m_view->contentsPanel()->captionEditorButton()->click();
        QCOMPARE(m_captionEditorOpened, 1);
        QCOMPARE(m_view->contentsPanel()->captionEditorButton()->toolTip(), QStringLiteral("Caption Editor"));
        QCOMPARE(m_view->contentsPanel()->captionEditorButton()->opacity(), 1.0);
    }

    void fullScreenDropsTheTopBar()
    {
        const QUuid id = m_world->project({ QStringLiteral("one") });
        open(id);
        QVERIFY(m_view->contentsPanel()->topBar()->isVisible());
        // In a window the toolbar lies over the screen's top: the contents panel's top bar shares
        // its band, the header's glass starts 12 below it, the top fade reaches over it.
        const int band = ProjectDetailsView::windowToolbarHeight;
        auto glassTop = [this] {
            LumaroGlassPanel* header = m_view->studyPanel()->headerPanel();
            return header->mapTo(m_view.get(), QPoint(0, header->surfaceMargins().top())).y();
        };
        QCOMPARE(m_view->contentsPanel()->y(), 0);
        QTRY_COMPARE(glassTop(), band + 12);
        QCOMPARE(m_view->studyPanel()->topEdgeScrim()->height(), band + 54);
        m_view->setMainWindowFullScreen(true);
        QTRY_COMPARE(glassTop(), band + 12); // the band now stands above the whole screen
        QVERIFY(!m_view->contentsPanel()->topBar()->isVisible());
        QVERIFY(!m_view->studyPanel()->topEdgeScrim()->isVisible());
        QCOMPARE(m_view->contentsPanel()->width(), ProjectDetailsView::contentsPanelWidth);
        // The window's toolbar band stands above the screen.
        QTRY_COMPARE(m_view->contentsPanel()->y(), ProjectDetailsView::windowToolbarHeight);
    }

    void theProjectActionsAreAnItemOfTheWindowToolbar()
    {
        const QUuid id = m_world->project({ QStringLiteral("one") }, false);
        open(id);
        QPointer<QWidget> item = m_view->toolbarActionsItem();
        QVERIFY(item);
        // Left in the screen it never shows, not even in full screen.
        m_view->setMainWindowFullScreen(true);
        QVERIFY(!item->isVisible());
        m_view->setMainWindowFullScreen(false);

        QWidget toolbar;
        auto* row = new QHBoxLayout(&toolbar);
        row->addStretch(1);
        row->addWidget(item);
        toolbar.show();
        QTRY_VERIFY(!item->isVisible()); // a normal window: the contents panel has the actions
        m_view->setMainWindowFullScreen(true);
        QTRY_VERIFY(item->isVisible());
        auto buttons = item->findChildren<QAbstractButton*>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->toolTip(), QStringLiteral("Add media before editing captions."));
        QCOMPARE(static_cast<DimmableToolbarCircleButton*>(buttons[0])->opacity(), 0.34);
        QCOMPARE(buttons[1]->toolTip(), QStringLiteral("Edit Project"));
        buttons[0]->click();
        QCOMPARE(m_notifications, QStringList { QStringLiteral("Add media before editing captions.") });
        m_view->setMainWindowFullScreen(false);
        QVERIFY(!item->isVisible());
        // It goes with the screen, out of the toolbar.
        m_view.reset();
        QVERIFY(!item);
    }

    void unplayableMediaLeavesTheScreenUsable()
    {
        const QUuid id = store().createProject(QStringLiteral("Broken"));
        store().importMedia(
            TempStorageRoot::writeFile(m_world->home.scratch() + QStringLiteral("/fake.mp4"), "not a video at all"),
            id);
        store().waitForImports();
        store().addManualClip(id, 1, 2, QStringLiteral("one"), {}, {}, ClipStatus::new_);
        store().addManualClip(id, 3, 4, QStringLiteral("two"), {}, {}, ClipStatus::new_);
        open(id, LumaroLanguage::japanese);
        // A click plays the clip, but the player cannot open the file: the screen says so in its
        // toast, and nothing plays.
        const QString message = localized(
            LumaroLanguage::japanese, "This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM.");
        QVERIFY(message != QStringLiteral("This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM."));
        clickRow(rowOf(project(id).clips[0]));
        QTRY_COMPARE(m_notifications, QStringList { message });
        QVERIFY(!session().playback().isPlaying());
        // Play again tries the file once more; it fails the same way, said once more.
        session().playback().play();
        QVERIFY(session().playback().isPlaying());
        QTRY_COMPARE(m_notifications.size(), 2);
        QCOMPARE(m_notifications.last(), message);
        QVERIFY(!session().playback().isPlaying());
        QVERIFY(!session().playback().isWaitingBetweenLoops());
        QCOMPARE(session().playback().completedLoopsForSelection(), 0);
        clickRow(rowOf(project(id).clips[1]));
        QCOMPARE(m_view->controller().selectedClipIDString(), uuidText(project(id).clips[1].id));
        QVERIFY(m_view->contentsPanel()->isVisible());
        CommandCenter::defaultCenter().post(CommandName::lumaroMarkDifficultRequested);
        QCOMPARE(project(id).clips[1].status, ClipStatus::difficult);
    }

    void longListsPinTheirHeaderAndBuildNoRowWidgets()
    {
        QStringList lines;
        for (int i = 0; i < 80; ++i)
            lines << QStringLiteral("Line number %1").arg(i + 1);
        const QUuid id = m_world->project(lines);
        open(id);
        QAbstractItemView* list = m_view->contentsPanel()->listView();
        const int widgetsBefore = m_view->contentsPanel()->findChildren<QWidget*>().size();
        QVERIFY(widgetsBefore < 30);
        QTest::qWait(200); // generous: time for a scroll, which must not come
        QCOMPARE(list->verticalScrollBar()->value(), 0); // the first clip is near the top: nothing to scroll
        QCOMPARE(m_view->contentsPanel()->pinnedHeaderRow(), -1);
        // A selection from elsewhere scrolls its row into the middle; the Clips header stays on top.
        const ClipProject p = project(id);
        QSignalSpy changed(m_view->contentsPanel()->model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(m_view->contentsPanel()->model(), &QAbstractItemModel::modelReset);
        m_view->controller().selectClip(p.clips[60]);
        QCOMPARE(reset.size(), 0); // playing stamps the clip as studied: the rows stay placed
        // Only the rows that look different are measured and drawn again: the old and the new
        // selection (and the project rows above).
        QSet<int> rows;
        for (const auto& args : changed)
            for (int r = args[0].toModelIndex().row(); r <= args[1].toModelIndex().row(); ++r)
                rows << r;
        QVERIFY(rows.contains(rowOf(p.clips[0])));
        QVERIFY(rows.contains(rowOf(p.clips[60])));
        QVERIFY(rows.size() <= ClipListModel::firstClipRow + 2);
        QTRY_VERIFY(
            list->viewport()->rect().contains(list->visualRect(list->model()->index(rowOf(p.clips[60]), 0)).center()));
        QTRY_COMPARE(m_view->contentsPanel()->pinnedHeaderRow(), 2);
        QCOMPARE(m_view->contentsPanel()->findChildren<QWidget*>().size(), widgetsBefore);
        // A loop pass (counted, stamped as studied) changes no row; a mark changes its row alone.
        changed.clear();
        store().recordLumaro(p.clips[60].id, id);
        store().markClip(p.clips[61].id, id, ClipStatus::difficult);
        QTRY_VERIFY(!changed.isEmpty());
        QTest::qWait(200); // generous: time for changes of other rows, which must not come
        for (const auto& args : changed) {
            QCOMPARE(args[0].toModelIndex().row(), rowOf(p.clips[61]));
            QCOMPARE(args[1].toModelIndex().row(), rowOf(p.clips[61]));
        }
        QCOMPARE(reset.size(), 0);
        list->verticalScrollBar()->setValue(0);
        QCOMPARE(m_view->contentsPanel()->pinnedHeaderRow(), -1);
        // A new text is measured again.
        const ClipEntry third = p.clips[2];
        store().updateClip(third.id, id, third.startTime, third.endTime,
            QStringLiteral("A much longer line now, long enough to wrap onto a second line in the panel"),
            third.translation, third.note, third.status);
        QTRY_COMPARE(reset.size(), 1);
        QVERIFY(list->visualRect(list->model()->index(rowOf(third), 0)).height()
            > list->visualRect(list->model()->index(rowOf(p.clips[3]), 0)).height());
        // The Project header leaves with its one row rather than standing over it; the Clips
        // header takes the top once it is there.
        const int clipsTop = list->visualRect(list->model()->index(2, 0)).top();
        list->verticalScrollBar()->setValue(clipsTop - 10);
        QCOMPARE(m_view->contentsPanel()->pinnedHeaderRow(), -1);
        list->verticalScrollBar()->setValue(clipsTop + 1);
        QCOMPARE(m_view->contentsPanel()->pinnedHeaderRow(), 2);
        QCOMPARE(m_view->contentsPanel()->pinnedHeaderOffset(), 0);
        session().playback().pause();
    }

    // A pinned header never stands over its section emptied beneath it: rested a project row's
    // height down (where centring a clip of a short list lands), the list shows the project's row,
    // not its header over nothing; nor does any other offset hide a section's last row under its header.
    void aPinnedHeaderNeverHidesItsSection_data() { a11ytest::addLanguageRows(); }
    void aPinnedHeaderNeverHidesItsSection()
    {
        QFETCH(LumaroLanguage, language);
        QStringList lines;
        for (int i = 0; i < 10; ++i)
            lines << QStringLiteral("Line number %1").arg(i + 1);
        const ClipProject p = project(m_world->project(lines));
        ClipListPanel panel;
        ClipListPanel::Inputs inputs;
        inputs.project = p;
        inputs.selectedClipID = p.clips[0].id;
        inputs.language = language;
        panel.setInputs(inputs);
        panel.resize(300, 480);
        panel.show();
        ClipListView* list = panel.listView();
        QAbstractItemModel* model = list->model();
        QScrollBar* bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // What the header drawn at the top covers of its section's last row (0: none).
        const auto hiddenUnderPinnedHeader = [&]() {
            const int header = panel.pinnedHeaderRow();
            if (header < 0)
                return 0;
            const int bottom = panel.pinnedHeaderOffset() + ClipListDelegate::headerRowHeight();
            const QRect last = list->visualRect(model->index(header == 0 ? 1 : model->rowCount() - 1, 0));
            return std::max(0, std::min(bottom, last.bottom() + 1) - last.top());
        };
        const int projectRowHeight = list->visualRect(model->index(1, 0)).height();
        QVERIFY(bar->maximum() > projectRowHeight + ClipListDelegate::headerRowHeight());
        bar->setValue(projectRowHeight);
        QCOMPARE(hiddenUnderPinnedHeader(), 0);
        QVERIFY(list->visualRect(model->index(1, 0)).bottom() >= 0); // the project's row shows at the top
        for (int value = 0; value <= bar->maximum(); ++value) {
            bar->setValue(value);
            QVERIFY2(hiddenUnderPinnedHeader() == 0, qPrintable(QStringLiteral("at %1").arg(value)));
        }
        // Past the project's rows the Clips header stays at the top over its clips.
        bar->setValue(list->visualRect(model->index(2, 0)).top() + bar->value() + 1);
        QCOMPARE(panel.pinnedHeaderRow(), 2);
        QCOMPARE(panel.pinnedHeaderOffset(), 0);
    }

    // A list scrolled down keeps the row at its top where it is when its rows are laid out anew (a caption
    // saved, a clip added, the clips rebuilt), though the rows above it, measured on the way down, count at
    // the estimate again.
    void theTopRowStaysAcrossAReset_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a caption saved") << QStringLiteral("caption");
        QTest::newRow("a clip added") << QStringLiteral("added");
        QTest::newRow("the clips rebuilt") << QStringLiteral("rebuilt");
    }
    void theTopRowStaysAcrossAReset()
    {
        QFETCH(QString, change);
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << (i % 3 == 2 ? QStringLiteral("Line %1 with enough more words to wrap onto a second line").arg(i)
                                 : QStringLiteral("Line %1").arg(i));
        const ClipProject p = project(m_world->project(lines));
        ClipListPanel panel;
        ClipListPanel::Inputs inputs;
        inputs.project = p; // nothing selected: nothing to scroll to
        panel.setInputs(inputs);
        panel.resize(300, 480);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        ClipListView* list = panel.listView();
        QScrollBar* bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Down a page at a time, as a reader scrolls: every row on the way is measured.
        for (int page = 0; page < 12; ++page)
            bar->setValue(bar->value() + bar->pageStep());
        const QModelIndex topBefore = list->indexAt(QPoint(1, 0));
        QVERIFY(topBefore.row() > 60);
        const QString topClip = topBefore.data(ClipListModel::ClipIDRole).toString();
        const int topY = list->visualRect(topBefore).top();

        if (change == QLatin1String("caption")) {
            inputs.project.clips[5].text += QStringLiteral(" (saved)");
        } else if (change == QLatin1String("added")) {
            ClipEntry added = inputs.project.clips.last();
            added.id = QUuid::createUuid();
            added.startTime += 10;
            added.endTime += 10;
            inputs.project.clips << added;
        } else {
            for (qsizetype i = 0; i < inputs.project.clips.size(); ++i)
                inputs.project.clips[i].id = QUuid::createUuid();
        }
        panel.setInputs(inputs);
        const auto topKept = [&] {
            const QModelIndex top = list->indexAt(QPoint(1, 0));
            return top.row() == topBefore.row() && list->visualRect(top).top() == topY
                && (change == QLatin1String("rebuilt") || top.data(ClipListModel::ClipIDRole).toString() == topClip);
        };
        const auto where = [&] {
            const QModelIndex top = list->indexAt(QPoint(1, 0));
            return QStringLiteral("row %1 at %2, was row %3 at %4")
                .arg(top.row())
                .arg(list->visualRect(top).top())
                .arg(topBefore.row())
                .arg(topY);
        };
        QVERIFY2(topKept(), qPrintable(where()));
        QTest::qWait(100); // generous: rows measured later must not move it
        QVERIFY2(topKept(), qPrintable(where()));
    }

    // The selected row stands in the middle of the list when it first shows and after every
    // selection from elsewhere, however far down a long list it is; the last row of a short list
    // clears the bottom fade.
    void theSelectedRowIsCentred()
    {
        QStringList lines;
        for (int i = 0; i < 1500; ++i)
            lines << QStringLiteral("Line number %1").arg(i + 1);
        const QUuid id = m_world->project(lines);
        const ClipProject p = project(id);
        open(id, LumaroLanguage::english, ProjectClipSelectionRequest(id, p.clips[1199].id));
        QAbstractItemView* list = m_view->contentsPanel()->listView();
        // Centred; near the end of the list, as far as the list scrolls, clear of the bottom fade.
        const auto centred = [&](const ClipEntry& clip) {
            QRect row = list->visualRect(list->model()->index(rowOf(clip), 0));
            if (clip.id == p.clips.last().id)
                row.setBottom(row.bottom() - 88);
            if (!row.isValid())
                return false;
            if (std::abs(row.center().y() - list->viewport()->rect().center().y()) <= 1)
                return true;
            const QScrollBar* bar = list->verticalScrollBar();
            return bar->value() == bar->maximum() && row.center().y() > list->viewport()->rect().center().y()
                && row.bottom() <= list->viewport()->height() - 88;
        };
        QTRY_VERIFY(centred(p.clips[1199]));
        QTest::qWait(300); // generous: rows laid out later must not move it
        QVERIFY(centred(p.clips[1199]));
        for (const int i : { 1497, 1498, 300, 1499 }) {
            m_view->controller().selectClip(p.clips[i]);
            QTRY_VERIFY2(centred(p.clips[i]), qPrintable(QString::number(i)));
            QTest::qWait(300); // as above
            QVERIFY2(centred(p.clips[i]), qPrintable(QString::number(i)));
        }
        session().playback().pause();
    }

    void theLastRowOfAShortListClearsTheFade()
    {
        QStringList lines;
        for (int i = 0; i < 10; ++i)
            lines << QStringLiteral("Line number %1").arg(i + 1);
        const QUuid id = m_world->project(lines);
        const ClipProject p = project(id);
        open(id, LumaroLanguage::english, ProjectClipSelectionRequest(id, p.clips[9].id));
        m_view->resize(1000, 520);
        QAbstractItemView* list = m_view->contentsPanel()->listView();
        // The last row's rectangle also holds the room under the list.
        const auto row = [&] {
            return list->visualRect(list->model()->index(rowOf(p.clips[9]), 0)).adjusted(0, 0, 0, -88);
        };
        QTRY_VERIFY2(row().bottom() <= list->viewport()->height() - 88,
            qPrintable(QStringLiteral("%1 / %2").arg(row().bottom()).arg(list->viewport()->height())));
        session().playback().pause();
    }

    // A caption file of many lines freezes no window: the clip list measures the rows it shows,
    // not every row, and measures them again when the width they wrap in changes.
    void aLongListMeasuresOnlyTheRowsItShows()
    {
        const QUuid id = m_world->project({ QStringLiteral("one"), QStringLiteral("two") });
        open(id);
        ClipListView* list = m_view->contentsPanel()->listView();
        auto* counting = new CountingClipListDelegate(list);
        counting->setHoverFade(m_view->contentsPanel()->hoverFade());
        list->setItemDelegate(counting);
        const int captions = 20000;
        const QString path = writeManyCaptions(m_world->home.scratch() + QStringLiteral("/many.srt"), captions);
        QVERIFY(!path.isEmpty());
        store().importCaption(path, id);
        QVERIFY(test::waitForProcessing(store(), id));
        const int rows = ClipListModel::firstClipRow + int(project(id).clips.size());
        QVERIFY(rows >= captions);
        QTRY_COMPARE(list->model()->rowCount(), rows);
        QTest::qWait(200); // generous: time for the list to place every row, which must not come
        const auto shownRows = [&] {
            int shown = 0;
            for (int row = 0; row < rows; ++row)
                shown += list->viewport()->rect().intersects(list->visualRect(list->model()->index(row, 0)));
            return shown;
        };
        // The rows on screen, the headers and the last row (where the list ends).
        const auto fewMeasured = [&](int shown) {
            return counting->measured.size() <= shown + 4 + ClipListModel::firstClipRow;
        };
        QVERIFY2(fewMeasured(shownRows()), qPrintable(QString::number(counting->measured.size())));
        QVERIFY(shownRows() > 5);

        // Far down the list (as the selection scrolls to it): its row centred, the rows around it
        // measured.
        const ClipProject p = project(id);
        const ClipEntry far = p.clips[15001];
        counting->measured.clear();
        list->scrollTo(list->model()->index(rowOf(far), 0), QAbstractItemView::PositionAtCenter);
        QTRY_VERIFY(std::abs(list->visualRect(list->model()->index(rowOf(far), 0)).center().y()
                        - list->viewport()->rect().center().y())
            <= 1);
        QVERIFY2(fewMeasured(shownRows()), qPrintable(QString::number(counting->measured.size())));
        QVERIFY(counting->measured.contains(rowOf(far)));
        // Each row shown is as high as its title wraps; a long one takes two lines.
        const auto heightsFollowTheWidth = [&] {
            const int width = list->viewport()->width();
            bool twoLines = false;
            for (int row = rowOf(far) - 3; row <= rowOf(far) + 3; ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                const QString title = index.data(ClipListModel::TitleRole).toString();
                if (list->visualRect(index).height() != ClipListDelegate::clipRowHeight(title, width))
                    return false;
                twoLines |= ClipListDelegate::clipRowHeight(title, width)
                    > ClipListDelegate::clipRowHeight(QStringLiteral("Caption"), width);
            }
            return twoLines;
        };
        QVERIFY(heightsFollowTheWidth());
        // A narrower list wraps the titles anew: what was measured at the old width is not kept.
        m_view->contentsPanel()->setFixedWidth(m_view->contentsPanel()->width() * 2 / 3);
        QTRY_VERIFY(heightsFollowTheWidth());
        QVERIFY2(fewMeasured(shownRows()), qPrintable(QString::number(counting->measured.size())));
        // The last row is reached by the keyboard and ends the list.
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_End);
        const QModelIndex last = list->model()->index(rows - 1, 0);
        QCOMPARE(list->currentIndex(), last);
        QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(last).adjusted(0, 0, 0, -88)));
        QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    }

    void rowsFadeTheirHoverInAndOut()
    {
        const QUuid id = m_world->project({ QStringLiteral("one"), QStringLiteral("two") }, false);
        open(id);
        QAbstractItemView* list = m_view->contentsPanel()->listView();
        RowHoverFade* fade = m_view->contentsPanel()->hoverFade();
        const int one = rowOf(project(id).clips[0]);
        const int two = rowOf(project(id).clips[1]);
        // The pointer moving over the list (sent as the window would; no real pointer offscreen).
        const auto moveTo = [list](int row) {
            const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
            QMouseEvent move(
                QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
        };
        moveTo(one);
        QTRY_COMPARE(fade->hoveredRow(), one);
        QTRY_COMPARE(fade->progress(one), 1.0);
        moveTo(two);
        QTRY_COMPARE(fade->hoveredRow(), two);
        QTRY_COMPARE(fade->progress(one), 0.0); // faded out
        QTRY_COMPARE(fade->progress(two), 1.0);
        // The full version of a project without media is disabled: no hover look.
        moveTo(1);
        QTRY_COMPARE(fade->hoveredRow(), -1);
        QTRY_COMPARE(fade->progress(two), 0.0);
        QCOMPARE(fade->progress(1), 0.0);
    }

    void aProjectThatLeavesTheStoreShowsNotFound()
    {
        const QUuid id = m_world->project({ QStringLiteral("one") });
        open(id);
        store().deleteProject(id);
        QVERIFY(m_view->unavailableView()->isVisible());
    }
};

QTEST_MAIN(TestProjectDetailsView)
#include "tst_project_details_view.moc"
