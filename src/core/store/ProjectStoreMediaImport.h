#pragma once

// The store's own record of a media copy under way; only the store's sources include this.

#include "store/ProjectStore.h"

namespace lumaro {

struct ProjectStore::MediaImport {
    quint64 serial = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    QFutureWatcher<MediaCopyOutcome>* watcher = nullptr;
    ProcessStatus statusBefore = ProcessStatus::notReady;
    std::optional<QString> errorBefore;
};

} // namespace lumaro
