/*
 * Creates and unpacks zip archives through libarchive, reporting every failure as a FileError.
 * createZip walks a folder breadth-first and writes each folder and regular file into a QSaveFile,
 * so the archive appears only on commit. extractZip reads the archive twice: precheckZip inspects
 * headers alone and refuses bad names, types, counts and declared sizes. A second pass then
 * repeats those checks while writing under the canonical destination, and measures the bytes
 * really unpacked against the limits. Unique-pointer wrappers free each libarchive handle and
 * entry on every exit path, including the throws.
 */
#include "store/ZipArchive.h"

#include "store/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace lumaro::ziparchive {

namespace {

// Deleters let unique_ptr call the matching libarchive free function, so a throw partway through
// still releases the handle or entry.
struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ReadArchive = std::unique_ptr<archive, ReadDeleter>;
using WriteArchive = std::unique_ptr<archive, WriteDeleter>;
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

// Adds libarchive's own error text when a handle is given and it has one; otherwise the FileError
// carries no reason.
[[noreturn]] void failArchive(const QString& path, archive* a, const char* what)
{
    const char* reason = a ? archive_error_string(a) : nullptr;
    throw FileError::couldNot(QString::fromLatin1(what), path, reason ? QString::fromLocal8Bit(reason) : QString());
}

// Write callback for archive_write_open2: clientData is the QSaveFile passed there, and a failed
// write returns -1, which libarchive treats as an error.
la_ssize_t writeToSaveFile(archive*, void* clientData, const void* buffer, size_t length)
{
    auto* file = static_cast<QSaveFile*>(clientData);
    const qint64 n = file->write(static_cast<const char*>(buffer), qint64(length));
    return n < 0 ? -1 : la_ssize_t(n);
}

// Writes one header, and for a regular file its bytes in 64 KiB chunks. A folder name must already
// end in '/' (callers append it) and gets no data. The declared size is taken before reading and
// compared with the bytes actually read afterwards.
void addEntry(archive* out, const QString& archivePath, const QString& name, const QFileInfo& info)
{
    Entry entry(archive_entry_new());
    const QByteArray utf8Name = name.toUtf8();
    archive_entry_set_pathname_utf8(entry.get(), utf8Name.constData());
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (info.isDir()) {
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        if (archive_write_header(out, entry.get()) != ARCHIVE_OK)
            failArchive(archivePath, out, "saved");
        return;
    }
    QFile in(info.filePath());
    if (!in.open(QIODevice::ReadOnly))
        throw FileError::couldNot(QStringLiteral("read"), info.filePath(), in.errorString());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), in.size());
    if (archive_write_header(out, entry.get()) != ARCHIVE_OK)
        failArchive(archivePath, out, "saved");
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw FileError::couldNot(QStringLiteral("read"), info.filePath(), in.errorString());
        if (n == 0)
            break;
        if (archive_write_data(out, buffer.constData(), size_t(n)) != n)
            failArchive(archivePath, out, "saved");
        total += n;
    }
    // A file that changed size while it was read would leave a damaged entry.
    if (total != in.size())
        throw FileError::couldNot(QStringLiteral("read"), info.filePath());
}

// True when the entry name is safe to place under the extraction folder.
bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(QChar(0)))
        return false;
    // Only a whole '..' component is refused: 'a/../b' fails, while 'a/./b' and 'a..b' pass.
    for (const QStringView part : QStringView(name).split(u'/'))
        if (part == u"..")
            return false;
    return true;
}

} // namespace

