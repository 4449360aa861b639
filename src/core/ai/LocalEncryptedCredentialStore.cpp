#include "ai/LocalEncryptedCredentialStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lumaro {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// A credential file is a nonce, an API key and a tag; anything this large is not one of ours.
constexpr qint64 kMaxCredentialFileBytes = 1024 * 1024;

[[noreturn]] void throwFileError(const QString& what, const QString& path, int err)
{
    throw CredentialFileError(what + QStringLiteral(" “") + QDir::toNativeSeparators(path) + QStringLiteral("”: ")
            + QString::fromLocal8Bit(std::strerror(err)),
        err);
}

struct Fd {
    int fd = -1;
    explicit Fd(int f)
        : fd(f)
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path);
}

bool existsNoFollow(const QString& path)
{
    struct stat st { };
    return ::lstat(encodedPath(path).constData(), &st) == 0;
}

QString randomSuffix()
{
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw KeychainCredentialError::invalidData();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

// Writes `data` to a new 0600 file beside `target` and returns its path; the caller renames or
// links it into place.
QString writeTemporary(const QString& target, const QByteArray& data)
{
    const QString temp = target + QStringLiteral(".tmp-") + randomSuffix();
    Fd f(::open(encodedPath(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (f.fd < 0)
        throwFileError(QStringLiteral("Couldn’t write"), temp, errno);
    auto fail = [&](int err) {
        ::unlink(encodedPath(temp).constData());
        throwFileError(QStringLiteral("Couldn’t write"), target, err);
    };
    // The umask may have taken bits away; it can never have added any.
    if (::fchmod(f.fd, 0600) != 0)
        fail(errno);
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(f.fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += n;
    }
    if (::fsync(f.fd) != 0)
        fail(errno);
    return temp;
}

void syncDirectory(const QString& dir)
{
    Fd f(::open(encodedPath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (f.fd >= 0)
        ::fsync(f.fd);
}

// Makes a master key or credential file that others can read private again (a copy, a restore, a
// careless chmod); false when that failed. A file with another link gets a private copy under this
// name instead: changing its mode would change it under the other names too, which keep the old
// file, left to whoever made them.
bool makePrivate(int fd, const struct stat& st, const QString& path)
{
    if ((st.st_mode & 077) == 0)
        return true;
    if (st.st_nlink == 1)
        return ::fchmod(fd, st.st_mode & 0700) == 0;
    QByteArray data;
    char buffer[4096];
    while (data.size() <= kMaxCredentialFileBytes) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, off_t(data.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, n);
    }
    // Not one of ours: reading it fails anyway.
    if (data.size() > kMaxCredentialFileBytes)
        return true;
    const QByteArray target = encodedPath(path);
    try {
        const QByteArray temp = encodedPath(writeTemporary(path, data));
        // Only over the file that was read: one saved meanwhile is newer, and private already.
        struct stat now { };
        if (::lstat(target.constData(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::unlink(temp.constData());
            return true;
        }
        if (::rename(temp.constData(), target.constData()) != 0) {
            const int err = errno;
            ::unlink(temp.constData());
            errno = err;
            return false;
        }
    } catch (const CredentialFileError& e) {
        errno = e.errnoValue();
        return false;
    } catch (const KeychainCredentialError&) {
        errno = EIO;
        return false;
    }
    syncDirectory(QFileInfo(path).absolutePath());
    return true;
}

// Reads the whole file, refusing to follow a symbolic link. Files over `limit` bytes give
// `limit + 1` bytes so that the caller sees they are too long.
QByteArray readFile(const QString& path, qint64 limit)
{
    Fd f(::open(encodedPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (f.fd < 0)
        throwFileError(QStringLiteral("Couldn’t read"), path, errno);
    struct stat st { };
    if (::fstat(f.fd, &st) != 0)
        throwFileError(QStringLiteral("Couldn’t read"), path, errno);
    if (!S_ISREG(st.st_mode))
        throwFileError(QStringLiteral("Couldn’t read"), path, EINVAL);
    if (!makePrivate(f.fd, st, path))
        throwFileError(QStringLiteral("Couldn’t protect"), path, errno);
    QByteArray data;
    char buffer[4096];
    while (data.size() <= limit) {
        const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(QStringLiteral("Couldn’t read"), path, errno);
        }
        if (n == 0)
            break;
        data.append(buffer, n);
    }
    return data.left(limit + 1);
}

// Whole-file atomic replacement: readers see the old content or the new one.
void writeAtomically(const QString& target, const QByteArray& data)
{
    const QString temp = writeTemporary(target, data);
    if (::rename(encodedPath(temp).constData(), encodedPath(target).constData()) != 0) {
        const int err = errno;
        ::unlink(encodedPath(temp).constData());
        throwFileError(QStringLiteral("Couldn’t write"), target, err);
    }
    syncDirectory(QFileInfo(target).absolutePath());
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray sealBox(const QByteArray& key, const QByteArray& plaintext)
{
    QByteArray out(kNonceBytes + plaintext.size() + kTagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    auto* cipher = nonce + kNonceBytes;
    auto* tag = cipher + plaintext.size();
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        throw KeychainCredentialError::invalidData();
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(
               ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nonce)
            != 1)
        throw KeychainCredentialError::invalidData();
    if (!plaintext.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(plaintext.constData()),
               int(plaintext.size()))
            != 1)
        throw KeychainCredentialError::invalidData();
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        throw KeychainCredentialError::invalidData();
    return out;
}

QByteArray openBox(const QByteArray& key, const QByteArray& box)
{
    if (box.size() < kNonceBytes + kTagBytes)
        throw KeychainCredentialError::invalidData();
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const auto* cipher = nonce + kNonceBytes;
    const int cipherLength = int(box.size() - kNonceBytes - kTagBytes);
    QByteArray tag = box.right(kTagBytes);
    QByteArray plain(cipherLength, Qt::Uninitialized);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(
               ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), nonce)
            != 1)
        throw KeychainCredentialError::invalidData();
    if (cipherLength > 0
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cipher, cipherLength)
            != 1)
        throw KeychainCredentialError::invalidData();
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1)
        throw KeychainCredentialError::invalidData();
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &finalLength) != 1)
        throw KeychainCredentialError::invalidData(); // wrong key or altered bytes
    return plain;
}

} // namespace

LocalEncryptedCredentialStore::LocalEncryptedCredentialStore(QString rootDirectory)
    : m_root(std::move(rootDirectory))
{
}

QString LocalEncryptedCredentialStore::defaultRootDirectory()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/Lumaro/Credentials"));
}

