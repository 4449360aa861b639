#pragma once

#include "captions/CaptionParser.h"
#include "model/ClipEntry.h"
#include "model/ClipList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <vector>

namespace lumaro {

// What the matching needs of a clip: its line and its times.
struct ClipLine {
    QString text;
    double startTime = 0;
    double endTime = 0;
};

// A caption-editor draft made from a project's clips: the clips it took as its lines, and for each
// line of the text it saved, in order, the clip that line came from (a null id for a line added in
// the editor).
struct ClipDraftLines {
    QList<QUuid> clips;
    QList<QUuid> lineClips;
};

namespace ClipRebuild {

// The clips cut from caption lines: one per line in start order (equal starts keep file order),
// widened by a second at both ends. Ids and dates are left empty.
QList<ClipLine> cutLines(QList<ParsedCaption> lines);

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

// The caption lines that are no clip made by hand: a line with the text and times the caption
// editor writes for such a clip (times in hundredths) is that clip, saved from a draft made of the
// clips, and is not cut again. Each clip stands for one line at most.
QList<ParsedCaption> withoutHandMadeLines(const ClipList& clips, QList<ParsedCaption> lines);

// For each line, the clip made by hand that it is (as withoutHandMadeLines finds it), or a null id.
QList<QUuid> handMadeClipsOfLines(const ClipList& clips, const QList<ParsedCaption>& lines);

// The clips once a draft made from them is saved as `lines` (as parsed, in the saved order): each
// clip of the draft whose line is still there takes that line's text and times and keeps its id and
// the learner's work. A clip made by hand stays made by hand, at the line's times as the editor
// showed them (an untouched line leaves it exactly as it was); a caption clip takes the line as a
// caption line (cut as by cutLines, of `type`). A clip whose line went into a line that now takes
// in its span (a merge) gives that line's clip its work; one whose line was deleted goes. Other
// clips stay as they are. Across a draft that is a caption file with lines of clips made by hand,
// a merge moves the work the same way: into the caption clip the rebuild will pair the merged line
// with, or from a caption clip it leaves unpaired into the clip made by hand whose line took it in.
// Sorted by start time and indexed again. When the lines don't pair with the draft's, its caption
// clips only become lines of `type`, left to the rebuild's matching.
QList<ClipEntry> takingDraftLines(const ClipList& clips, QList<ParsedCaption> lines, const ClipDraftLines& draft,
    const QUuid& projectID, CaptionFileType type, const QDateTime& now);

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

} // namespace ClipRebuild

} // namespace lumaro