void createZip(const QString& folder, const QString& topName, const QString& archivePath,
    const std::function<bool(const QString&)>& skip)
{
    // With the direct-write fallback off, a failure never leaves a half-written archive at
    // archivePath; the new file replaces it only at commit.
    QSaveFile file(archivePath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError::couldNot(QStringLiteral("saved"), archivePath, file.errorString());

    WriteArchive out(archive_write_new());
    archive_write_set_format_zip(out.get());
    // Without this, libarchive pads the last block to its block size; 1 keeps the file exactly as
    // long as the zip data.
    archive_write_set_bytes_in_last_block(out.get(), 1);
    if (archive_write_open2(out.get(), &file, nullptr, &writeToSaveFile, nullptr, nullptr) != ARCHIVE_OK)
        failArchive(archivePath, out.get(), "saved");

    const QFileInfo rootInfo(folder);
    // The top-level entry takes the folder's own modification time.
    addEntry(out.get(), archivePath, topName + u'/', rootInfo);

    const QString base = QFileInfo(folder).absoluteFilePath();
    // Walked by hand so that a skipped folder or a link is never descended into.
    QStringList pending { base };
    while (!pending.isEmpty()) {
        // takeFirst with append makes the walk breadth-first: all of one folder's entries, sorted
        // by name, come before any subfolder's.
        const QString dirPath = pending.takeFirst();
        QDir dir(dirPath);
        const QFileInfoList entries
            = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            // Links are dropped before skip is asked, so a link to a file or a folder is neither
            // stored nor followed.
            if (info.isSymLink())
                continue;
            // Example: base '/s/data' and '/s/data/a/b.txt' give 'a/b.txt'; the +1 removes the
            // separator.
            const QString relative = info.absoluteFilePath().mid(base.size() + 1);
            // A skipped folder is never queued, so its contents are left out too.
            if (skip && skip(relative))
                continue;
            if (info.isDir()) {
                addEntry(out.get(), archivePath, topName + u'/' + relative + u'/', info);
                pending.append(info.absoluteFilePath());
            } else if (info.isFile()) {
                addEntry(out.get(), archivePath, topName + u'/' + relative, info);
            }
        }
    }
    // Closing writes the zip's closing records into the save file; it must come before commit,
    // which then moves the finished file into place.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        failArchive(archivePath, out.get(), "saved");
    if (!file.commit())
        throw FileError::couldNot(QStringLiteral("saved"), archivePath, file.errorString());
}

namespace {

ReadArchive openForReading(const QString& archivePath)
{
    // Only the zip format is enabled, and data is read in 64 KiB blocks.
    ReadArchive in(archive_read_new());
    archive_read_support_format_zip(in.get());
    const QByteArray source = QFile::encodeName(archivePath);
    if (archive_read_open_filename(in.get(), source.constData(), 1 << 16) != ARCHIVE_OK)
        failArchive(archivePath, in.get(), "opened");
    return in;
}

[[noreturn]] void refuseArchive(const QString& archivePath, const QString& reason)
{
    throw FileError::couldNot(QStringLiteral("read"), archivePath, reason);
}

QString entryName(archive_entry* entry)
{
    const char* utf8 = archive_entry_pathname_utf8(entry);
    // Falls back to the locale-encoded name when the entry has no UTF-8 form.
    return utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry));
}

void checkEntry(const QString& archivePath, archive_entry* entry)
{
    const mode_t type = archive_entry_filetype(entry);
    // One unsafe name, hard link, link target, or any type other than regular file and folder
    // refuses the whole archive.
    if (!isSafeName(entryName(entry)) || archive_entry_hardlink(entry) || archive_entry_symlink(entry)
        || (type != AE_IFREG && type != AE_IFDIR))
        refuseArchive(archivePath, QStringLiteral("The archive holds an item that can’t be restored."));
}

// The next entry header, counted and checked; null at the end of the archive.
archive_entry* nextCheckedEntry(archive* in, const QString& archivePath, const ExtractLimits& limits, qint64& entries)
{
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in, &entry);
    if (r == ARCHIVE_EOF)
        return nullptr;
    if (r != ARCHIVE_OK)
        failArchive(archivePath, in, "read");
    // Counted before comparing: with maxEntries 200000, the 200001st header is refused.
    if (++entries > limits.maxEntries)
        refuseArchive(archivePath, QStringLiteral("The archive holds too many items."));
    checkEntry(archivePath, entry);
    return entry;
}

bool breaksRatio(qint64 unpacked, qint64 read, const ExtractLimits& limits)
{
    // Integer ratio, with read clamped to at least 1 against division by zero. Example with the
    // defaults: 200 MiB unpacked from 1 MiB read gives 200, above 100, so it breaks; 50 MiB never
    // breaks, being under the 64 MiB floor.
    return unpacked > limits.ratioFloorBytes && unpacked / std::max<qint64>(read, 1) > limits.maxCompressionRatio;
}

