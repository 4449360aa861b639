/*
 * Writes files so that a crash leaves either the old or the new contents. Reads the library's
 * record files without following a link out of the library and without blocking on a pipe. Screens
 * JSON text for a decoding cost out of proportion to its size before it is parsed.
 * writeFileAtomically fills a randomly named sibling, syncs it and renames it over the target, and
 * syncFolder then makes the rename durable. isAtomicWriteLeftover recognises such siblings left
 * behind by a crash from the same shape of name. openRecordFileDescriptor does the checks shared
 * by the streaming reader and the mapped reader.
 */
#include "store/AtomicFile.h"

#include "store/FileError.h"
#include "store/StoragePaths.h"
#include "support/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumaro {

namespace {

// isAtomicWriteLeftover relies on this same length to recognise temporaries, so the two must
// change together.
constexpr int kTemporarySuffixLength = 6;

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Owns a descriptor and closes it when the scope ends, exceptions included. Setting fd to -1 hands
// ownership elsewhere or marks it as already closed.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f)
        : fd(f)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Six characters drawn from the 62 letters and digits, about 5.7e10 possible names, so a collision
// with an existing sibling is rare; the caller still retries on EEXIST.
QString temporarySuffix()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < kTemporarySuffixLength; ++i)
        suffix.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]));
    return suffix;
}

} // namespace

// A write that returns 0 with bytes still left would loop forever, so it is reported as ENOSPC.
// EINTR retries the same slice; any other negative result returns that errno.
int writeFully(int fd, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        data += n;
        left -= n;
    }
    return 0;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    writeFileAtomically(path, QList<QByteArray> { bytes });
}

void writeFileAtomically(const QString& path, const QList<QByteArray>& pieces, const std::atomic<bool>* abandon)
{
    const QByteArray target = QFile::encodeName(path);
    // The old file's permissions carry over; a link's target is not asked.
    mode_t mode = 0666;
    // lstat, so a link at the target is seen as a link, not as its target, and its permissions are
    // not copied.
    struct stat old { };
    const bool replacesRegularFile = ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacesRegularFile)
        mode = old.st_mode & 07777;

    QByteArray temp;
    int fd = -1;
    // O_EXCL with O_NOFOLLOW fails on any existing name, a link included, so nothing already there
    // is opened or followed. Only EEXIST draws another name, up to 16 attempts; any other error
    // ends the loop, and errno still holds it below.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = QFile::encodeName(path + u'.' + temporarySuffix());
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw FileError::couldNot(QStringLiteral("saved"), path, systemReason(errno));
    Descriptor file(fd);
    // Removes the temporary before throwing. Descriptor then closes the file during unwinding, and
    // the target stays untouched.
    const auto fail = [&](int err) {
        ::unlink(temp.constData());
        throw FileError::couldNot(QStringLiteral("saved"), path, systemReason(err));
    };
    // The new file was created with 0666 masked by the umask; copying the old mode keeps a
    // replaced file's permissions, setuid and sticky bits included through 07777.
    if (replacesRegularFile && ::fchmod(fd, mode) != 0)
        fail(errno);
    // Small pieces are gathered, so that a file of many short ones costs few writes.
    QByteArray gathered;
    // For example, pieces of 100 KiB gather to 200 KiB; a third would make 300 KiB, over the 256
    // KiB limit, so the 200 KiB are written first. A piece of 256 KiB or more skips the buffer
    // after flushing what was gathered, so order is kept.
    constexpr qsizetype kGather = 256 * 1024;
    const auto flushGathered = [&] {
        if (const int err = writeFully(fd, gathered))
            fail(err);
        gathered.resize(0);
    };
    const auto stopIfAbandoned = [&] {
        if (abandon && abandon->load(std::memory_order_relaxed)) {
            ::unlink(temp.constData());
            throw FileError::couldNot(QStringLiteral("saved"), path, QStringLiteral("The write was abandoned."));
        }
    };
    for (const QByteArray& piece : pieces) {
        stopIfAbandoned();
        if (piece.size() >= kGather) {
            flushGathered();
            if (const int err = writeFully(fd, piece))
                fail(err);
            continue;
        }
        if (gathered.size() + piece.size() > kGather)
            flushGathered();
        if (gathered.capacity() < kGather)
            gathered.reserve(kGather);
        gathered.append(piece);
    }
    // Writes whatever is still gathered; when nothing is, writeFully returns 0 at once.
    flushGathered();
    stopIfAbandoned();
    // The data must reach the disk before the rename, or a crash could leave the new name pointing
    // at an incomplete file.
    if (::fdatasync(fd) != 0)
        fail(errno);
    // On Linux the descriptor is released even when close fails, so fd is cleared first to keep
    // Descriptor from closing a number that may already be reused.
    if (::close(fd) != 0) {
        file.fd = -1;
        fail(errno);
    }
    file.fd = -1;
    // The last point where abandoning is possible: once the rename is done, the new file is in
    // place.
    stopIfAbandoned();
    // rename() replaces a link at the target by the file itself.
    if (::rename(temp.constData(), target.constData()) != 0)
        fail(errno);
    // The new name lives in the folder: without this a power cut can bring back the old file.
    syncFolder(QFileInfo(path).absolutePath());
}

