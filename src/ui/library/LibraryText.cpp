#include "ui/library/LibraryText.h"

#include "ui/kit/LineBreaks.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>

namespace lumaro {

QString elidedLine(const QString& text, const QFont& font, double width, Qt::TextElideMode mode)
{
    return QFontMetricsF(font).elidedText(singleLine(text), mode, std::max(0.0, width));
}

QString enoughForLines(const QString& text)
{
    // A few lines never need more than this much of a text.
    constexpr qsizetype enough = 1200;
    QString cut = text.left(enough);
    if (cut.size() < text.size() && !cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines)
{
    // Laid out with the joiners that keep Japanese phrases whole; the lines come back without them.
    const QString line = withPhraseLineBreaks(singleLine(enoughForLines(text)));
    if (maxLines <= 0 || line.isEmpty())
        return {};
    width = std::max(1.0, width);
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            lines << elidedLine(withoutWordJoiners(line.mid(textLine.textStart()).trimmed()), font, width);
            break;
        }
        lines << withoutWordJoiners(line.mid(textLine.textStart(), textLine.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QString abbreviatedMonthDay(const QDate& date, const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
    case QLocale::Japanese:
        return locale.toString(date, QStringLiteral("M月d日"));
    case QLocale::Korean:
        return locale.toString(date, QStringLiteral("M월 d일"));
    default:
        break;
    }
    // Day first where the locale writes the day first.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const bool dayFirst = shortFormat.indexOf(u'd') >= 0 && shortFormat.indexOf(u'd') < shortFormat.indexOf(u'M');
    return locale.toString(date, dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d"));
}

} // namespace lumaro
