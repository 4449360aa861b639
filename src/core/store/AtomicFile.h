#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace lumaro {

// Whole-file replacement: the bytes go to a temporary file beside the target, are flushed to
// disk and renamed over it, so any reader (or a crash at any instant) sees the old or the new
// file, never a mix; the folder is synced last, so that the new name survives a power cut too.
// A symbolic link at the target is replaced by the file, never written through. Throws
// FileError; the previous file stays on failure (unless only the folder's sync failed).
void writeFileAtomically(const QString& path, const QByteArray& bytes);
// The same from consecutive pieces, so a large file never has to be joined in memory first. Once
// `abandon` is set the write stops between pieces: its temporary goes, the file stays as it was, and
// FileError is thrown.
void writeFileAtomically(
    const QString& path, const QList<QByteArray>& pieces, const std::atomic<bool>* abandon = nullptr);
// Writes all of `bytes` to the descriptor, through short writes and interruptions: 0, or the
// errno of the failure.
int writeFully(int fd, QByteArrayView bytes);
// Syncs a folder's entries (a rename or a new file in it) to disk; throws FileError.
void syncFolder(const QString& folder);
// True for the name of a temporary file that writeFileAtomically leaves beside `fileName` when
// the process dies before the rename ("projects.json.Ab3xYz").
bool isAtomicWriteLeftover(const QString& name, const QString& fileName);

// The whole file; none when nothing is there. A file that can't be read throws FileError.
std::optional<QByteArray> readFileIfPresent(const QString& path);

// The bytes of a record file; `bytes` stays valid while this value (or a copy) lives.
struct RecordFileBytes {
    QByteArray bytes;
    std::shared_ptr<const void> mapping;
};
// A record file of the storage folder: none when nothing is there. Anything but a regular file
// whose real place lies inside `rootPath` (a pipe, a device, a link leading out), and a file over
// `maxBytes`, throws FileError without being read. The file is mapped, not copied. An empty
// `rootPath` accepts a link to anywhere (a file the learner picked).
std::optional<RecordFileBytes> readRecordFile(const QString& path, const QString& rootPath, qint64 maxBytes);
// The same file open for reading piece by piece (none when nothing is there), with the same
// refusals but no size limit.
std::unique_ptr<QFile> openRecordFile(const QString& path, const QString& rootPath);

// Throws DecodingError when decoding `bytes` as JSON records would take far more memory than the
// text itself (a file of millions of tiny values); one pass over the text, nothing allocated.
// The limit is seven times the text’s size (and 64 KiB).
void checkJsonDecodingCost(const QByteArray& bytes);
// The index of the quote that closes the JSON string opened at `open`: the next one not preceded by
// an odd run of backslashes; -1 when there is none.
qsizetype jsonStringEnd(const char* text, qsizetype size, qsizetype open);
// The estimated decoding cost per byte of text (for measurements).
double jsonDecodingCostRatio(const QByteArray& bytes);
// A top-level JSON array; anything else throws DecodingError.
QJsonArray decodeJsonArray(const QByteArray& bytes);

// Creates a folder and its parents; throws FileError.
void createFolder(const QString& path);
// The same, and each folder it makes is synced in its parent, so that a power cut can't take
// away a folder (and what is then put in it) that a record will name.
void createFolderDurably(const QString& path);

} // namespace lumaro
