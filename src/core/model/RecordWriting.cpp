// Streaming writers of the records. Members are written in sorted key order, as QJsonObject
// orders them, so the text equals the QJsonDocument form of toJson().
#include "model/ClipProject.h"
#include "model/JsonPrettyWriter.h"
#include "model/RecordFiles.h"
#include "model/UsageTaskRecord.h"
#include "support/Dates.h"
#include "support/RawEnum.h"
#include "support/Uuid.h"

namespace lumaro {

namespace {

// Reference seconds go out through value() as a number. ISO text is appended as raw bytes between
// quotes instead of through value(), so no string escaping is applied to it.
void writeDate(JsonPrettyWriter& w, const QDateTime& date, DateCoding coding)
{
    if (coding == DateCoding::ReferenceSeconds) {
        w.value(secondsSinceReferenceDate(date));
        return;
    }
    // There is one scratch buffer per thread, emptied rather than replaced, so the many dates of a
    // large file reuse the same buffer.
    thread_local QByteArray text;
    text.resize(0);
    json::appendIsoDate(text, date);
    w.openValue();
    w.append('"');
    w.append(text.constData(), text.size());
    w.append('"');
}

// Upper-case text, as uuidText() gives it.
void writeUuid(JsonPrettyWriter& w, const QUuid& id)
{
    // The buffer holds 32 hex digits, 4 hyphens and 2 quotes, which is 38 bytes, enough for the
    // 8-4-4-4-12 layout.
    static constexpr char hex[] = "0123456789ABCDEF";
    char buf[38];
    char* p = buf;
    *p++ = '"';
    // Writes the low `digits` nibbles of v, most significant first; for example, put(0x0A, 2)
    // writes "0A".
    auto put = [&](quint64 v, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            *p++ = hex[(v >> (4 * i)) & 0xf];
    };
    put(id.data1, 8);
    *p++ = '-';
    put(id.data2, 4);
    *p++ = '-';
    put(id.data3, 4);
    *p++ = '-';
    // data4[0] and data4[1] form the fourth group, and data4[2] through data4[7] form the final
    // twelve digits.
    put(id.data4[0], 2);
    put(id.data4[1], 2);
    *p++ = '-';
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 2);
    *p++ = '"';
    w.openValue();
    w.append(buf, p - buf);
}

// Enums are written as their raw texts; ClipStatus::new_, for example, becomes "new".
template <typename E>
void writeRaw(JsonPrettyWriter& w, E value)
{
    w.value(rawValue(value));
}

// An absent optional writes neither the key nor a value, matching a toJson that leaves the member
// out.
void writeOptionalText(JsonPrettyWriter& w, const char* key, const std::optional<QString>& text)
{
    if (text) {
        w.key(key);
        w.value(*text);
    }
}

} // namespace

void LearningUsageExample::writeJson(JsonPrettyWriter& w) const
{
    w.beginObject();
    w.key("id");
    writeUuid(w, id);
    w.key("meaning");
    w.value(meaning);
    w.key("text");
    w.value(text);
    w.endObject();
}

void LearningWordItem::writeJson(JsonPrettyWriter& w) const
{
    w.beginObject();
    // Optional offsets appear only when set, each at its sorted position: endOffset before
    // examples, startOffset after reading.
    if (endOffset) {
        w.key("endOffset");
        w.value(*endOffset);
    }
    w.key("examples");
    w.beginArray();
    for (const auto& e : examples)
        e.writeJson(w);
    w.endArray();
    w.key("id");
    writeUuid(w, id);
    w.key("meaning");
    w.value(meaning);
    w.key("normalizedForm");
    w.value(normalizedForm);
    w.key("originalText");
    w.value(originalText);
    w.key("reading");
    w.value(reading);
    if (startOffset) {
        w.key("startOffset");
        w.value(*startOffset);
    }
    w.key("usageNote");
    w.value(usageNote);
    w.endObject();
}

void ClipLearningAnalysis::writeJson(JsonPrettyWriter& w, const RecordCoding& coding) const
{
    w.beginObject();
    w.key("clipID");
    writeUuid(w, clipID);
    w.key("explanationLanguage");
    writeRaw(w, explanationLanguage);
    w.key("generatedAt");
    writeDate(w, generatedAt, coding.dates);
    w.key("id");
    writeUuid(w, id);
    w.key("items");
    w.beginArray();
    for (const auto& item : items)
        item.writeJson(w);
    w.endArray();
    w.key("model");
    w.value(model);
    w.key("providerID");
    writeUuid(w, providerID);
    w.key("providerName");
    w.value(providerName);
    w.key("schemaVersion");
    w.value(schemaVersion);
    w.key("sourceTextHash");
    w.value(sourceTextHash);
    w.key("updatedAt");
    writeDate(w, updatedAt, coding.dates);
    w.endObject();
}

