#pragma once

// Helpers shared by the AI client tests: JSON written with single quotes, a recorded request's
// JSON body and the LumaroError a task ended with.

#include "support/LoopbackHttpServer.h"
#include "support/LumaroError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <optional>

namespace lumaro::test {

// JSON written with single quotes, for readability.
inline QByteArray q(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

inline QJsonObject jsonBody(const RecordedRequest& r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// The error as a LumaroError; none when there is no error or it is of another type.
inline std::optional<LumaroError> lumaroError(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const LumaroError& e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

inline bool failedWith(const std::exception_ptr& error, LumaroError::Kind kind)
{
    const auto e = lumaroError(error);
    return e && e->kind() == kind;
}

} // namespace lumaro::test
