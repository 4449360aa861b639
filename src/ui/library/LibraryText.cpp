#include "ui/library/LibraryText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>

namespace lumaro {

namespace {

QString singleLine(QString text)
{
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\t')
            c = u' ';
    return text;
}

} // namespace

QString elidedLine(const QString& text, const QFont& font, double width, Qt::TextElideMode mode)
{
    return QFontMetricsF(font).elidedText(singleLine(text), mode, std::max(0.0, width));
}

QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines)
{
    // A few lines never need more than this much of a very long text laid out.
    constexpr qsizetype enough = 1200;
    QString cut = text.size() > enough ? text.left(enough) : text;
    if (cut.size() < text.size() && !cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    const QString line = singleLine(cut);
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
            lines << elidedLine(line.mid(textLine.textStart()).trimmed(), font, width);
            break;
        }
        lines << line.mid(textLine.textStart(), textLine.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

SchemeColouredLabel::SchemeColouredLabel(QColor (*colour)(ColorScheme), QWidget* parent)
    : QLabel(parent)
    , m_colour(colour)
{
    setTextFormat(Qt::PlainText);
}

bool SchemeColouredLabel::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        applyColour();
    return QLabel::event(event);
}

void SchemeColouredLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColour();
    QLabel::changeEvent(event);
}

void SchemeColouredLabel::applyColour()
{
    QPalette palette = this->palette();
    const QColor colour = m_colour(LumaroStyle::colorScheme(parentWidget() ? parentWidget() : this));
    if (palette.color(QPalette::WindowText) != colour) {
        palette.setColor(QPalette::WindowText, colour);
        setPalette(palette);
    }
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
