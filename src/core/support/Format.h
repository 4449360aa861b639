#pragma once

#include <QList>
#include <QString>
#include <initializer_list>
#include <variant>

namespace lumaro {

// One argument of an interface text: a text for %@, a whole number for %d and %02d.
using FormatArg = std::variant<QString, qint64>;

// Single pass over `format`: %@, %d, %02d and %% are replaced in order; the arguments are inserted
// literally, so a learner's text that itself holds "%@" is never read as a template.
// A missing argument leaves nothing; an unknown specifier is kept as it stands.
QString formatText(QStringView format, std::initializer_list<FormatArg> args);
QString formatText(QStringView format, const QList<FormatArg>& args);

} // namespace lumaro
