// Usage records and stored analyses of the store.
#include "store/ProjectStore.h"

#include "model/AIProviderConfig.h"
#include "model/ClipLearningAnalysis.h"

namespace lumaro {

std::optional<ClipLearningAnalysis> ProjectStore::analysis(const QUuid& clipID, const QUuid& projectID) const
{
    const auto clip = clipEntry(clipID, projectID);
    if (!clip)
        return std::nullopt;
    return clip->learningAnalysis();
}

// Asks the clip for the analysis that fits this provider and explanation language; gives nullopt
// when the clip entry isn't found, as the overload above does.
std::optional<ClipLearningAnalysis> ProjectStore::analysis(const QUuid& clipID, const QUuid& projectID,
    const AIProviderConfig& provider, LumaroLanguage explanationLanguage) const
{
    const auto clip = clipEntry(clipID, projectID);
    if (!clip)
        return std::nullopt;
    return clip->learningAnalysis(provider, explanationLanguage);
}

void ProjectStore::fileAnalysis(const ClipLearningAnalysis& analysis, const QUuid& clipID, const QUuid& projectID)
{
    // A clip id not found in the project leaves the project untouched. Otherwise the analysis is
    // saved, the clip's updatedAt is stamped, and only this clip is noted as changed.
    mutateProject(projectID, [&](ClipProject& p) {
        const qsizetype i = p.clips.indexOfId(clipID);
        if (i < 0)
            return;
        ClipEntry& clip = p.clips[i];
        clip.saveLearningAnalysis(analysis);
        clip.updatedAt = now();
        noteClipsChanged(p.id, { clipID });
    });
}

void ProjectStore::saveAnalysis(const ClipLearningAnalysis& analysis, const QUuid& clipID, const QUuid& projectID)
{
    fileAnalysis(analysis, clipID, projectID);
}

bool ProjectStore::isUsageRecordProgressing(const QUuid& id) const
{
    // The first record with the id decides the answer; an id with no record gives false.
    for (const UsageTaskRecord& r : m_usageRecords)
        if (r.id == id)
            return r.status == UsageTaskStatus::progressing;
    return false;
}

void ProjectStore::finishUsageRecord(
    const QUuid& id, const ClipLearningAnalysis& analysis, const std::optional<AITokenUsage>& tokenUsage)
{
    for (UsageTaskRecord& r : m_usageRecords) {
        if (r.id != id)
            continue;
        // Only a progressing record finishes: a result arriving after a cancel or an earlier
        // finish is dropped, and the record stays as it was.
        if (r.status != UsageTaskStatus::progressing)
            return;
        const QDateTime t = wholeSecondNow();
        r.status = UsageTaskStatus::finished;
        r.tokenUsage = tokenUsage;
        // The snapshot list is replaced, not appended to; each item gets a fresh id, so two
        // finishes of equal analyses never share ids.
        r.learningItems.clear();
        for (const LearningWordItem& item : analysis.items)
            r.learningItems.append(UsageLearningItemSnapshot { QUuid::createUuid(), item.originalText, item.reading });
        r.updatedAt = t;
        r.finishedAt = t;
        r.canceledAt.reset();
        // Listeners see the record before it is written out; the same order holds in the cancels
        // below.
        publishUsageRecords();
        persistUsageRecords();
        return;
    }
}

bool ProjectStore::cancelUsageRecord(const QUuid& id)
{
    for (UsageTaskRecord& r : m_usageRecords) {
        if (r.id != id)
            continue;
        // Gives true only when a progressing record is canceled; an unknown id or a record already
        // ended gives false.
        if (r.status != UsageTaskStatus::progressing)
            return false;
        const QDateTime t = wholeSecondNow();
        r.status = UsageTaskStatus::canceled;
        r.updatedAt = t;
        r.canceledAt = t;
        publishUsageRecords();
        persistUsageRecords();
        return true;
    }
    return false;
}

bool ProjectStore::cancelProgressingUsageRecord(const QUuid& recordID)
{
    return cancelUsageRecord(recordID);
}

bool ProjectStore::cancelProgressingUsageRecord(const QUuid& projectID, const QUuid& clipID)
{
    // Only the first progressing record of the project and clip is canceled; any later match stays
    // progressing.
    for (const UsageTaskRecord& r : m_usageRecords)
        if (r.status == UsageTaskStatus::progressing && r.projectID == projectID && r.clipID == clipID)
            return cancelUsageRecord(r.id);
    return false;
}

void ProjectStore::cancelStaleProgressingUsageRecords()
{
    // Every progressing record gets the same cancel time, and nothing is published or written when
    // none was progressing.
    const QDateTime t = wholeSecondNow();
    bool changed = false;
    for (UsageTaskRecord& r : m_usageRecords) {
        if (r.status != UsageTaskStatus::progressing)
            continue;
        r.status = UsageTaskStatus::canceled;
        r.updatedAt = t;
        r.canceledAt = t;
        changed = true;
    }
    if (changed) {
        publishUsageRecords();
        persistUsageRecords();
    }
}

} // namespace lumaro