void ClipEntry::writeJson(JsonPrettyWriter& w, const RecordCoding& coding) const
{
    w.beginObject();
    // An empty captionLines list leaves the key out entirely instead of writing an empty array.
    if (!captionLines.isEmpty()) {
        w.key("captionLines");
        w.beginArray();
        for (const ClipCaptionLine& tie : captionLines) {
            w.beginObject();
            w.key("endTime");
            w.value(tie.endTime);
            w.key("startTime");
            w.value(tie.startTime);
            w.key("text");
            w.value(tie.text);
            w.endObject();
        }
        w.endArray();
    }
    if (captionType) {
        w.key("captionType");
        writeRaw(w, *captionType);
    }
    w.key("createdAt");
    writeDate(w, createdAt, coding.dates);
    w.key("endTime");
    w.value(endTime);
    w.key("id");
    writeUuid(w, id);
    w.key("index");
    w.value(index);
    if (lastStudiedAt) {
        w.key("lastStudiedAt");
        writeDate(w, *lastStudiedAt, coding.dates);
    }
    w.key("learningAnalyses");
    w.beginObject();
    // Each map entry becomes a member named by its key, with the analysis object as its value.
    for (auto it = learningAnalyses.cbegin(); it != learningAnalyses.cend(); ++it) {
        w.key(it.key());
        it->writeJson(w, coding);
    }
    w.endObject();
    w.key("loopCount");
    w.value(loopCount);
    w.key("note");
    w.value(note);
    w.key("projectId");
    writeUuid(w, projectId);
    w.key("startTime");
    w.value(startTime);
    w.key("status");
    writeRaw(w, status);
    w.key("text");
    w.value(text);
    w.key("translation");
    w.value(translation);
    w.key("updatedAt");
    writeDate(w, updatedAt, coding.dates);
    w.endObject();
}

void ProjectSettings::writeJson(JsonPrettyWriter& w) const
{
    w.beginObject();
    w.key("autoRepeatEnabled");
    w.value(autoRepeatEnabled);
    w.key("loopDifficultOnly");
    w.value(loopDifficultOnly);
    w.key("playbackRate");
    w.value(playbackRate);
    w.endObject();
}

// Every member below is written in sorted key order, with optionals written only when present.
// Moving a line breaks the byte equality with the QJsonDocument form of toJson().
void ClipProject::writeJson(JsonPrettyWriter& w, const RecordCoding& coding) const
{
    w.beginObject();
    writeOptionalText(w, "captionFileName", captionFileName);
    writeOptionalText(w, "captionFilePath", captionFilePath);
    if (captionFileType) {
        w.key("captionFileType");
        writeRaw(w, *captionFileType);
    }
    w.key("clips");
    w.beginArray();
    for (const auto& c : clips)
        c.writeJson(w, coding);
    w.endArray();
    // clipsBeforeRun and clipsSplitSinceRun are left out when empty, while clips and tags are
    // always written, even as empty arrays.
    if (!clipsBeforeRun.isEmpty()) {
        w.key("clipsBeforeRun");
        w.beginArray();
        for (const auto& c : clipsBeforeRun)
            c.writeJson(w, coding);
        w.endArray();
    }
    writeOptionalText(w, "clipsCaptionHash", clipsCaptionHash);
    if (!clipsSplitSinceRun.isEmpty()) {
        w.key("clipsSplitSinceRun");
        w.beginArray();
        for (const QUuid& clipID : clipsSplitSinceRun)
            writeUuid(w, clipID);
        w.endArray();
    }
    w.key("createdAt");
    writeDate(w, createdAt, coding.dates);
    w.key("id");
    writeUuid(w, id);
    if (lastStudiedAt) {
        w.key("lastStudiedAt");
        writeDate(w, *lastStudiedAt, coding.dates);
    }
    // Only a true flag is written; false leaves the key out.
    if (mediaFileMissing) {
        w.key("mediaFileMissing");
        w.value(true);
    }
    writeOptionalText(w, "mediaFileName", mediaFileName);
    writeOptionalText(w, "mediaFilePath", mediaFilePath);
    if (mediaFileType) {
        w.key("mediaFileType");
        writeRaw(w, *mediaFileType);
    }
    w.key("name");
    w.value(name);
    writeOptionalText(w, "photoPath", photoPath);
    writeOptionalText(w, "processError", processError);
    w.key("processStatus");
    writeRaw(w, processStatus);
    w.key("settings");
    settings.writeJson(w);
    w.key("tags");
    w.beginArray();
    for (const auto& t : tags)
        w.value(t);
    w.endArray();
    w.key("updatedAt");
    writeDate(w, updatedAt, coding.dates);
    w.endObject();
}

void AITokenUsage::writeJson(JsonPrettyWriter& w) const
{
    w.beginObject();
    if (completionTokens) {
        w.key("completionTokens");
        w.value(*completionTokens);
    }
    if (promptTokens) {
        w.key("promptTokens");
        w.value(*promptTokens);
    }
    if (totalTokens) {
        w.key("totalTokens");
        w.value(*totalTokens);
    }
    w.endObject();
}