QString LocalEncryptedCredentialStore::credentialFilePath(const QString& account) const
{
    const QByteArray digest = QCryptographicHash::hash(account.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_root + u'/' + QString::fromLatin1(digest) + QStringLiteral(".credential");
}

void LocalEncryptedCredentialStore::ensureRootDirectory() const
{
    if (m_root.isEmpty() || QDir::cleanPath(QDir(m_root).absolutePath()) == QDir::cleanPath(QDir::tempPath()))
        throwFileError(QStringLiteral("Couldn’t create the credential folder"), m_root, EACCES);
    const QString absolute = QDir(m_root).absolutePath();
    // Each missing folder is made private from the start, not tightened afterwards.
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        if (::mkdir(encodedPath(path).constData(), 0700) != 0 && errno != EEXIST)
            throwFileError(QStringLiteral("Couldn’t create the credential folder"), path, errno);
    }
    struct stat st { };
    if (::lstat(encodedPath(absolute).constData(), &st) != 0)
        throwFileError(QStringLiteral("Couldn’t create the credential folder"), absolute, errno);
    if (!S_ISDIR(st.st_mode))
        throwFileError(QStringLiteral("Couldn’t create the credential folder"), absolute, ENOTDIR);
    if (::chmod(encodedPath(absolute).constData(), 0700) != 0)
        throwFileError(QStringLiteral("Couldn’t protect the credential folder"), absolute, errno);
}

