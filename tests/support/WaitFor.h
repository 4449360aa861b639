#pragma once

// Waiting on a condition, never on the clock: the event loop runs until the condition holds, and a
// condition that never comes fails the running test instead of letting it go on as if it had.

#include "store/ProjectStore.h"
#include "support/WaitScale.h"

#include <QCoreApplication>
#include <QTest>

#include <source_location>

namespace lumaro::test {

// True once `condition` holds: a wait for what must happen, so its limit is scaled (WaitScale.h). On
// time-out the running test fails here, at the caller's line; the caller must stop then (QVERIFY the
// result), since what it waited for is not there.
template <typename Condition>
bool waitFor(Condition condition, const char* what, int timeoutMs = 10000,
             std::source_location where = std::source_location::current())
{
    if (QTest::qWaitFor(condition, mustHappenWithin(timeoutMs)))
        return true;
    const QByteArray message = QByteArray("timed out waiting for ") + what;
    QTest::qFail(message.constData(), where.file_name(), int(where.line()));
    return false;
}

// Waits until no caption-processing run of the project is pending, nor an import or an editor save that
// would start one (or the project is gone), then lets the events that finished it reach their
// receivers. False (and the test failed) on time-out.
inline bool waitForProcessing(const ProjectStore& store, const QUuid& id,
                              std::source_location where = std::source_location::current())
{
    const bool done = waitFor(
        [&] {
            const auto p = store.project(id);
            return !p
                || (!store.isImportingCaption(id) && !store.isImportingMedia(id) && !store.isSavingEditorDraft(id)
                    && p->processStatus != ProcessStatus::processing
                    && p->processStatus != ProcessStatus::readyToProcess);
        },
        "caption processing to end", 10000, where);
    QCoreApplication::processEvents();
    return done;
}

} // namespace lumaro::test
