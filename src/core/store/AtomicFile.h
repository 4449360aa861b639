#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

namespace lumaro {

// Whole-file replacement: the bytes go to a temporary file beside the target, are flushed to
// disk and renamed over it, so any reader (or a crash at any instant) sees the old or the new
// file, never a mix. Throws FileError; the previous file stays on failure.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
// The same from consecutive pieces, so a large file never has to be joined in memory first.
void writeFileAtomically(const QString& path, const QList<QByteArray>& pieces);

// The whole file; none when nothing is there. A file that can't be read throws FileError.
std::optional<QByteArray> readFileIfPresent(const QString& path);
// A top-level JSON array; anything else throws DecodingError.
QJsonArray decodeJsonArray(const QByteArray& bytes);

// Creates a folder and its parents; throws FileError.
void createFolder(const QString& path);

} // namespace lumaro
