#pragma once

#include <QUuid>

namespace lumaro {

// Asks the main window to open a project's study screen at one clip. Each request has its
// own id, so two requests for the same clip are two requests, each acted on.
struct ProjectClipSelectionRequest {
    QUuid id;
    QUuid projectID;
    QUuid clipID;

    ProjectClipSelectionRequest(const QUuid& projectID, const QUuid& clipID, const QUuid& id = QUuid::createUuid())
        : id(id)
        , projectID(projectID)
        , clipID(clipID)
    {
    }
    friend bool operator==(const ProjectClipSelectionRequest&, const ProjectClipSelectionRequest&) = default;
};

} // namespace lumaro