void syncFolder(const QString& folder)
{
    Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        throw FileError::couldNot(QStringLiteral("saved"), folder, systemReason(errno));
    // A file system that can't sync a folder (EINVAL) offers nothing more to wait for.
    if (::fsync(dir.fd) != 0 && errno != EINVAL && errno != EROFS)
        throw FileError::couldNot(QStringLiteral("saved"), folder, systemReason(errno));
}

// For example, with fileName "projects.json" (13 characters), a name must be 20 characters: the
// name, a dot, then exactly six ASCII letters or digits.
bool isAtomicWriteLeftover(const QString& name, const QString& fileName)
{
    if (name.size() != fileName.size() + 1 + kTemporarySuffixLength || !name.startsWith(fileName)
        || name.at(fileName.size()) != u'.')
        return false;
    for (const QChar c : QStringView(name).sliced(fileName.size() + 1))
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

// A missing file gives none; a file that exists but cannot be opened or read throws.
std::optional<QByteArray> readFileIfPresent(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileError::couldNot(QStringLiteral("opened"), path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError::couldNot(QStringLiteral("read"), path, file.errorString());
    return bytes;
}

namespace {

// The open record file (-1: nothing there) and its status; see readRecordFile().
int openRecordFileDescriptor(const QString& path, const QString& rootPath, struct stat& st)
{
    const QByteArray name = QFile::encodeName(path);
    // A missing file is the only lstat failure that gives none rather than an error.
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return -1;
        throw FileError::couldNot(QStringLiteral("opened"), path, systemReason(errno));
    }
    const QString notRegular = QStringLiteral("It isn’t a regular file inside the library.");
    // Only links are tested against rootPath; a regular file given by path is assumed to lie where
    // its path says.
    if (S_ISLNK(st.st_mode) && !rootPath.isEmpty() && !storagepaths::staysInside(path, rootPath))
        throw FileError::couldNot(QStringLiteral("opened"), path, notRegular);
    // Non-blocking, so that a pipe put in its place can't hold up the start.
    Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        throw FileError::couldNot(QStringLiteral("opened"), path, systemReason(errno));
    // The status is taken again from the opened descriptor, so the regular-file test applies to
    // what was actually opened, even if the path changed after the lstat.
    if (::fstat(file.fd, &st) != 0)
        throw FileError::couldNot(QStringLiteral("opened"), path, systemReason(errno));
    if (!S_ISREG(st.st_mode))
        throw FileError::couldNot(QStringLiteral("opened"), path, notRegular);
    // Hands the open descriptor to the caller; the Descriptor would otherwise close it.
    const int fd = file.fd;
    file.fd = -1;
    return fd;
}

} // namespace

std::unique_ptr<QFile> openRecordFile(const QString& path, const QString& rootPath)
{
    struct stat st { };
    const int fd = openRecordFileDescriptor(path, rootPath, st);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    // With AutoCloseHandle the QFile closes fd itself from here on; only if open fails does the
    // descriptor still need closing here.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError::couldNot(QStringLiteral("opened"), path, file->errorString());
    }
    return file;
}

std::optional<RecordFileBytes> readRecordFile(const QString& path, const QString& rootPath, qint64 maxBytes)
{
    struct stat st { };
    Descriptor file(openRecordFileDescriptor(path, rootPath, st));
    if (file.fd < 0)
        return std::nullopt;
    // The size comes from the fstat of the open file, so the limit is checked before anything is
    // mapped.
    if (st.st_size > maxBytes)
        throw FileError::couldNot(QStringLiteral("opened"), path, QStringLiteral("It is too large."));
    RecordFileBytes result;
    // Returns early because mmap rejects a length of zero; an empty file gives empty bytes with no
    // mapping.
    if (st.st_size == 0)
        return result;
    // The mapping stays valid after Descriptor closes the file at return. The shared_ptr's deleter
    // unmaps it once the last copy of the result goes.
    void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapped == MAP_FAILED)
        throw FileError::couldNot(QStringLiteral("read"), path, systemReason(errno));
    const size_t length = size_t(st.st_size);
    result.mapping
        = std::shared_ptr<const void>(mapped, [length](const void* p) { ::munmap(const_cast<void*>(p), length); });
    // fromRawData copies nothing: bytes points into the mapping and must not outlive `mapping`.
    result.bytes = QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(st.st_size));
    return result;
}

// Example: for the text "ab\"c" with open 0, the quote at index 4 has one backslash before it, an
// odd run, so the search resumes at 5 and returns 6. Backslashes are counted only back to `open`,
// never past the opening quote.
qsizetype jsonStringEnd(const char* text, qsizetype size, qsizetype open)
{
    qsizetype j = open + 1;
    for (;;) {
        const void* q = j < size ? std::memchr(text + j, '"', size_t(size - j)) : nullptr;
        if (!q)
            return -1;
        j = static_cast<const char*>(q) - text;
        qsizetype slashes = 0;
        while (j - 1 - slashes > open && text[j - 1 - slashes] == '\\')
            ++slashes;
        if (slashes % 2 == 0)
            return j;
        ++j;
    }
}