void UsageLearningItemSnapshot::writeJson(JsonPrettyWriter& w) const
{
    w.beginObject();
    w.key("id");
    writeUuid(w, id);
    w.key("pronunciation");
    w.value(pronunciation);
    w.key("word");
    w.value(word);
    w.endObject();
}

void UsageTaskRecord::writeJson(JsonPrettyWriter& w, const RecordCoding& coding) const
{
    w.beginObject();
    if (canceledAt) {
        w.key("canceledAt");
        writeDate(w, *canceledAt, coding.dates);
    }
    w.key("clipID");
    writeUuid(w, clipID);
    w.key("clipTextSnapshot");
    w.value(clipTextSnapshot);
    w.key("createdAt");
    writeDate(w, createdAt, coding.dates);
    w.key("explanationLanguage");
    writeRaw(w, explanationLanguage);
    if (finishedAt) {
        w.key("finishedAt");
        writeDate(w, *finishedAt, coding.dates);
    }
    w.key("id");
    writeUuid(w, id);
    w.key("learningItems");
    w.beginArray();
    for (const auto& i : learningItems)
        i.writeJson(w);
    w.endArray();
    w.key("model");
    w.value(model);
    w.key("projectID");
    writeUuid(w, projectID);
    w.key("projectNameSnapshot");
    w.value(projectNameSnapshot);
    w.key("providerID");
    writeUuid(w, providerID);
    w.key("providerName");
    w.value(providerName);
    w.key("status");
    writeRaw(w, status);
    if (tokenUsage) {
        w.key("tokenUsage");
        tokenUsage->writeJson(w);
    }
    w.key("updatedAt");
    writeDate(w, updatedAt, coding.dates);
    w.endObject();
}

// ---- files

namespace {

// Builds a whole file: a top-level array at depth 0, then a trailing newline. The passed-in buffer
// is moved into the writer so that its memory is reused, and sizeHint is reserved up front to
// limit regrowth while writing.
template <typename Record>
QByteArray encodeList(const QList<Record>& records, const RecordCoding& coding, qsizetype sizeHint,
                      QByteArray buffer = {})
{
    JsonPrettyWriter w(0, std::move(buffer));
    w.reserve(sizeHint);
    w.beginArray();
    for (const auto& r : records)
        r.writeJson(w, coding);
    w.endArray();
    w.append('\n');
    return w.take();
}

} // namespace

namespace {

// A size guess of 1 KiB overall, 1 KiB per project and 1500 bytes per clip. For example, 2
// projects with 100 clips in all reserve 1024 + 2048 + 150000 = 153072 bytes. The guess affects
// only capacity, not the text.
qsizetype projectsSizeHint(const QList<ClipProject>& projects)
{
    qsizetype clips = 0;
    for (const auto& p : projects)
        clips += p.clips.size();
    return 1024 + projects.size() * 1024 + clips * 1500;
}

} // namespace

QByteArray encodeProjectsFile(const QList<ClipProject>& projects, const RecordCoding& coding)
{
    return encodeList(projects, coding, projectsSizeHint(projects));
}

void encodeProjectsFile(const QList<ClipProject>& projects, QByteArray& out, const RecordCoding& coding)
{
    // out is moved into the writer and the finished text is moved back, so its allocation carries
    // over from one save to the next.
    out = encodeList(projects, coding, projectsSizeHint(projects), std::move(out));
}

QByteArray encodeUsageFile(const QList<UsageTaskRecord>& records, const RecordCoding& coding)
{
    // Each usage record is assumed to take about 1200 bytes.
    return encodeList(records, coding, 1024 + records.size() * 1200);
}

QByteArray encodeProjectElement(const ClipProject& project, const RecordCoding& coding)
{
    // Depth 1 plus the four spaces written by hand give the text exactly as it stands inside the
    // array of projects.json, so the joined elements match encodeProjectsFile.
    JsonPrettyWriter w(1);
    w.reserve(1024 + project.clips.size() * 1500);
    w.append("    ", 4);
    project.writeJson(w, coding);
    return w.take();
}

QByteArray joinFileElements(const QList<QByteArray>& elements)
{
    QByteArray out;
    joinFileElements(elements, out);
    return out;
}

// Rebuilds the array around the kept element texts: "[\n", then the elements separated by ",\n", a
// newline after the last one, then "]\n". An empty list gives "[\n]\n".
void joinFileElements(const QList<QByteArray>& elements, QByteArray& out)
{
    // An upper bound on the final size: 4 bytes for the brackets and their newlines, plus each
    // element with 2 bytes. For example, two 100-byte elements reserve 208 bytes for 207 bytes of
    // output.
    qsizetype size = 4;
    for (const auto& e : elements)
        size += e.size() + 2;
    out.resize(0);
    // Capacity is only ever grown here, so a buffer kept from a larger save keeps its room.
    if (out.capacity() < size)
        out.reserve(size);
    out.append("[\n", 2);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            out.append(",\n", 2);
        out.append(elements[i]);
    }
    if (!elements.isEmpty())
        out.append('\n');
    out.append("]\n", 2);
}

} // namespace lumaro
