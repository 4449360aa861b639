#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace lumaro {

struct ClipProject;

// Changes a start could not take from a damaged change journal: those made after `newest`, the
// newest change it did take (none when no change had a date). Screens put it in the learner's
// language; the store's lastError holds it in English.
struct LostChanges {
    std::optional<QDateTime> newest;

    // The newest change of `projects`, as the start took them.
    static LostChanges after(const QList<ClipProject>& projects);
    // `newest` as every language shows it: local time, to the second.
    QString dateText() const;
    // The English text: what lastError shows.
    QString message() const;

    bool operator==(const LostChanges&) const = default;
};

} // namespace lumaro
