#pragma once

#include "support/Error.h"

#include <QString>

namespace lumaro {

// A file-system failure in the storage folder; the description names the item and the
// platform's reason, like a file manager's error text.
class FileError : public Error {
public:
    explicit FileError(QString message)
        : m_message(std::move(message))
    {
    }
    QString description() const override { return m_message; }

    // "The file “name” couldn’t be saved. <reason>"
    static FileError couldNot(const QString& verb, const QString& path, const QString& reason = {});

private:
    QString m_message;
};

} // namespace lumaro
