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

namespace lumaro {

namespace {

constexpr int kTemporarySuffixLength = 6;

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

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

QString temporarySuffix()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    for (int i = 0; i < kTemporarySuffixLength; ++i)
        suffix.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]));
    return suffix;
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    writeFileAtomically(path, QList<QByteArray> { bytes });
}

void writeFileAtomically(const QString& path, const QList<QByteArray>& pieces)
{
    const QByteArray target = QFile::encodeName(path);
    // The old file's permissions carry over; a link's target is not asked.
    mode_t mode = 0666;
    struct stat old { };
    const bool replacesRegularFile = ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacesRegularFile)
        mode = old.st_mode & 07777;

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = QFile::encodeName(path + u'.' + temporarySuffix());
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw FileError::couldNot(QStringLiteral("saved"), path, systemReason(errno));
    Descriptor file(fd);
    const auto fail = [&](int err) {
        ::unlink(temp.constData());
        throw FileError::couldNot(QStringLiteral("saved"), path, systemReason(err));
    };
    if (replacesRegularFile && ::fchmod(fd, mode) != 0)
        fail(errno);
    for (const QByteArray& piece : pieces) {
        const char* data = piece.constData();
        qsizetype left = piece.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(n < 0 ? errno : ENOSPC);
            data += n;
            left -= n;
        }
    }
    if (::fdatasync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        file.fd = -1;
        fail(errno);
    }
    file.fd = -1;
    // rename() replaces a link at the target by the file itself.
    if (::rename(temp.constData(), target.constData()) != 0)
        fail(errno);
}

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

std::optional<RecordFileBytes> readRecordFile(const QString& path, const QString& rootPath, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st { };
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw FileError::couldNot(QStringLiteral("opened"), path, systemReason(errno));
    }
    const QString notRegular = QStringLiteral("It isn’t a regular file inside the library.");
    if (S_ISLNK(st.st_mode) && !rootPath.isEmpty() && !storagepaths::staysInside(path, rootPath))
        throw FileError::couldNot(QStringLiteral("opened"), path, notRegular);
    // Non-blocking, so that a pipe put in its place can't hold up the start.
    Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        throw FileError::couldNot(QStringLiteral("opened"), path, systemReason(errno));
    if (::fstat(file.fd, &st) != 0)
        throw FileError::couldNot(QStringLiteral("opened"), path, systemReason(errno));
    if (!S_ISREG(st.st_mode))
        throw FileError::couldNot(QStringLiteral("opened"), path, notRegular);
    if (st.st_size > maxBytes)
        throw FileError::couldNot(QStringLiteral("opened"), path, QStringLiteral("It is too large."));
    RecordFileBytes result;
    if (st.st_size == 0)
        return result;
    void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (mapped == MAP_FAILED)
        throw FileError::couldNot(QStringLiteral("read"), path, systemReason(errno));
    const size_t length = size_t(st.st_size);
    result.mapping
        = std::shared_ptr<const void>(mapped, [length](const void* p) { ::munmap(const_cast<void*>(p), length); });
    result.bytes = QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(st.st_size));
    return result;
}

void checkJsonDecodingCost(const QByteArray& bytes)
{
    // What decoding costs, roughly, in bytes: each value or key an element of the parsed tree and
    // a field of a record; each object or array a container and a record of its own; each string
    // its text in UTF-16 and a header. A file this program writes stays far below the limit.
    constexpr quint64 kElement = 32;
    constexpr quint64 kContainer = 256;
    constexpr quint64 kString = 16;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    const quint64 limit = 8 * quint64(n) + 64 * 1024;
    quint64 cost = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '"') {
            qsizetype j = i + 1;
            for (;;) {
                const void* q = j < n ? std::memchr(p + j, '"', size_t(n - j)) : nullptr;
                if (!q)
                    return; // unterminated: the decoder reports it
                j = static_cast<const char*>(q) - p;
                qsizetype slashes = 0;
                while (j - 1 - slashes > i && p[j - 1 - slashes] == '\\')
                    ++slashes;
                if (slashes % 2 == 0)
                    break;
                ++j;
            }
            cost += kString + 2 * quint64(j - i - 1);
            i = j + 1;
        } else {
            if (c == '{' || c == '[')
                cost += kContainer + kElement;
            else if (c == ',' || c == ':')
                cost += kElement;
            ++i;
        }
        if (cost > limit)
            throw DecodingError(QStringLiteral("The data holds too many items for its size."));
    }
}

QJsonArray decodeJsonArray(const QByteArray& bytes)
{
    checkJsonDecodingCost(bytes);
    const QJsonValue value = json::parse(bytes);
    if (!value.isArray())
        throw DecodingError(QStringLiteral("The data isn’t in the correct format."));
    return value.toArray();
}

void createFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw FileError(
            QStringLiteral("The folder “") + QFileInfo(path).fileName() + QStringLiteral("” couldn’t be created."));
}

} // namespace lumaro
