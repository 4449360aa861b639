/*
 * Tests the sheet that creates or edits one library project: tag parsing rules, chip flow layout,
 * modes and focus, hover rings, committing or dropping drafts, file imports, refusal messages,
 * removal confirmations, covers and layout size. Each test builds a librarytest Fixture, whose
 * store holds the project, opens an EditProjectSheet on it through the Sheet helper and drives it
 * by clicks, keys or direct setters. File picks go through a FakeFilePicker that the test answers
 * itself, after which the test waits on the store's imports or saves. Checks then read the project
 * back from the store, so they see only what the sheet committed and never its drafts.
 */
#include "LibraryTestKit.h"

#include "support/FakeFilePicker.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/ContextMenu.h"
#include "ui/library/EditProjectSheet.h"
#include "ui/library/ProjectSheetParts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QtEndian>

using namespace lumaro;
using librarytest::Fixture;

namespace {

// Opens an EditProjectSheet on a freshly created project inside its own 900×700 window, and logs
// which callback fired, "dismiss" or "save", in calls. The sheet is a child of window, so it is
// destroyed together with the window when the Sheet goes.
struct Sheet {
    // The fixture must outlive the Sheet; its store is looked up again on every call to stored().
    Fixture& f;
    QUuid id;
    QStringList calls;
    std::unique_ptr<QWidget> window;
    EditProjectSheet* sheet = nullptr;

    // With withCallbacks false, both functions stay empty, the case in which the sheet accepts or
    // rejects and closes itself. The name becomes the stored project's name.
    Sheet(Fixture& fixture, EditProjectSheet::Mode mode, bool withCallbacks = true, const QString& name = "Lesson")
        : f(fixture)
    {
        // The project must exist before the sheet is built, because the constructor is handed the
        // stored record from f.store->project(id).
        id = f.project(name);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        std::function<void()> onDismiss;
        std::function<void()> onSave;
        if (withCallbacks) {
            onDismiss = [this] { calls << "dismiss"; };
            onSave = [this] { calls << "save"; };
        }
        sheet = new EditProjectSheet(
            *f.store, *f.store->project(id), mode, onDismiss, onSave, LumaroLanguage::english, window.get());
        sheet->open();
        // On the offscreen platform the sheet is exposed when shown; a failure shows in the checks.
        (void)QTest::qWaitForWindowExposed(sheet);
    }
    // Re-reads the store on each call, so a check sees the committed state at that moment, not the
    // sheet's drafts.
    ClipProject stored() const { return *f.store->project(id); }
};

// The widget lies wholly inside the sheet's own rectangle and inside the visible part of the body.
bool shownWhole(const EditProjectSheet* sheet, const QWidget* widget)
{
    // The widget's rectangle in the sheet's coordinates, found by mapping its origin and keeping
    // its size.
    const QRect inSheet(widget->mapTo(sheet, QPoint(0, 0)), widget->size());
    // Climbs the parents until it reaches the widget whose parent is a scroll area, which is that
    // area's viewport.
    const QWidget* viewport = widget->parentWidget();
    while (viewport && !qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()))
        viewport = viewport->parentWidget();
    const QRect inViewport(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    // Both tests must pass: a widget cut off by the sheet's edge fails the first, and one scrolled
    // out of view fails the second.
    return sheet->rect().contains(inSheet) && viewport->rect().contains(inViewport);
}

} // namespace

class TestProjectSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a raw input with the tags it must parse into.
    void tagRules_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("expected");
        // Both ASCII and full-width comma and semicolon split tags.
        QTest::newRow("separators") << QStringLiteral("a, b\uFF1Bc\uFF0Cd;e")
                                    << QStringList { "a", "b", "c", "d", "e" };
        // Surrounding blanks go first, then leading and trailing hashes.
        QTest::newRow("hashes and blanks") << "  #news#  " << QStringList { "news" };
        // Once the hash is stripped, the blank behind it stays, so blanks are not trimmed again
        // after the hashes.
        QTest::newRow("hash space word") << "# news" << QStringList { " news" };
        QTest::newRow("line feed") << "a\nb" << QStringList { "a", "b" };
        QTest::newRow("CR LF") << "a\r\nb" << QStringList { "a", "b" };
        QTest::newRow("lone CR") << "a\rb" << QStringList { "a", "b" };
        // Empty pieces are dropped, so text holding only separators gives no tags.
        QTest::newRow("separators only") << ", ;" << QStringList {};
        // Duplicates compare without case, blanks or hashes, and the first spelling is kept.
        QTest::newRow("duplicates keep first spelling") << "News, news ,#NEWS" << QStringList { "News" };
        // A letter with its combining mark and an emoji each stay one tag.
        QTest::newRow("emoji and marks stay whole") << QStringLiteral(
            "e\u0301t\u00E9, 😀") << QStringList { QStringLiteral("e\u0301t\u00E9"), QStringLiteral("😀") };
    }
    void tagRules()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, expected);
        QCOMPARE(ProjectTags::normalizedTags(input), expected);
    }

    void draftTagOperations()
    {
        // The list form applies the same rules: the blank, hashed and lower-case spellings all
        // fold into "News", and the empty string is dropped.
        QCOMPARE(ProjectTags::normalizedTags(QStringList { "News", " news ", "#news", "" }), QStringList { "News" });
        // Only tags missing from the draft are returned, compared without case: "News" matches the
        // existing "news", so "travel" alone is new.
        QCOMPARE(ProjectTags::newDraftTags({ "news" }, "News, travel"), QStringList { "travel" });
        QCOMPARE(ProjectTags::newDraftTags({ "news" }, "News"), QStringList {});
        // Removal matches the tag without regard to case under the given locale.
        QCOMPARE(ProjectTags::removingTag({ "News", "travel" }, "news", QLocale("en_US")), QStringList { "travel" });
    }

    void flowLayout()
    {
        // Worked example at width 100 with spacing 8: the 60-wide chip sits at x 0; the 30-wide
        // one fits because 60 + 8 + 30 = 98 ≤ 100, so it lands at x 68; the 50-wide one would end
        // at 156, so it wraps to y 20 + 8 = 28. Height is 28 + 24 = 52.
        const auto flow = TagChipFlowLayout::layout(100, { QSize(60, 20), QSize(30, 20), QSize(50, 24) }, 8);
        QCOMPARE(flow.origins, (QList<QPoint> { QPoint(0, 0), QPoint(68, 0), QPoint(0, 28) }));
        QCOMPARE(flow.size, QSize(100, 52));
        // An over-wide chip sits alone at the left edge; nothing still claims the whole width.
        const auto wide = TagChipFlowLayout::layout(100, { QSize(30, 20), QSize(150, 20) }, 8);
        QCOMPARE(wide.origins, (QList<QPoint> { QPoint(0, 0), QPoint(0, 28) }));
        // No chips at width 0 still reports a width of 1 and a height of 0.
        QCOMPARE(TagChipFlowLayout::layout(0, {}, 8).size, QSize(1, 0));
    }

    void modesAndFocus()
    {
        Fixture f;
        // Create mode: the title and primary button read as for a new project, and the name field
        // gets focus with the project's name filled in.
        Sheet create(f, EditProjectSheet::Mode::create, true, "Untitled Project");
        QCOMPARE(create.sheet->titleLabel()->text(), QStringLiteral("New project"));
        QCOMPARE(create.sheet->primaryButton()->text(), QStringLiteral("Create"));
        QCOMPARE(QApplication::focusWidget(), create.sheet->nameField());
        QCOMPARE(create.sheet->nameField()->text(), QStringLiteral("Untitled Project"));
        // In a 900-wide window the sheet lays out side by side at exactly sheetWidth.
        QVERIFY(create.sheet->isSideBySide());
        QCOMPARE(create.sheet->width(), EditProjectSheet::sheetWidth);

        Sheet edit(f, EditProjectSheet::Mode::edit);
        QCOMPARE(edit.sheet->titleLabel()->text(), QStringLiteral("Edit project"));
        QCOMPARE(edit.sheet->primaryButton()->text(), QStringLiteral("Save"));
        // Edit mode gives focus to no text field, so typing does not go straight into the name.
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    }

    void hoverRingShowsWhileHoveredAndUnfocused()
    {
        Fixture f;
        Sheet edit(f, EditProjectSheet::Mode::edit);
        // The same checks run for the name field and the tag field, each with its own ring.
        for (QLineEdit* field : { edit.sheet->nameField(), edit.sheet->tagField() }) {
            TextFieldHoverRing* ring
                = field == edit.sheet->nameField() ? edit.sheet->nameFieldRing() : edit.sheet->tagFieldRing();
            // The ring starts hidden, is centred on the field, encloses it and lets mouse events
            // pass through to the field.
            QVERIFY(ring && !ring->isShown());
            QCOMPARE(ring->geometry().center(), field->geometry().center());
            QVERIFY(ring->geometry().contains(field->geometry()));
            QVERIFY(ring->testAttribute(Qt::WA_TransparentForMouseEvents));

            // Hover is simulated by sending the enter event straight to the field, since no real
            // cursor moves.
            QEnterEvent enter(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), field->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(field, &enter);
            QVERIFY(ring->isHovered() && ring->isShown());
            // Visibility animates up to 1.0, hence the retrying comparison.
            QTRY_COMPARE(ring->visibility(), 1.0);
            // The stroke lies on the field's edge, in the accent colour.
            const QImage shown = ring->grab().toImage();
            // The point at the middle of the field's top edge within the ring, given that the ring
            // is centred on the field.
            const QPoint edge(ring->width() / 2, (ring->height() - field->height()) / 2);
            QVERIFY(qAlpha(shown.pixel(edge)) > 0);
            QVERIFY(qBlue(shown.pixel(edge)) > qRed(shown.pixel(edge)));

            // Focus hides it at once; hover alone brings it back once focus leaves.
            field->setFocus(Qt::MouseFocusReason);
            QVERIFY(!ring->isShown());
            QCOMPARE(ring->visibility(), 0.0);
            // Moving focus to the sheet brings the ring back because the field is still hovered.
            edit.sheet->setFocus();
            QVERIFY(ring->isShown());

            // Leaving clears hover, the ring fades to 0.0, and the edge pixel becomes fully
            // transparent.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(field, &leave);
            QVERIFY(!ring->isHovered() && !ring->isShown());
            QTRY_COMPARE(ring->visibility(), 0.0);
            QCOMPARE(qAlpha(ring->grab().toImage().pixel(edge)), 0);
        }
    }

    void saveCommitsDrafts()
    {
        Fixture f;
        Sheet s(f, EditProjectSheet::Mode::edit);
        // Advancing the fixture's clock by 5000 gives the commit a timestamp later than this one.
        const QDateTime before = s.stored().updatedAt;
        // A blank name is committed as "Untitled Project", and text still in the tag input is
        // parsed and committed with the save ("#news" becomes "news"), after which the input is
        // empty.
        s.sheet->setDraftName("   ");
        s.sheet->setNewTagText("travel, #news");
        f.clock.advance(5000);
        QTest::mouseClick(s.sheet->primaryButton(), Qt::LeftButton);
        QCOMPARE(s.calls, QStringList { "save" });
        QCOMPARE(s.stored().name, QStringLiteral("Untitled Project"));
        QCOMPARE(s.stored().tags, (QStringList { "travel", "news" }));
        QVERIFY(s.stored().updatedAt > before);
        QVERIFY(s.sheet->newTagText().isEmpty());
    }

    void closeDropsDrafts()
    {
        Fixture f;
        Sheet s(f, EditProjectSheet::Mode::edit);
        s.sheet->setDraftName("Changed");
        s.sheet->setNewTagText("dropped");
        // Escape dismisses: the callback runs once and the store keeps its name and empty tags.
        QTest::keyClick(s.sheet, Qt::Key_Escape);
        QCOMPARE(s.calls, QStringList { "dismiss" });
        QCOMPARE(s.stored().name, QStringLiteral("Lesson"));
        QVERIFY(s.stored().tags.isEmpty());
        // A second close only hides the sheet; the callback is not called twice.
        s.sheet->closeSheet();
        QCOMPARE(s.calls, QStringList { "dismiss" });
    }

    void returnInTagInputAddsTags()
    {
        Fixture f;
        Sheet s(f, EditProjectSheet::Mode::edit);
        s.sheet->tagField()->setFocus();
        // Return in the tag input splits "a, b" into two draft tags and two chips, and neither
        // saves nor dismisses.
        QTest::keyClicks(s.sheet->tagField(), "a, b");
        QTest::keyClick(s.sheet->tagField(), Qt::Key_Return);
        QCOMPARE(s.sheet->draftTags(), (QStringList { "a", "b" }));
        QVERIFY(s.calls.isEmpty());
        QCOMPARE(s.sheet->tagFlow()->chips().size(), 2);
        // Text that adds nothing stays in the input.
        QTest::keyClicks(s.sheet->tagField(), "A");
        QTest::keyClick(s.sheet->tagField(), Qt::Key_Return);
        QCOMPARE(s.sheet->newTagText(), QStringLiteral("A"));
        // Removing a chip's tag (deferred out of the chip's own click).
        QTest::mouseClick(
            static_cast<EditableTagChip*>(s.sheet->tagFlow()->chips().first())->removeButton(), Qt::LeftButton);
        QTRY_COMPARE(s.sheet->draftTags(), QStringList { "b" });
        QVERIFY(s.stored().tags.isEmpty()); // nothing reaches the store before a commit
    }

    void withoutCallbacksTheSheetClosesItself()
    {
        Fixture f;
        Sheet s(f, EditProjectSheet::Mode::edit, false);
        // Without callbacks the primary button accepts and hides the sheet, and cancel rejects and
        // hides it.
        QTest::mouseClick(s.sheet->primaryButton(), Qt::LeftButton);
        QVERIFY(!s.sheet->isVisible());
        QCOMPARE(s.sheet->result(), int(QDialog::Accepted));
        Sheet c(f, EditProjectSheet::Mode::edit, false);
        QTest::mouseClick(c.sheet->cancelButton(), Qt::LeftButton);
        QVERIFY(!c.sheet->isVisible());
        QCOMPARE(c.sheet->result(), int(QDialog::Rejected));
    }

    void importsRunTheCommitStepFirst()
    {
        Fixture f;
        FakeFilePicker picker;
        Sheet s(f, EditProjectSheet::Mode::edit);
        // A project with no files shows empty-state texts, an Import action and no remove button.
        QCOMPARE(s.sheet->mediaRow()->value(), QStringLiteral("No media selected"));
        QCOMPARE(s.sheet->mediaRow()->symbol(), QStringLiteral("waveform"));
        QCOMPARE(s.sheet->mediaRow()->actionButton()->text(), QStringLiteral("Import"));
        QVERIFY(s.sheet->mediaRow()->removeButton()->isHidden());
        QCOMPARE(s.sheet->captionRow()->value(), QStringLiteral("Optional SRT, VTT, or LRC"));

        // A cancelled pick changes nothing, not even the name.
        s.sheet->setDraftName("Renamed");
        s.sheet->setNewTagText("kept");
        QTest::mouseClick(s.sheet->mediaRow()->actionButton(), Qt::LeftButton);
        QCOMPARE(picker.requests.size(), 1);
        // The filter lists upper- and lower-case spellings of each extension.
        for (const char* pattern : { "*.mp3", "*.MP3", "*.webm", "*.WEBM", "*.mov" })
            QVERIFY2(picker.requests[0].patterns.contains(pattern), pattern);
        picker.answer(std::nullopt);
        QCOMPARE(s.stored().name, QStringLiteral("Lesson"));

        // An accepted pick commits the drafts first, so the name and tag are stored, and the row
        // then shows the file name, a film symbol for MP4, Replace and a remove button.
        s.sheet->chooseFile(ProjectFileImportPurpose::media);
        picker.answer(f.source("Clip Of The Day.MP4", "video bytes"));
        f.store->waitForImports();
        QCOMPARE(s.stored().name, QStringLiteral("Renamed"));
        QCOMPARE(s.stored().tags, QStringList { "kept" });
        QCOMPARE(s.sheet->mediaRow()->value(), QStringLiteral("Clip Of The Day.MP4"));
        QCOMPARE(s.sheet->mediaRow()->symbol(), QStringLiteral("film"));
        QCOMPARE(s.sheet->mediaRow()->actionButton()->text(), QStringLiteral("Replace"));
        QVERIFY(!s.sheet->mediaRow()->removeButton()->isHidden());

        s.sheet->chooseFile(ProjectFileImportPurpose::captions);
        QVERIFY(picker.requests.last().patterns.contains("*.SRT"));
        picker.answer(f.source("lines.srt", librarytest::kSrt));
        // Waits until caption processing ends; the fixture's SRT text gives two clips.
        const ClipProject processed = f.settled(s.id);
        QCOMPARE(processed.processStatus, ProcessStatus::completed);
        QCOMPARE(processed.clips.size(), 2);

        // Cancel after the imports keeps them and what their commit steps wrote.
        s.sheet->setDraftName("Lost");
        // Closing here drops only the later "Lost" draft.
        s.sheet->closeSheet();
        QCOMPARE(s.stored().name, QStringLiteral("Renamed"));
        QVERIFY(s.stored().hasExistingMediaFile());
    }

    void unsupportedMediaIsTheStoresToReport()
    {
        Fixture f;
        FakeFilePicker picker;
        Sheet s(f, EditProjectSheet::Mode::edit);
        // The refusal is reported through the store's lastError, the project is marked failed, and
        // the sheet stays open.
        s.sheet->chooseFile(ProjectFileImportPurpose::media);
        picker.answer(f.source("notes.txt", "text"));
        QCOMPARE(f.store->lastError(),
            std::optional<QString>("This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM."));
        QCOMPARE(s.stored().processStatus, ProcessStatus::failed);
        QVERIFY(s.sheet->isVisible());
    }

    // Every file refused in the sheet is said in the sheet, where it was picked, whether it would
    // have replaced a file or been the project's first; the next pick clears it.
    void everyRefusalIsSaidInTheSheet_data()
    {
        // The purpose is held as an int and cast back with ProjectFileImportPurpose(purpose) when
        // fetched.
        QTest::addColumn<int>("purpose");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const int media = int(ProjectFileImportPurpose::media);
        const int captions = int(ProjectFileImportPurpose::captions);
        const QString unplayable = "This media format is not supported. Use MP3, M4A, WAV, MP4, MOV, or WebM.";
        // A path containing "unplayable" is what the test's media probe refuses.
        QTest::newRow("unplayable media, replacing") << media << true << "unplayable.mp4" << QByteArray("x") << unplayable;
        QTest::newRow("unplayable media, first") << media << false << "unplayable.mp4" << QByteArray("x") << unplayable;
        QTest::newRow("text as media") << media << true << "notes.txt" << QByteArray("x") << unplayable;
        QTest::newRow("zeros as captions, replacing")
            << captions << true << "zeros.srt" << QByteArray(4096, '\0') << "Some caption timestamps are invalid.";
        QTest::newRow("zeros as captions, first")
            << captions << false << "zeros.srt" << QByteArray(4096, '\0') << "Some caption timestamps are invalid.";
        // Empty bytes mark the row whose file the test extends to 40 MiB before picking it.
        QTest::newRow("too large captions") << captions << true << "long.lrc" << QByteArray()
                                            << "The caption file is too large.";
        QTest::newRow("no picture as cover") << int(ProjectFileImportPurpose::cover) << true << "cover.png"
                                             << QByteArray("not a picture") << "This image format is not supported.";
    }
    void everyRefusalIsSaidInTheSheet()
    {
        QFETCH(int, purpose);
        QFETCH(bool, replacing);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Fixture f;
        // The store is replaced by one whose media probe refuses any path containing "unplayable",
        // keeping the fixture's clock. This must happen before the Sheet is built, since the Sheet
        // takes its project from f.store.
        ProjectStore::Services services;
        services.clock = &f.clock;
        services.mediaProbe = [](const QString& path, const std::atomic<bool>&) {
            return !path.contains(QStringLiteral("unplayable"));
        };
        f.store = std::make_unique<ProjectStore>(ProjectStorage(f.home.root()), services);
        FakeFilePicker picker;
        Sheet s(f, EditProjectSheet::Mode::edit);
        // Replacing rows give the project media and captions first, so the refused file would have
        // replaced one.
        if (replacing) {
            f.store->importMedia(f.source("talk.mp3", "audio"), s.id);
            f.store->importCaption(f.source("lines.srt", librarytest::kSrt), s.id);
            QCOMPARE(f.settled(s.id).processStatus, ProcessStatus::completed);
        }
        QVERIFY(s.sheet->importMessage()->isHidden());
        // For replacing rows, the stored project must still equal this snapshot once imports
        // finish: a refusal changes nothing.
        const ClipProject before = s.stored();
        QString path = f.source(name, bytes);
        if (bytes.isEmpty()) {
            QFile file(path);
            // 40 × 1024 × 1024 = 41,943,040 bytes, grown by resizing rather than by writing data.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(40LL * 1024 * 1024)); // sparse
        }
        s.sheet->chooseFile(ProjectFileImportPurpose(purpose));
        picker.answer(path);
        // The message appears asynchronously, and must then show the expected text wholly inside
        // both the sheet and the visible body.
        QTRY_VERIFY(s.sheet->importMessage()->isVisible());
        QCOMPARE(s.sheet->importMessage()->text(), message);
        QVERIFY(shownWhole(s.sheet, s.sheet->importMessage()));
        f.store->waitForImports();
        if (replacing)
            QCOMPARE(s.stored(), before);
        // A file taken in clears it.
        s.sheet->chooseFile(ProjectFileImportPurpose::captions);
        picker.answer(f.source("good.srt", librarytest::kSrt));
        f.settled(s.id);
        QTRY_VERIFY(s.sheet->importMessage()->isHidden());
    }

    void removalsAskFirst()
    {
        Fixture f;
        FakeFilePicker picker;
        Sheet s(f, EditProjectSheet::Mode::edit);
        f.store->importCaption(f.source("lines.srt", librarytest::kSrt), s.id);
        f.store->waitForImports();
        QVERIFY(!s.sheet->captionRow()->removeButton()->isHidden());
        const QString captionPath = *s.stored().captionFilePath;

        // The remove button only opens a confirmation with pendingRemoval set; Escape cancels it
        // and the caption file stays on disk.
        QTest::mouseClick(s.sheet->captionRow()->removeButton(), Qt::LeftButton);
        QCOMPARE(s.sheet->pendingRemoval(), ProjectRemovalConfirmation::captions);
        QVERIFY(s.sheet->removalSheet());
        QCOMPARE(s.sheet->removalSheet()->titleText(), QStringLiteral("Remove subtitles from this project?"));
        QTest::keyClick(s.sheet->removalSheet(), Qt::Key_Escape);
        QVERIFY(!s.sheet->pendingRemoval());
        QVERIFY(QFileInfo::exists(captionPath));

        // A tag typed but not added before a confirmed removal shows whether the commit step runs
        // first.
        s.sheet->setNewTagText("late");
        s.sheet->requestRemoval(ProjectRemovalConfirmation::captions);
        QTest::keyClick(s.sheet->removalSheet(), Qt::Key_Return);
        // Only after pending saves finish is the file expected gone, with its clips cleared, the
        // sheet still open and the row back to Import.
        f.store->waitForPendingSaves(); // the file goes once the record without it is on disk
        QVERIFY(!QFileInfo::exists(captionPath));
        QVERIFY(!s.stored().captionFileName);
        QVERIFY(s.stored().clips.isEmpty());
        QCOMPARE(s.stored().tags, QStringList { "late" }); // the commit step ran first
        QVERIFY(s.sheet->isVisible());
        QCOMPARE(s.sheet->captionRow()->actionButton()->text(), QStringLiteral("Import"));
    }

    void cover()
    {
        Fixture f;
        FakeFilePicker picker;
        Sheet s(f, EditProjectSheet::Mode::edit);
        QCOMPARE(s.sheet->coverEditor()->pillText(), QStringLiteral("Choose Cover"));
        // Without a cover, the first menu item chooses one and the second, removal, is disabled.
        auto items = s.sheet->coverEditor()->contextMenu()->items();
        QCOMPARE(items[0].title, QStringLiteral("Choose Cover"));
        QVERIFY(!items[1].isEnabled);

        // Clicking the cover editor itself opens the image picker; f.image supplies a real
        // picture, which switches the pill to Change Cover and enables removal.
        QTest::mouseClick(s.sheet->coverEditor(), Qt::LeftButton);
        QVERIFY(picker.requests.last().patterns.contains("*.JPEG"));
        picker.answer(f.image("Cover.PNG"));
        QVERIFY(s.stored().hasExistingPhoto());
        QCOMPARE(s.sheet->coverEditor()->pillText(), QStringLiteral("Change Cover"));
        items = s.sheet->coverEditor()->contextMenu()->items();
        QVERIFY(items[1].isEnabled);

        items[1].action(); // Remove Cover asks
        QCOMPARE(s.sheet->pendingRemoval(), ProjectRemovalConfirmation::cover);
        // Confirming clears photoPath and returns the pill to Choose Cover.
        s.sheet->removalSheet()->confirm();
        QVERIFY(!s.stored().photoPath);
        QCOMPARE(s.sheet->coverEditor()->pillText(), QStringLiteral("Choose Cover"));
    }

    void badCovers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not an image") << "notes.png" << QByteArray("plain text, not a picture");
        // The explicit length 16 keeps the embedded zero bytes, where the constructor without a
        // length would stop at the first.
        QTest::newRow("truncated") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        // A real header that declares 30,000 × 30,000 pixels.
        QImage one(1, 1, QImage::Format_RGB32);
        one.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        one.save(&buffer, "PNG");
        const quint32 side = qToBigEndian<quint32>(30000);
        png.replace(16, 4, reinterpret_cast<const char*>(&side), 4);
        png.replace(20, 4, reinterpret_cast<const char*>(&side), 4);
        QTest::newRow("huge") << "huge.png" << png;
    }
    void badCovers()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        Fixture f;
        FakeFilePicker picker;
        Sheet s(f, EditProjectSheet::Mode::edit);
        s.sheet->chooseFile(ProjectFileImportPurpose::cover);
        picker.answer(f.source(name, bytes));
        // Text, truncated and oversized files all give the same error and leave no photo.
        QCOMPARE(f.store->lastError(), std::optional<QString>("This image format is not supported."));
        QVERIFY(!s.stored().photoPath);
    }

    void projectDeletedWhileOpen()
    {
        Fixture f;
        FakeFilePicker picker;
        Sheet s(f, EditProjectSheet::Mode::edit);
        // After the project is deleted, the sheet keeps its own copy, so its name still reads
        // "Lesson".
        s.sheet->setNewTagText("orphan");
        f.store->deleteProject(s.id);
        QCOMPARE(s.sheet->currentProject().name, QStringLiteral("Lesson"));
        // An import, a confirmed removal and a save all run against the missing project; save
        // still calls back, the draft tag stays in the sheet, and the store stays empty.
        s.sheet->chooseFile(ProjectFileImportPurpose::media);
        picker.answer(f.source("a.mp3", "audio"));
        s.sheet->requestRemoval(ProjectRemovalConfirmation::media);
        s.sheet->removalSheet()->confirm();
        s.sheet->save();
        QCOMPARE(s.calls, QStringList { "save" });
        QCOMPARE(s.sheet->draftTags(), QStringList { "orphan" });
        QVERIFY(f.store->projects().isEmpty());
    }

    // Tests click widgets even where the window cuts them off: the sheet's own size must hold them.
    void sheetIsTallEnoughForItsForm_data()
    {
        // The mode is held as an int and cast back with EditProjectSheet::Mode(mode).
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withTags");
        QTest::newRow("new, no tags") << int(EditProjectSheet::Mode::create) << false;
        QTest::newRow("edit, no tags") << int(EditProjectSheet::Mode::edit) << false;
        QTest::newRow("edit, tags") << int(EditProjectSheet::Mode::edit) << true;
    }
    void sheetIsTallEnoughForItsForm()
    {
        QFETCH(int, mode);
        QFETCH(bool, withTags);
        Fixture f;
        FakeFilePicker picker;
        Sheet s(f, EditProjectSheet::Mode(mode));
        // Adds three chips before the checks, so the tag row is taller.
        if (withTags) {
            s.sheet->setNewTagText("one, two, three");
            s.sheet->addDraftTagsFromInput();
        }
        // Lets pending layout run, then requires each listed part to show whole; a failure names
        // the stage, the part's class and the sheet's height.
        const auto check = [&](const char* when) {
            QCoreApplication::processEvents();
            for (QWidget* part : std::initializer_list<QWidget*> { s.sheet->primaryButton(), s.sheet->cancelButton(),
                     s.sheet->tagField(), s.sheet->mediaRow(), s.sheet->captionRow(), s.sheet->coverEditor() })
                QVERIFY2(shownWhole(s.sheet, part),
                    qPrintable(QStringLiteral("%1: %2 outside the %3 px sheet")
                                   .arg(when, part->metaObject()->className())
                                   .arg(s.sheet->height())));
        };
        check("opened");
        QVERIFY(s.sheet->isSideBySide());

        // Importing media, then removing it through the confirmation, changes the rows, so the
        // form is checked again after each step.
        f.store->importMedia(f.source("talk.mp3", "audio"), s.id);
        f.store->waitForImports();
        check("with media");
        s.sheet->requestRemoval(ProjectRemovalConfirmation::media);
        QTest::keyClick(s.sheet->removalSheet(), Qt::Key_Return);
        QVERIFY(!s.stored().mediaFileName);
        check("media removed");
    }

    // A project whose tags fill more than one line of chips: every chip shows whole, and the sheet
    // is as tall as its form, without a blank band under the buttons. (The row was once measured
    // at a width it never gets, and laid out at the height of that width.)
    void openingWithTagsShowsEveryChip()
    {
        Fixture f;
        // A project with four tags, opened without callbacks in a plain 900×700 window.
        const QUuid id = f.project(QStringLiteral("Tagged"), { "drama", "travel", "grammar", "news" });
        QWidget window;
        window.resize(900, 700);
        window.show();
        auto* sheet = new EditProjectSheet(
            *f.store, *f.store->project(id), EditProjectSheet::Mode::edit, {}, {}, LumaroLanguage::english, &window);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QCoreApplication::processEvents();
        auto* flow = sheet->findChild<TagChipFlow*>();
        QVERIFY(flow);
        QCOMPARE(flow->chips().size(), 4);
        // Each chip must lie wholly inside the flow's own rectangle.
        for (QWidget* chip : flow->chips())
            QVERIFY2(flow->rect().contains(chip->geometry()), qPrintable(chip->accessibleName()));
        QVERIFY(shownWhole(sheet, sheet->primaryButton()));
        // The y coordinate of the primary button's bottom edge in sheet coordinates; the limit of
        // 34 is the 30 margin plus 4 pixels of rounding.
        const int buttonsEnd = sheet->primaryButton()->mapTo(sheet, QPoint(0, sheet->primaryButton()->height())).y();
        // Below the buttons: the body's bottom margin of 30 and no more than a few pixels of rounding.
        QVERIFY2(sheet->height() - buttonsEnd <= 34,
            qPrintable(QStringLiteral("%1 px below the buttons").arg(sheet->height() - buttonsEnd)));
        sheet->closeSheet();
    }

    void longOutsideTexts()
    {
        Fixture f;
        const QString longName = QString(10000, u'N');
        // A 10,000-character name and tag, a direction-override tag, an emoji and a 200-character
        // media file name must not widen the sheet, any chip or the media row; grab() paints them
        // with no pixel check.
        Sheet s(f, EditProjectSheet::Mode::edit, true, longName);
        s.sheet->setNewTagText(QString(10000, u't') + QStringLiteral(", \u202Ertl\u202C, 😀"));
        s.sheet->addDraftTagsFromInput();
        f.store->importMedia(f.source(QString(200, u'm') + QStringLiteral(".mp3"), "audio"), s.id);
        f.store->waitForImports();
        QCoreApplication::processEvents();
        QCOMPARE(s.sheet->width(), EditProjectSheet::sheetWidth);
        for (QWidget* chip : s.sheet->tagFlow()->chips())
            QVERIFY(chip->width() <= EditProjectSheet::formColumnWidth);
        QVERIFY(s.sheet->mediaRow()->width() <= EditProjectSheet::formColumnWidth);
        s.sheet->grab();
    }
};

// Creates the application object and runs every private slot of TestProjectSheet as a test; the
// moc include supplies the meta-object code for the Q_OBJECT class declared in this source.
QTEST_MAIN(TestProjectSheet)
#include "tst_project_sheet.moc"
