#pragma once

#include "model/RecordCoding.h"

#include <QByteArray>
#include <QList>

// The storage files' text, written straight from the records. Each function gives the same bytes
// as json::encodePretty(...toJson...) — pretty-printed, sorted keys — at a fraction of the cost.
namespace lumaro {

struct ClipProject;
struct UsageTaskRecord;

// projects.json: a JSON array of projects.
QByteArray encodeProjectsFile(const QList<ClipProject>& projects, const RecordCoding& coding = {});
// The same into `out`, replacing its content but reusing its memory: a caller that saves often
// keeps one buffer, since first-touch page faults of a fresh multi-megabyte buffer cost more
// than the encoding itself.
void encodeProjectsFile(const QList<ClipProject>& projects, QByteArray& out, const RecordCoding& coding = {});
// usage.json: a JSON array of usage records.
QByteArray encodeUsageFile(const QList<UsageTaskRecord>& records, const RecordCoding& coding = {});

// One project exactly as it stands inside projects.json (leading indent included), so that a
// caller can keep each project's text until that project changes and join them with
// joinFileElements(); the result equals encodeProjectsFile() of the same list.
QByteArray encodeProjectElement(const ClipProject& project, const RecordCoding& coding = {});
QByteArray joinFileElements(const QList<QByteArray>& elements);
void joinFileElements(const QList<QByteArray>& elements, QByteArray& out);

} // namespace lumaro
