#pragma once

#include <QString>

namespace lumaro {

// A failure of the store with one of its record files: what it was doing, and the error's own
// description. Screens read these two parts; the message is composed from them in one place.
struct StoreFileFailure {
    enum class Operation { loadProjects, loadUsageRecords, saveProjects, saveUsageRecords };

    Operation operation;
    QString description;

    // The English lead of the operation ("Couldn’t save projects. "); the store's messages have no
    // translation, so neither has the lead.
    static QString lead(Operation operation);
    // The lead and the description: what lastError shows.
    QString message() const { return lead(operation) + description; }
    bool isSave() const { return operation == Operation::saveProjects || operation == Operation::saveUsageRecords; }

    bool operator==(const StoreFileFailure&) const = default;
};

} // namespace lumaro