// The first pass: headers only, nothing written. A bomb of many entries or of huge declared
// sizes is refused here, before a byte is unpacked.
void precheckZip(const QString& archivePath, const ExtractLimits& limits)
{
    ReadArchive in = openForReading(archivePath);
    // The ratio here uses the whole archive's size, since no data has been read yet.
    const qint64 archiveBytes = QFileInfo(archivePath).size();
    qint64 entries = 0;
    qint64 declared = 0;
    while (archive_entry* entry = nextCheckedEntry(in.get(), archivePath, limits, entries)) {
        // A negative declared size counts as 0 and an unset one is skipped; the second pass
        // measures the real bytes in both cases.
        if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry))
            declared += std::max<la_int64_t>(archive_entry_size(entry), 0);
        if (declared > limits.maxTotalBytes || breaksRatio(declared, archiveBytes, limits))
            refuseArchive(archivePath, QStringLiteral("The archive is too large."));
    }
}

} // namespace

void extractZip(const QString& archivePath, const QString& destination, const ExtractLimits& limits)
{
    // A link anywhere in the prefix would make the link check refuse every entry.
    const QString base = QFileInfo(destination).canonicalFilePath();
    // canonicalFilePath is empty when destination does not exist.
    if (base.isEmpty())
        throw FileError::couldNot(QStringLiteral("opened"), destination);

    // The first pass uses its own handle, freed when precheckZip returns, so the archive is opened
    // again from its start here.
    precheckZip(archivePath, limits);
    ReadArchive in = openForReading(archivePath);

    WriteArchive out(archive_write_disk_new());
    // Entry names are placed under the extraction folder, so the absolute-path refusal of
    // ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS is done on the original name by isSafeName instead.
    archive_write_disk_set_options(
        out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);

    qint64 entries = 0;
    qint64 totalBytes = 0;
    // The archive may differ from what the first pass saw: every check runs again.
    while (archive_entry* entry = nextCheckedEntry(in.get(), archivePath, limits, entries)) {
        const mode_t type = archive_entry_filetype(entry);
        // Each name, already checked by isSafeName, is placed below the canonical base, so
        // 'proj/a.txt' becomes base + '/proj/a.txt'.
        const QByteArray target = QFile::encodeName(base + u'/' + entryName(entry));
        archive_entry_set_pathname(entry, target.constData());
        // Permissions come from the entry type rather than from the archive, and a folder declares
        // no data.
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : 0644);
        archive_entry_set_size(entry, type == AE_IFDIR ? 0 : archive_entry_size(entry));
        // With ARCHIVE_EXTRACT_NO_OVERWRITE, an existing item at the target makes this fail, which
        // is why the destination must be empty.
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            failArchive(archivePath, out.get(), "restored");
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                // Each block carries its offset in the file, and write_data_block uses that offset
                // to place it.
                const int rd = archive_read_data_block(in.get(), &block, &size, &offset);
                if (rd == ARCHIVE_EOF)
                    break;
                if (rd != ARCHIVE_OK)
                    failArchive(archivePath, in.get(), "read");
                // Filter index -1 gives the bytes read from the archive file so far, which is the
                // denominator of the ratio.
                totalBytes += qint64(size);
                // Declared sizes can lie: the bytes unpacked so far against the bytes read so far.
                if (totalBytes > limits.maxTotalBytes
                    || breaksRatio(totalBytes, qint64(archive_filter_bytes(in.get(), -1)), limits))
                    refuseArchive(archivePath, QStringLiteral("The archive is too large."));
                if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
                    failArchive(archivePath, out.get(), "restored");
            }
        }
        // Finishing each entry lets the disk writer complete that item before the next header.
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            failArchive(archivePath, out.get(), "restored");
    }
    // Closing the disk writer completes any work it deferred to the end of the archive.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        failArchive(archivePath, out.get(), "restored");
}

} // namespace lumaro::ziparchive
