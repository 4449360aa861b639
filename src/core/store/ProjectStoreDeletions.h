#pragma once

// The store's own records of files and folders waiting for a save; only the store's sources
// include this.

#include "store/ProjectStore.h"

namespace lumaro {

struct ProjectStore::PendingRemoval {
    QString path;
    QUuid projectID;
    quint64 generation = 0;
};

// Should the folder's removal fail, the project comes back at its place.
struct ProjectStore::PendingFolderRemoval {
    ClipProject project;
    qsizetype index = 0;
    quint64 generation = 0;
};

} // namespace lumaro