QByteArray LocalEncryptedCredentialStore::loadOrCreateMasterKey() const
{
    const QString path = m_root + u'/' + QLatin1String(masterKeyFileName);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (existsNoFollow(path)) {
            const QByteArray key = readFile(path, kKeyBytes);
            if (key.size() != kKeyBytes)
                throw KeychainCredentialError::invalidData();
            return key;
        }
        ensureRootDirectory();
        QByteArray key(kKeyBytes, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
            throw KeychainCredentialError::invalidData();
        // The complete key file appears under its name in one step, and only if no other process
        // put one there first; otherwise that one wins and is read on the next round.
        const QString temp = writeTemporary(path, key);
        const int linked = ::link(encodedPath(temp).constData(), encodedPath(path).constData());
        const int err = errno;
        ::unlink(encodedPath(temp).constData());
        if (linked == 0) {
            syncDirectory(m_root);
            return key;
        }
        if (err != EEXIST)
            throwFileError(QStringLiteral("Couldn’t write"), path, err);
    }
    throw KeychainCredentialError::invalidData();
}

void LocalEncryptedCredentialStore::tidyFolder(const QString& folder)
{
    // Everything through the folder's own descriptor: a link in its place, or one put there while
    // this runs, is never followed.
    Fd dir(::open(encodedPath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st { };
    if (dir.fd < 0 || ::fstat(dir.fd, &st) != 0)
        return;
    // A copy or a restore may have left it listable by others for the whole run.
    if ((st.st_mode & 077) != 0)
        ::fchmod(dir.fd, st.st_mode & 0700);
    const int listed = ::dup(dir.fd);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    const auto closeListing = qScopeGuard([&] { ::closedir(listing); });
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(masterKeyFileName) || name.endsWith(QLatin1String(".credential"))) {
            // Only the regular file itself: a link is not followed, and a failure leaves it for the
            // read that tightens it too.
            Fd f(::openat(dir.fd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            if (f.fd >= 0 && ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode))
                makePrivate(f.fd, st, folder + u'/' + name);
            continue;
        }
        // "<name>.tmp-" and the 16 hex digits of randomSuffix().
        const qsizetype at = name.size() - 21;
        if (at <= 0 || QStringView(name).sliced(at, 5) != u".tmp-")
            continue;
        const QStringView suffix = QStringView(name).sliced(at + 5);
        if (std::all_of(suffix.begin(), suffix.end(),
                [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }))
            ::unlinkat(dir.fd, entry->d_name, 0);
    }
}

void LocalEncryptedCredentialStore::saveSecret(const QString& secret, const QString& account)
{
    ensureRootDirectory();
    const QByteArray key = loadOrCreateMasterKey();
    const QByteArray box = sealBox(key, secret.toUtf8());
    ensureRootDirectory();
    writeAtomically(credentialFilePath(account), box);
}

std::optional<QString> LocalEncryptedCredentialStore::loadSecret(const QString& account)
{
    const QString path = credentialFilePath(account);
    if (!existsNoFollow(path))
        return std::nullopt;
    const QByteArray key = loadOrCreateMasterKey();
    const QByteArray box = readFile(path, kMaxCredentialFileBytes);
    if (box.size() > kMaxCredentialFileBytes)
        throw KeychainCredentialError::invalidData();
    const QByteArray plain = openBox(key, box);
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(plain);
    if (decoder.hasError())
        throw KeychainCredentialError::invalidData();
    return text;
}

void LocalEncryptedCredentialStore::deleteSecret(const QString& account)
{
    const QString path = credentialFilePath(account);
    if (::unlink(encodedPath(path).constData()) != 0 && errno != ENOENT)
        throwFileError(QStringLiteral("Couldn’t delete"), path, errno);
}

} // namespace lumaro
