// Record decoders on arbitrary bytes: every input gives records or a DecodingError, and every
// record that decodes is written back identically by the streaming writer and by QJsonDocument,
// and reads back to the same text (nothing accepted that could not be saved and loaded again).
#include "model/AIProviderConfig.h"
#include "model/ClipProject.h"
#include "model/JsonPrettyWriter.h"
#include "model/RecordFiles.h"
#include "model/UsageTaskRecord.h"
#include "support/Clock.h"
#include "support/Error.h"
#include "support/Json.h"

#include <QJsonArray>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

using namespace lumaro;

namespace {

// Built once on first call, this one ManualClock is handed to every input's RecordCoding, so each
// run decodes and encodes against the same clock.
const ManualClock& fixedClock()
{
    static const ManualClock c;
    return c;
}

// Printing the reason and aborting makes the fuzzer record the input as a crash.
[[noreturn]] void failCheck(const char* what)
{
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

// Writes through the streaming writer and adds a final newline, so the bytes can be compared with
// json::encodePretty's output.
template <typename Record>
QByteArray streamed(const Record& r, const RecordCoding& coding)
{
    JsonPrettyWriter w;
    r.writeJson(w, coding);
    w.append('\n');
    return w.take();
}

// Decode, then check the writers agree and that the written form decodes to the same text.
template <typename Record>
void checkRecord(const QJsonObject& obj, const RecordCoding& coding)
{
    // Record must be default-constructible, because the decoded value is assigned inside the try
    // block.
    Record r;
    try {
        r = Record::fromJson(obj, coding);
    } catch (const DecodingError&) {
        // A DecodingError is an accepted outcome for arbitrary input; only records that decode are
        // checked further.
        return;
    }
    const QJsonObject once = r.toJson(coding);
    if (streamed(r, coding) != json::encodePretty(once))
        failCheck("streamed record differs from QJsonDocument");
    Record again;
    try {
        again = Record::fromJson(json::parse(json::encodePretty(once)).toObject(), coding);
    } catch (const DecodingError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        failCheck("written record does not read back");
    }
    // The second round trip is compared as JSON objects, so the decoded record must keep every
    // field it writes.
    if (again.toJson(coding) != once)
        failCheck("record changes on a second round trip");
}

void checkProvider(const QJsonObject& obj, const RecordCoding& coding)
{
    // Providers are checked only by round trip; no streaming writer is compared for them.
    AIProviderConfig c;
    try {
        c = AIProviderConfig::fromJson(obj, coding);
    } catch (const DecodingError&) {
        return;
    }
    const QJsonObject once = c.toJson(coding);
    try {
        if (AIProviderConfig::fromJson(once, coding).toJson(coding) != once)
            failCheck("provider changes on a second round trip");
    } catch (const DecodingError&) {
        failCheck("written provider does not read back");
    }
}

// The same array is tried as a project list and as a usage list, each in its own try, so a failure
// of one still lets the other run. Joining per-project element encodings must give the same bytes
// as encoding the whole file.
void checkLists(const QJsonArray& array, const RecordCoding& coding)
{
    try {
        const auto projects = projectsFromJson(array, coding);
        const QByteArray bytes = encodeProjectsFile(projects, coding);
        if (bytes != json::encodePretty(projectsToJson(projects, coding)))
            failCheck("streamed project list differs");
        QList<QByteArray> elements;
        for (const auto& p : projects)
            elements.append(encodeProjectElement(p, coding));
        if (joinFileElements(elements) != bytes)
            failCheck("joined project elements differ");
        if (encodeProjectsFile(projectsFromJson(json::parse(bytes).toArray(), coding), coding) != bytes)
            failCheck("project list changes on a second round trip");
    } catch (const DecodingError&) {
    }
    try {
        const auto records = usageRecordsFromJson(array, coding);
        const QByteArray bytes = encodeUsageFile(records, coding);
        if (bytes != json::encodePretty(usageRecordsToJson(records, coding)))
            failCheck("streamed usage list differs");
        if (encodeUsageFile(usageRecordsFromJson(json::parse(bytes).toArray(), coding), coding) != bytes)
            failCheck("usage list changes on a second round trip");
    } catch (const DecodingError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Empty input has no selector byte, and inputs over 1 MiB (1 << 20 bytes) are skipped.
    if (size == 0 || size > 1 << 20)
        return 0;
    // The low bit of the first byte picks the date coding, e.g. 0x03 gives ReferenceSeconds and
    // 0x02 gives Iso8601.
    const RecordCoding coding{data[0] & 1 ? DateCoding::ReferenceSeconds : DateCoding::Iso8601, &fixedClock()};
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QJsonValue root;
    try {
        root = json::parse(bytes);
    } catch (const DecodingError&) {
        return 0;
    }
    // Arrays go to the list checks only; any other root is tried as a single object.
    if (root.isArray()) {
        checkLists(root.toArray(), coding);
        return 0;
    }
    const QJsonObject obj = root.toObject();
    // The same object is tried as each record type, and most types will reject it with a
    // DecodingError.
    checkRecord<ClipProject>(obj, coding);
    checkRecord<ClipEntry>(obj, coding);
    checkRecord<ClipLearningAnalysis>(obj, coding);
    checkRecord<UsageTaskRecord>(obj, coding);
    checkProvider(obj, coding);
    // Token usage and settings take no coding and are compared by value; they share one try, so
    // when token usage fails to decode, settings are not tried.
    try {
        const auto usage = AITokenUsage::fromJson(obj);
        if (AITokenUsage::fromJson(usage.toJson()) != usage)
            failCheck("token usage changes on a round trip");
        const auto settings = ProjectSettings::fromJson(obj);
        if (ProjectSettings::fromJson(settings.toJson()) != settings)
            failCheck("settings change on a round trip");
    } catch (const DecodingError&) {
    }
    return 0;
}
