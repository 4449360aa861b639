#pragma once

#include <QString>
#include <functional>

// Zip archives of the storage folder, made and unpacked in-process with libarchive.
namespace lumaro::ziparchive {

// Limits on what an unpacked archive may hold; a crafted archive must not fill the disk.
struct ExtractLimits {
    qint64 maxEntries = 200000;
    qint64 maxTotalBytes = qint64(64) * 1024 * 1024 * 1024;
    // Unpacked bytes per archive byte read so far. Media hardly shrink and the record files
    // about tenfold; a bomb shrinks a thousandfold. Below `ratioFloorBytes` any ratio passes.
    qint64 maxCompressionRatio = 100;
    qint64 ratioFloorBytes = qint64(64) * 1024 * 1024;
};

// Writes `folder` (its tree, with `topName` as the one top-level folder of the archive) to
// `archivePath`, atomically. Only regular files and folders are stored, symbolic links are never
// followed, and `skip` (given a path relative to `folder`) leaves items and their contents out.
// Throws FileError.
void createZip(const QString& folder, const QString& topName, const QString& archivePath,
    const std::function<bool(const QString& relativePath)>& skip);

// Unpacks `archivePath` into the existing, empty folder `destination`. Refuses (throws FileError)
// the whole archive when an entry is not a regular file or folder, has an absolute name or a ".."
// component, or the archive breaks a limit. Names, types, the entry count and the declared sizes
// are checked in a first pass that writes nothing; the bytes actually unpacked are checked again
// while writing. Symbolic links on the way are never followed.
void extractZip(const QString& archivePath, const QString& destination, const ExtractLimits& limits = {});

} // namespace lumaro::ziparchive
