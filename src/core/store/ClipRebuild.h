#pragma once

#include "captions/CaptionDraftSegment.h"
#include "captions/CaptionParser.h"
#include "model/ClipEntry.h"
#include "model/ClipList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace lumaro {

// What the matching needs of a clip: its line and its times.
struct ClipLine {
    QString text;
    double startTime = 0;
    double endTime = 0;
};

// One line of a caption-editor draft as saved: the clips it stands for, in line order (its own
// clip, those of the lines merged into it; a half of a split carries the whole line's; none for a
// line added in the editor), and its times as the editor shows them.
struct ClipDraftLine {
    QList<QUuid> clips;
    double startTime = 0;
    std::optional<double> endTime; // none: it runs to what follows, as the file says
};

// What the learner did in a caption-editor draft, handed to the store at its save: the clips the
// draft was made from (or stood for at its last save), and each line of the text it saved, in order.
struct ClipDraftLines {
    QList<QUuid> clips;
    QList<ClipDraftLine> lines;
    // Clips made by hand that an earlier save of the same draft merged into another or deleted: a
    // line that stands for one again (undone past that save) comes back as a clip made by hand.
    QSet<QUuid> handMadeSavedAway {};
};

namespace ClipRebuild {

// The clips cut from caption lines: one per line in start order (equal starts keep file order),
// widened by a second at both ends. Ids and dates are left empty.
QList<ClipLine> cutLines(QList<ParsedCaption> lines);

// The times of the line a caption clip was cut from: the clip is cut from these very times again.
// (A clip that starts at 0 may come from a line anywhere in the first second: it is given 0.) A clip
// too short to have been cut so keeps its own times.
std::pair<double, double> lineTimesOfCut(double clipStart, double clipEnd);

// For each new clip, the index of the old clip whose learner's work it takes over, or -1. Old and
// new clips with identical text are paired in order first (the longest such pairing); the clips
// left over are paired by greatest time overlap. Each old clip is taken at most once.
QList<qsizetype> match(const QList<ClipLine>& oldClips, const QList<ClipLine>& newClips);

// The new clip list: a matched clip keeps its id, mark, passes, last-studied time, translation,
// note, analyses and creation date from `oldClips` and takes its line and times from the new one.
// An old caption clip no line took, whose span a new line takes in whole (lines merged), gives
// that line's clip its work (ClipMerge::takeWork) rather than losing it.
// The clips the learner made by hand (no caption type) are no caption lines: they stay as they are,
// merged by start time (after caption clips that start with them), and the list is indexed again.
// `matches` never name one of them. `folds`, when given, is told which old clips each new clip took
// in that way (by the new clip's id, in the order taken).
using Folds = QHash<QUuid, QList<QUuid>>;
QList<ClipEntry> rebuilt(const ClipList& oldClips, const QList<ClipLine>& newClips, const QList<qsizetype>& matches,
    const QUuid& projectID, CaptionFileType type, const QDateTime& now, Folds* folds = nullptr);

// The caption lines that are no clip made by hand: a line a clip made by hand is tied to (one of its
// captionLines; without any, a line with the text and times the caption editor writes for the clip,
// times in hundredths) is that clip, saved by the caption editor, and is not cut again. A clip stands
// for each of its tied lines (several once merged), each line for one clip at most.
QList<ParsedCaption> withoutHandMadeLines(const ClipList& clips, QList<ParsedCaption> lines);

// The clips once a draft is saved, worked out from what the learner did (`draft`) and never from
// time spans. `written` is each line of the draft as the saved file reads back, in the same order.
// Ids the project no longer has are left out: a clip deleted meanwhile lends nothing. A line's first
// clip not taken by an earlier line is its clip: it keeps its id and work and takes the line (a clip
// made by hand at the times the editor shows, tied to its line of the file; a caption clip as a
// caption line of `type`), and the line's other clips not yet taken go into it (ClipMerge::takeWork,
// in line order). A line whose clips all went to earlier lines is a half of a split: a new clip of
// its source's kind with what a split gives a half. A line with no clip is a new caption line (made
// by hand when its first clip is one of `draft.handMadeSavedAway`). A clip of the draft no line
// stands for was deleted in the editor; a clip not in the draft stays as it is. Sorted by start time
// and indexed again. `lineClips`, when given, is told the clip each line is now, in line order.
QList<ClipEntry> savedDraft(const ClipList& clips, const QList<ParsedCaption>& written, const ClipDraftLines& draft,
    const QUuid& projectID, CaptionFileType type, const QDateTime& now, QList<QUuid>* lineClips = nullptr);

// For each line of a caption file (in start order), the clip it stands for, or a null id: the clip
// made by hand tied to it (see withoutHandMadeLines), else the caption clip a run would pair it with.
QList<QUuid> clipsOfLines(const ClipList& clips, const QList<ParsedCaption>& lines);

// For each line brought into a caption-editor draft without clips (the editor's Import), the clips it
// stands for, its own first: the clip a run would pair it with (clipsOfLines); a clip made by hand
// tied to several lines goes to the first of them only (the others get none). Of the clips the draft
// stood for (`drafted`), which the save would otherwise delete: a clip made by hand that no line is
// tied to goes to a line left over, by text, then overlap; then, as a run folds them, each caption
// clip no line took whose span a caption line takes in whole (a clip made by hand left over: whose
// span a line takes in) goes with that line. A line still without a clip whose span a clip made by
// hand taken by text or overlap takes in was split from that clip: it stands for it too (a half).
QList<QList<QUuid>> clipsOfImportedLines(
    const ClipList& clips, const QList<ParsedCaption>& lines, const QSet<QUuid>& drafted);

// Imported lines (`segments`, without clips) as the draft takes them: each line stands for its clips
// (clipsOfImportedLines), and a line tied to a clip made by hand shows that clip as the open shows it
// (takingClipsOfLines): its id, text and times as they are now, once, on the first of its lines; its
// other lines leave the draft. Sorted by playback time again.
QList<CaptionDraftSegment> takingClipsOfImportedLines(
    QList<CaptionDraftSegment> segments, const ClipList& clips, const QSet<QUuid>& drafted);

// A caption-editor draft of a caption file (`segments`, in playback order) with each line standing
// for its clip (clipsOfLines). A line of a clip made by hand is that clip as it is now (its id, text
// and times; the learner may have changed it since the file was saved), so a save that leaves the
// line alone leaves the clip alone; a clip made by hand on several lines is shown once, on the
// first, and its other lines leave the draft. Sorted by playback time again.
QList<CaptionDraftSegment> takingClipsOfLines(QList<CaptionDraftSegment> segments, const ClipList& clips);

// What the learner changed while a run processed its captions that moves clips: rows that leave
// their place in the rebuilt list, and clips that join it, by start time.
struct ChangesMeanwhile {
    std::vector<bool> dropped; // by row; empty: none
    QList<ClipEntry> joining;

