#pragma once

#include "model/ProjectEnums.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringView>
#include <atomic>
#include <optional>

namespace lumaro {

// One timed caption line as read from a file.
struct ParsedCaption {
    double startTime = 0;
    double endTime = 0;
    QString text;

    bool operator==(const ParsedCaption&) const = default;
};

// Reads LRC, SRT and WebVTT text into cues. Stateless and pure apart from reading the file, so it runs on any thread.
// Every failure is a LumaroError; a failed parse returns nothing at all.
namespace CaptionParser {

// Throws emptyCaptionFile or invalidCaptionTimestamps; failedToProcessClips soon after `cancel` is set.
QList<ParsedCaption> parse(QStringView content, CaptionFileType type, const std::atomic<bool>* cancel = nullptr);

// Reads the whole file as strict UTF-8. A file that can't be read or decoded, is not a regular file or is larger
// than maximumFileSize throws failedToReadCaptionFile.
QList<ParsedCaption> parseFile(const QString& filePath, CaptionFileType type);

// The file's bytes by the same rules, undecoded; failedToReadCaptionFile otherwise.
QByteArray readFile(const QString& filePath);

// Up to `limit` bytes of an open file and one more, which tells a file larger than `limit`. Room is
// made as the bytes come, not for the whole limit first as QIODevice::read(limit + 1) does. A failed
// read leaves what came before it, and the file's error() says so.
QByteArray readAtMost(QIODevice& file, qint64 limit);

// Strict UTF-8 with a leading byte-order mark dropped; no value for any malformed byte sequence.
std::optional<QString> decodeText(const QByteArray& bytes);

// The largest caption file read; real ones are a few megabytes.
inline constexpr qint64 maximumFileSize = 256LL * 1024 * 1024;
// The largest caption file taken in by an import.
inline constexpr qint64 maximumImportedFileSize = 32LL * 1024 * 1024;

} // namespace CaptionParser

} // namespace lumaro
