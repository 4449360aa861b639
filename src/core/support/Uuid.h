#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace lumaro {

// Upper-case 36-character text: the one form written, compared and hashed everywhere.
QString uuidText(const QUuid& id);

// A new random (version 4) id. Ids must be unique, not secret: they come from a generator seeded once
// per thread by the system's, because QUuid::createUuid asks the system (the processor's random
// instruction) for every id, which costs microseconds on a virtual machine, and a caption file of
// 255,000 lines needs an id a line.
QUuid newUuid();

// Strict: exactly 36 characters in the 8-4-4-4-12 layout, hex digits of either case.
std::optional<QUuid> parseUuid(QStringView text);

} // namespace lumaro