    bool isEmpty() const { return dropped.empty() && joining.isEmpty(); }
};

// What the learner did to the clips while a run processed its captions, applied by clip id to the
// list the worker rebuilt from the clips as they were: only the clips in `changed` are looked at,
// so the list is never rebuilt here. A caption clip still in the result takes the learner's work
// (its line and times stay the new file's); a clip made by hand, and the pieces of a caption clip
// split (`split`), stand as the learner left them. A clip deleted meanwhile leaves the result; one
// made by hand meanwhile, one moved and the pieces of a split are returned to be joined
// (withChangesMeanwhile). A clip that took in others (`folds`, from rebuilt) takes their work again as
// the learner left it, on its own as the learner left it; when the clip itself was deleted or split,
// the first of them still there carries its line instead (`folds` follows the change).
ChangesMeanwhile applyChangesMeanwhile(
    ClipList& result, const ClipList& current, const QSet<QUuid>& changed, const QSet<QUuid>& split, Folds& folds);

// The clips a run starts from when the learner deleted or split caption clips since its import
// began: those clips as they were (`before`) instead of what became of them (`pieces`), so that the
// new file's lines are found on them and what the learner did goes on by id as for a change made
// while parsing. Called on the worker: it moves every clip.
ClipList beforeReshaping(const ClipList& clips, const QList<ClipEntry>& before, const QSet<QUuid>& pieces);

// The rebuilt list without the dropped rows and with the joining clips placed by start time, after
// the clips that start with them (as a rebuild places a clip made by hand), indexed again. It moves
// every clip: a large list is joined off the GUI thread.
ClipList withChangesMeanwhile(const ClipList& rebuilt, ChangesMeanwhile changes, const QUuid& projectID);

// How many lists rebuilt() has made on the calling thread: a large one would hold the GUI thread,
// which makes none.
quint64 rebuildsOnThisThread();

// How many lines takingClipsOfLines has paired with clips on the calling thread: each line of a
// draft once, and none when nothing under the draft changed.
quint64 linesPairedOnThisThread();

} // namespace ClipRebuild

} // namespace lumaro
