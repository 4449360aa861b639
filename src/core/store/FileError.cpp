/*
 * Builds a file error's text from a verb, the file name and a reason.
 */
#include "store/FileError.h"

#include <QFileInfo>

namespace lumaro {

FileError FileError::couldNot(const QString& verb, const QString& path, const QString& reason)
{
    QString text
        = QStringLiteral("The file “") + QFileInfo(path).fileName() + QStringLiteral("” couldn’t be ") + verb + u'.';
    // An empty reason adds nothing, not even a space.
    if (!reason.isEmpty())
        text += u' ' + reason;
    return FileError(text);
}

} // namespace lumaro
