#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace lumaro {

// What is wrong with one segment by itself, without looking at its neighbours.
enum class CaptionDraftValidationState { valid, emptyText, missingStartTime, invalidRange };

// One caption line being edited. `index` is the number shown to the learner (1 for the first as built).
struct CaptionDraftSegment {
    QUuid id;
    qint64 index = 0;
    QString text;
    std::optional<double> startTime; // absent while the learner has not set it
    std::optional<double> endTime; // absent: runs until whatever follows
    // The project's clips this line stands for, in line order: the clip it was made from, those of
    // the lines merged into it; a half of a split carries the whole line's. None for a line added.
    QList<QUuid> clips {};

    // `text` trimmed of white space and line breaks.
    QString trimmedText() const;
    // emptyText, then missingStartTime, then invalidRange (start not before end, or a time that can't be written).
    CaptionDraftValidationState validationState() const;

    bool operator==(const CaptionDraftSegment&) const = default;
};

struct CaptionDraftValidationIssue {
    enum class Kind { emptyText, missingStartTime, invalidRange, nonIncreasingTimestamp, emptyDraft };

    Kind kind = Kind::emptyDraft;
    qint64 index = 0; // the segment's `index`; 0 for emptyDraft

    static CaptionDraftValidationIssue emptyText(qint64 index) { return { Kind::emptyText, index }; }
    static CaptionDraftValidationIssue missingStartTime(qint64 index) { return { Kind::missingStartTime, index }; }
    static CaptionDraftValidationIssue invalidRange(qint64 index) { return { Kind::invalidRange, index }; }
    static CaptionDraftValidationIssue nonIncreasingTimestamp(qint64 index)
    {
        return { Kind::nonIncreasingTimestamp, index };
    }
    static CaptionDraftValidationIssue emptyDraft() { return { Kind::emptyDraft, 0 }; }

    bool operator==(const CaptionDraftValidationIssue&) const = default;
};

} // namespace lumaro
