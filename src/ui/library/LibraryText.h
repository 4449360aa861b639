#pragma once

#include "ui/kit/Labels.h"
#include "ui/kit/LumaroStyle.h"

#include <QDate>
#include <QFont>
#include <QLabel>
#include <QLocale>
#include <QStringList>

class QPainter;
class QRectF;

namespace lumaro {

// `text` wrapped to `width` in at most `maxLines` lines, the last one cut with an ellipsis when
// more would follow. Line breaks in the text count as spaces; bidirectional marks, emoji and
// combining characters stay whole.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines);

// The start of `text` that a few lines can show: a very long text is never laid out whole. A
// surrogate pair is never cut in two.
QString enoughForLines(const QString& text);

// One line of outside text cut at the end to fit `width`.
QString elidedLine(const QString& text, const QFont& font, double width, Qt::TextElideMode mode = Qt::ElideRight);

// Abbreviated month and day in the learner's locale ("Mar 5", "5 mars", "3月5日").
QString abbreviatedMonthDay(const QDate& date, const QLocale& locale = QLocale());

} // namespace lumaro
