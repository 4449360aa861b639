#pragma once

#include <QString>
#include <QStringList>

namespace lumaro {

// Cuts untimed text into caption lines: one per non-blank line, or one per sentence when the text is a single line.
namespace PlainTextCaptionSplitter {

QStringList split(const QString& text);

} // namespace PlainTextCaptionSplitter

} // namespace lumaro
