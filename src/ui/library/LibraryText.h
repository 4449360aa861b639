#pragma once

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

// One line of outside text cut at the end to fit `width`.
QString elidedLine(const QString& text, const QFont& font, double width, Qt::TextElideMode mode = Qt::ElideRight);

// Plain text in a colour of the scheme it is shown in (the kit's secondary text, say): set when the
// label is polished and again when its palette changes (a switch between light and dark).
class SchemeColouredLabel : public QLabel {
public:
    SchemeColouredLabel(QColor (*colour)(ColorScheme), QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColour();

    QColor (*m_colour)(ColorScheme);
};

// Abbreviated month and day in the learner's locale ("Mar 5", "5 mars", "3月5日").
QString abbreviatedMonthDay(const QDate& date, const QLocale& locale = QLocale());

} // namespace lumaro