namespace {

// The estimate below, stopping early once it passes `stopAbove`.
quint64 decodingCost(const QByteArray& bytes, quint64 stopAbove)
{
    // What decoding costs, roughly, in bytes, measured on Qt 6.4's parser and our records: each
    // value or key an element of the parsed tree; each object or array a container and a record
    // or list of its own; each key its text; each string value its text in the tree and in UTF-16
    // on the heap; each item of an array a slot of a list. Our own files, pretty or compact, stay
    // well below the limit; a file of millions of tiny values does not.
    constexpr quint64 kElement = 16;
    constexpr quint64 kContainer = 256;
    constexpr quint64 kKey = 8;
    constexpr quint64 kString = 40;
    constexpr quint64 kListSlot = 24;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    // Whether each open container is an array, innermost last.
    std::vector<bool> inArray;
    quint64 cost = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = p[i];
        // A string followed, after optional whitespace, by ':' is a key; anything else is a value,
        // which costs a list slot only inside an array. Example: ["ab","c"] costs 272 for '[',
        // 40+6+24 for "ab", 16+24 for ',', and 40+3+24 for "c", 449 in all, far under its limit of
        // 7*10+65536.
        if (c == '"') {
            const qsizetype j = jsonStringEnd(p, n, i);
            if (j < 0)
                return cost; // unterminated: the decoder reports it
            const quint64 length = quint64(j - i - 1);
            qsizetype next = j + 1;
            while (next < n && (p[next] == ' ' || p[next] == '\n' || p[next] == '\r' || p[next] == '\t'))
                ++next;
            if (next < n && p[next] == ':')
                cost += kKey + length;
            else
                cost += kString + 3 * length + (!inArray.empty() && inArray.back() ? kListSlot : 0);
            i = j + 1;
        } else {
            if (c == '{' || c == '[') {
                cost += kContainer + kElement;
                inArray.push_back(c == '[');
            } else if (c == '}' || c == ']') {
                if (!inArray.empty())
                    inArray.pop_back();
            } else if (c == ',') {
                cost += kElement + (!inArray.empty() && inArray.back() ? kListSlot : 0);
            } else if (c == ':') {
                cost += kElement;
            }
            ++i;
        }
        // Stopping as soon as the limit is passed keeps the check short on a huge file that fails
        // it.
        if (cost > stopAbove)
            return cost;
    }
    return cost;
}

quint64 decodingCostLimit(const QByteArray& bytes)
{
    // For example, a 1 MiB text is allowed 7 MiB plus 64 KiB; the fixed 64 KiB lets small files
    // with dense structure through.
    return 7 * quint64(bytes.size()) + 64 * 1024;
}

} // namespace

double jsonDecodingCostRatio(const QByteArray& bytes)
{
    // ~quint64(0) never stops early, so the full estimate is measured; empty text gives 0 instead
    // of dividing by zero.
    return bytes.isEmpty() ? 0.0 : double(decodingCost(bytes, ~quint64(0))) / double(bytes.size());
}

void checkJsonDecodingCost(const QByteArray& bytes)
{
    if (decodingCost(bytes, decodingCostLimit(bytes)) > decodingCostLimit(bytes))
        throw DecodingError(QStringLiteral("The data holds too many items for its size."));
}

QJsonArray decodeJsonArray(const QByteArray& bytes)
{
    // Checked before parsing, so text that would cost too much is refused before the parser builds
    // anything.
    checkJsonDecodingCost(bytes);
    const QJsonValue value = json::parse(bytes);
    if (!value.isArray())
        throw DecodingError(QStringLiteral("The data isn’t in the correct format."));
    return value.toArray();
}

void createFolder(const QString& path)
{
    // An existing folder is accepted as it is; mkpath also creates any missing parents.
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw FileError(
            QStringLiteral("The folder “") + QFileInfo(path).fileName() + QStringLiteral("” couldn’t be created."));
}

void createFolderDurably(const QString& path)
{
    QStringList made;
    // Walks up from the target, collecting each folder that does not exist yet, topmost first
    // because of prepend. It stops at an existing path or at a link, even a dangling one, and at
    // the root, whose parent is itself.
    for (QString f = QFileInfo(path).absoluteFilePath(); !QFileInfo::exists(f) && !QFileInfo(f).isSymLink();) {
        made.prepend(f);
        const QString parent = QFileInfo(f).absolutePath();
        if (parent == f)
            break;
        f = parent;
    }
    createFolder(path);
    // Each new folder's entry is synced in its parent, top-down. For example, with /a existing and
    // /a/b/c requested, /a is synced and then /a/b.
    for (const QString& f : std::as_const(made))
        syncFolder(QFileInfo(f).absolutePath());
}

} // namespace lumaro
