#include "store/AtomicFile.h"

#include "store/FileError.h"
#include "support/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace lumaro {

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    writeFileAtomically(path, QList<QByteArray> { bytes });
}

void writeFileAtomically(const QString& path, const QList<QByteArray>& pieces)
{
    QSaveFile file(path);
    // Never fall back to writing in place: a half-written projects.json is the one thing to avoid.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError::couldNot(QStringLiteral("saved"), path, file.errorString());
    for (const QByteArray& piece : pieces) {
        const char* data = piece.constData();
        qint64 left = piece.size();
        while (left > 0) {
            const qint64 n = file.write(data, left);
            if (n <= 0) {
                const QString reason = file.errorString();
                file.cancelWriting();
                throw FileError::couldNot(QStringLiteral("saved"), path, reason);
            }
            data += n;
            left -= n;
        }
    }
    if (!file.commit())
        throw FileError::couldNot(QStringLiteral("saved"), path, file.errorString());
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

QJsonArray decodeJsonArray(const QByteArray& bytes)
{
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
