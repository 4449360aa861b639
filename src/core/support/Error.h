#pragma once

#include <QString>
#include <exception>

namespace lumaro {

// Base of every error the core throws; `description()` is the English message shown to the learner.
class Error : public std::exception {
public:
    ~Error() override = default;
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A stored or received record could not be read.
class DecodingError : public Error {
public:
    explicit DecodingError(QString message) : m_message(std::move(message)) {}
    QString description() const override { return m_message; }

private:
    QString m_message;
};

// A task was cancelled by its owner; never shown as a failure.
class CancellationError : public Error {
public:
    QString description() const override { return QStringLiteral("The operation was cancelled."); }
};

} // namespace lumaro
