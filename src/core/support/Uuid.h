#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace lumaro {

// Upper-case 36-character text: the one form written, compared and hashed everywhere.
QString uuidText(const QUuid& id);

// Strict: exactly 36 characters in the 8-4-4-4-12 layout, hex digits of either case.
std::optional<QUuid> parseUuid(QStringView text);

} // namespace lumaro
