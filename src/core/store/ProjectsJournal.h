#pragma once

#include "model/ClipEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace lumaro {

struct ClipProject;

// The change journal beside projects.json. A completed pass or a mark changes a few fields of one
// clip; rewriting the whole library for it would cost tens of megabytes, so such a change is
// appended here (and synced) instead. Loading applies the journal over projects.json; the writer
// folds it into projects.json when it grows, at quit and before a backup, a restore or a clear-all.
//
// The file is text, one line per entry. The first line names the projects.json the journal
// belongs to, by its size and SHA-256: a journal is never applied to any other file, so a
// projects.json replaced after the journal was written (by a fold or a restore) simply outdates
// it. Every further line is one record: 16 hexadecimal digits (the first 8 bytes of the SHA-256
// of the JSON that follows), a space, a compact JSON object, a line feed. A record holds absolute
// values (the clip's status, pass count and dates, its project's dates), so applying one twice
// does no harm. Reading stops at the first line that is cut short or does not check, or whose
// values this program never writes: a record torn by a crash is dropped whole, and nothing after
// it is trusted. The writer writes only to a regular file with a single link.
//
// In a large library, other changes are appended too (ProjectsFileWriter.h says which), as one
// record holding each changed or added project, a long one as the runs of clips it keeps and the
// clips it changed, and, when projects were added, removed or moved, the order of every project's
// id: a whole write of the library would take seconds.
namespace projectsjournal {

inline constexpr QLatin1StringView kFileName { ".projects.journal" };

// What a journal is tied to: projects.json's size and the SHA-256 of its bytes.
struct Base {
    qint64 size = -1;
    QByteArray sha256;

    bool isKnown() const { return size >= 0 && !sha256.isEmpty(); }
    bool operator==(const Base&) const = default;
};
Base baseOf(QByteArrayView bytes);
// The same for a file given as consecutive pieces.
Base baseOf(const QList<QByteArray>& pieces);

QByteArray headerLine(const Base& base);
// The header of a journal that holds intents alone.
QByteArray intentsOnlyHeader();

// A file the store is about to write for a project, or to drop from it.
struct FileIntent {
    enum class Action { write, drop };
    Action action = Action::write;
    QUuid projectID;
    QString file; // as stored: relative to the storage root
    bool operator==(const FileIntent&) const = default;
};
QByteArray fileIntentRecord(const FileIntent& intent);

// The record of a clip's study state and its project's dates, as they stand in `project`; a clip
// id the project lacks gives a record of the project's dates alone.
QByteArray clipStudyRecord(const ClipProject& project, const QUuid& clipID);

// A project recorded without its clips: it had `size` clips, and its clips now are, in order, the
// runs of those it had (`from`, `count`; numbered from `index` on when that is not 0: a clip taken
// out or put in before them moves their numbers; when `updatedAt` is valid, caption clips that each
// took it, `captionType` when set, and times its line's `move` gives) and of new ones (`clips`,
// `from` -1). Each clip the project had is kept once at most.
struct ClipChanges {
    struct Run {
        qsizetype from = -1;
        qsizetype count = 0;
        qint64 index = 0;
        QList<ClipEntry> clips;
        // The caption editor's save turns every caption clip of another file's type into one of its
        // own, and a line put in moves every later one: each clip of the run is as it was but for these.
        QDateTime updatedAt = {};
        std::optional<CaptionFileType> captionType = std::nullopt;
        // Hundredths of a second the run's lines moved by in the editor's file (movedStart, movedEnd).
        qint64 move = 0;
        // Seconds added to both times: records of an earlier release only, read but never written.
        double shift = 0;
    };
    QUuid projectID;
    qsizetype size = 0;
    QList<Run> runs;
};
// A caption clip's times once its line moved by `move` hundredths in the editor's file: the line's
// time read back as the file's text gives it, widened by a second as a clip cut from it is.
double movedStart(double start, qint64 move);
double movedEnd(double end, double movedStart, qint64 move);
// The most a record moves clips by, in hundredths: further than any recording lasts.
inline constexpr qint64 kLongestMove = qint64(100'000'000'000);
// The most an earlier release's record moved them by, in seconds.
inline constexpr double kLongestShift = 1e9;
// The record of projects changed or added since the file and the records before it, in stored
// form: each whole, or, for those `clipChanges` names, without their clips (which are then left
// out of `storedProjects` by the caller, and of the record); and, when the list's ids changed or
// moved, every id in the list's order.
QByteArray projectsRecord(const QList<ClipProject>& storedProjects, const std::optional<QList<QUuid>>& order,
    const QList<ClipChanges>& clipChanges = {});
// Whether a record of `project`'s study state holds values the start takes (dates from 2001 to a
// few years ahead, a pass count it can hold).
bool studyRecordReadable(const ClipProject& project, const QUuid& clipID);

struct Replay {
    // The header names the given base.
    bool matchesBase = false;
    // Bytes of the header and the whole, checked records after it; 0 when nothing matches.
    qint64 validBytes = 0;
    // Records applied (of a clip's study state, or of projects).
    int records = 0;
    // The file intents read, from a journal of any base, up to the first line that does not check.
    QList<FileIntent> intents;
    // Of a journal of the base, a whole line was not taken, or lines lie past what is read: changes
    // after the last record taken are lost. A line cut short at the end (a write a kill or a power
    // cut interrupted, never acknowledged) is not counted.
    bool refusedRecords = false;
};
// Applies the journal's whole records to `projects` (in runtime form) when its header names
// `base`, and collects its file intents whatever base it names. Read line by line, never whole;
// reading stops at the first line that is cut, fails its checksum or does not decode, at a record
// whose values this program never writes (a pass count below zero or past 2^31, a date before 2001
// or more than ten years ahead, a project or clip that is not there, an order that leaves out a
// project the record holds), and before `maxBytes`. `toRuntime` turns a recorded project (in stored
// form) into the form of `projects`.
using ToRuntime = std::function<ClipProject(ClipProject)>;
Replay replay(
    QIODevice& journal, const Base& base, QList<ClipProject>& projects, qint64 maxBytes, const ToRuntime& toRuntime);
Replay replay(QByteArrayView journal, const Base& base, QList<ClipProject>& projects, const ToRuntime& toRuntime = {});
// The most of a journal that is read (and written) for a projects.json of `fileSize` bytes.
qint64 readLimit(qint64 fileSize);
// The header's base alone (none known when the text has no valid header).
Base baseNamedBy(QByteArrayView journal);

} // namespace projectsjournal
} // namespace lumaro
