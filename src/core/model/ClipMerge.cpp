#include "model/ClipMerge.h"

#include "support/Text.h"

#include <QStringList>

#include <limits>

namespace lumaro::ClipMerge {

QString joinedOptionalText(const QString& first, const QString& second)
{
    QStringList parts;
    // The same text twice (a split half's copy going back into its source) is kept once.
    for (const QString& s : { trimmed(first), trimmed(second) })
        if (!s.isEmpty() && !parts.contains(s))
            parts.append(s);
    return parts.join(u'\n');
}

ClipStatus mergedStatus(ClipStatus first, ClipStatus second)
{
    if (first == ClipStatus::difficult || second == ClipStatus::difficult)
        return ClipStatus::difficult;
    if (first == ClipStatus::learned && second == ClipStatus::learned)
        return ClipStatus::learned;
    return ClipStatus::new_;
}

void takeWork(ClipEntry& kept, const ClipEntry& absorbed)
{
    // Saturating: two huge counts never wrap around.
    qint64 sum = 0;
    kept.loopCount
        = __builtin_add_overflow(kept.loopCount, absorbed.loopCount, &sum) ? std::numeric_limits<qint64>::max() : sum;
    kept.status = mergedStatus(kept.status, absorbed.status);
    kept.translation = joinedOptionalText(kept.translation, absorbed.translation);
    kept.note = joinedOptionalText(kept.note, absorbed.note);
    if (absorbed.lastStudiedAt && (!kept.lastStudiedAt || *kept.lastStudiedAt < *absorbed.lastStudiedAt))
        kept.lastStudiedAt = absorbed.lastStudiedAt;
    for (auto it = absorbed.learningAnalyses.cbegin(); it != absorbed.learningAnalyses.cend(); ++it)
        if (!kept.learningAnalyses.contains(it.key()))
            kept.learningAnalyses.insert(it.key(), it.value());
    // A clip made by hand now stands for the lines the other stood for too, so a run cuts none of
    // them again beside it. A caption clip is cut from the file again on every run, which then gives
    // the other's lines clips of their own once more.
    if (!kept.captionType)
        for (const ClipCaptionLine& tie : absorbed.captionLines)
            if (!kept.captionLines.contains(tie))
                kept.captionLines.append(tie);
}

ClipEntry splitHalf(const ClipEntry& source, const QDateTime& now)
{
    ClipEntry half;
    half.id = QUuid::createUuid();
    half.projectId = source.projectId;
    half.translation = source.translation;
    half.note = source.note;
    half.status = source.status;
    half.captionType = source.captionType;
    half.createdAt = now;
    half.updatedAt = now;
    return half;
}

} // namespace lumaro::ClipMerge
