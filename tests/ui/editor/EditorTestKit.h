#pragma once

#include "model/ClipProject.h"
#include "store/ProjectStore.h"
#include "support/CaptionDraftBuilder.h"
#include "support/TempStorageRoot.h"
#include "support/WaitFor.h"
#include "support/WavGenerator.h"
#include "ui/editor/CaptionEditorAudioController.h"
#include "ui/editor/CaptionEditorController.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace lumaro::editortest {

// A real store on a temporary root with one project that has a short WAV as its media.
struct Fixture {
    TempStorageRoot home;
    std::unique_ptr<ProjectStore> store;
    QUuid projectID;

    Fixture()
    {
        store = std::make_unique<ProjectStore>(ProjectStorage(home.root()));
        projectID = store->createProject(QStringLiteral("Lesson"));
        const QString wav = lumaro::test::writeToneWav(home.scratch(), QStringLiteral("lesson.wav"), 2.0);
        store->importMedia(wav, projectID);
        store->waitForImports();
    }

    ClipProject project() const { return *store->project(projectID); }

    // Imports a caption file and waits for its clips.
    void importCaption(const QString& name, const QByteArray& content)
    {
        store->importCaption(TempStorageRoot::writeFile(home.scratch() + u'/' + name, content), projectID);
        waitForProcessing();
    }

    void waitForProcessing() { lumaro::test::waitForProcessing(*store, projectID); }

    QString sourceFile(const QString& name, const QByteArray& content) const
    {
        return TempStorageRoot::writeFile(home.scratch() + u'/' + name, content);
    }
};

// Saves and waits for the outcome: whether the draft is on disk.
inline bool saveAndWait(CaptionEditorController& controller)
{
    QSignalSpy finished(&controller, &CaptionEditorController::saveFinished);
    if (!controller.saveToProject())
        return false;
    if (finished.isEmpty() && !finished.wait(lumaro::test::mustHappenWithin()))
        return false;
    // A press while an earlier save was written is a save of its own, once that one has landed.
    if (!QTest::qWaitFor([&] { return !controller.isSaving(); }, lumaro::test::mustHappenWithin()))
        return false;
    return finished.last().first().toBool();
}

// A controller over the fixture's project with an audio controller that has no player.
struct Editor {
    explicit Editor(Fixture& f, const QString& draftSpec = QString())
        : audio(nullptr)
        , controller(f.store.get(), f.projectID, &audio, LumaroLanguage::english)
    {
        if (!draftSpec.isNull())
            setDraft(draftSpec);
    }

    // Replaces the draft (not an edit: it becomes the loaded draft), nothing selected.
    void setDraft(const QString& layout)
    {
        controller.setSegmentsFromTimeline(testing::draft(layout));
        while (controller.history().canUndo())
            controller.undoCaptionEdit();
    }

    void select(int n) { controller.clickSegment(testing::draftID(n), Qt::NoModifier); }

    // Selects caption `n` (from 1) and gives it `text`, as typing in its field would; the caption as edited.
    CaptionDraftSegment retype(int n, const QString& text)
    {
        select(n);
        CaptionDraftSegment s = controller.segments()[n - 1];
        s.text = text;
        controller.updatePrimarySegment(s);
        return s;
    }

    CaptionEditorAudioController audio;
    CaptionEditorController controller;
};

} // namespace lumaro::editortest
