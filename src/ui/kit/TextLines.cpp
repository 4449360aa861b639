#include "ui/kit/TextLines.h"
#include "ui/kit/LineBreaks.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QCache>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace lumaro {

namespace {

QString withPlainLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
    return text;
}

QString chopTrailingSpaces(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

double oneLineHeight(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.height() : 0.0;
}

// Whether the font itself has every character, so that no fallback font can make the line taller. (The font's
// metrics answer for its fallback fonts too.)
bool primaryFontHasAll(const QString& text, const QFont& font)
{
    std::optional<QRawFont> primary;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (c < 0x80)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        if (!primary)
            primary = QRawFont::fromFont(font);
        if (!primary->supportsCharacter(uint(c)))
            return false;
    }
    return true;
}

// Cut to `width` with "…" at the end. Qt's cut can come out a few pixels wider than asked for (text
// shaped right to left, joined emoji): then cut again, narrower, so nothing is clipped bare.
QString elidedToFit(const QString& text, const QFontMetricsF& metrics, double width)
{
    width = std::max(width, 0.0);
    const auto drawnWidth = [&](const QString& line) {
        // As a label lays the line out to draw it (a paragraph of its own direction).
        return std::max(metrics.horizontalAdvance(line),
            metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, line).width());
    };
    QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    for (double narrower = width - 1; narrower > 0 && drawnWidth(shown) > width; narrower -= 2)
        shown = metrics.elidedText(text, Qt::ElideRight, narrower);
    return shown;
}

} // namespace

double TextLines::height() const
{
    double sum = 0;
    for (double h : heights)
        sum += h;
    return sum;
}

int TextLines::rowHeight(double laidOut, const QFont& font)
{
    return std::max(QFontMetrics(font).lineSpacing(), int(std::ceil(laidOut - 1e-6)));
}

int TextLines::rowsHeight(const QFont& font) const
{
    int sum = 0;
    for (double h : heights)
        sum += rowHeight(h, font);
    return sum;
}

void TextLines::draw(QPainter& painter, const QRect& rect, const QFont& font) const
{
    painter.setFont(font);
    int y = rect.top();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int h = rowHeight(heights[i], font);
        painter.drawText(QRect(rect.left(), y, rect.width(), h), Qt::AlignLeft | Qt::AlignTop, lines[i]);
        y += h;
    }
}

int TextLines::rowsHeight(const QString& text, const QFont& font, double width, int maxLines)
{
    // Lines of the font's own characters are all one height: only their number matters, and up to two of them a
    // width tells.
    if (maxLines >= 1 && maxLines <= 2 && !text.contains(u'\n') && !text.contains(u'\r')
        && !text.contains(QChar::LineSeparator) && !text.contains(QChar::ParagraphSeparator)
        && primaryFontHasAll(text, font)) {
        const QFontMetricsF metrics(font);
        const int lines = metrics.horizontalAdvance(text) <= width ? 1 : maxLines;
        return lines * rowHeight(metrics.ascent() + metrics.descent(), font);
    }
    return layOut(text, font, width, maxLines).rowsHeight(font);
}

namespace {

TextLines layOutUncached(const QString& source, const QFont& font, double width, int maxLines)
{
    TextLines result;
    if (maxLines <= 0)
        return result;
    const QString text = withPlainLineBreaks(source);
    const QFontMetricsF metrics(font);
    const auto lineHeight = [&](const QString& line) {
        return primaryFontHasAll(line, font) ? metrics.ascent() + metrics.descent() : oneLineHeight(line, font);
    };
    // Most texts are one short line of the font's own characters: no layout needed.
    if (!text.contains(u'\n') && metrics.horizontalAdvance(text) <= width && primaryFontHasAll(text, font)) {
        result.lines << text;
        result.heights << metrics.ascent() + metrics.descent();
        return result;
    }
    if (maxLines == 1) {
        // The first line alone, cut to fit; an ellipsis says that more follows.
        const qsizetype lineBreak = text.indexOf(u'\n');
        const QString first = chopTrailingSpaces(lineBreak < 0 ? text : text.left(lineBreak));
        QString shown = elidedToFit(first, metrics, width);
        result.truncated = shown != first || lineBreak >= 0;
        if (shown == first && lineBreak >= 0)
            shown = elidedToFit(first + QChar(0x2026), metrics, width);
        result.lines << shown;
        result.heights << lineHeight(shown);
        return result;
    }
    const QStringList paragraphs = text.split(u'\n');
    // Laid out with the joiners that keep Japanese phrases whole; the lines come back without them.
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString paragraph = withPhraseLineBreaks(paragraphs[p]);
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(width, 1.0));
            const qsizetype end = line.textStart() + line.textLength();
            const bool more = end < paragraph.size() || p + 1 < paragraphs.size();
            if (result.lines.size() == maxLines - 1 && more) {
                // The last line that is shown takes the rest of its paragraph, cut to fit; an ellipsis says that
                // more follows.
                const QString rest = withoutWordJoiners(paragraph.mid(line.textStart()).trimmed());
                QString shown = elidedToFit(rest, metrics, width);
                if (shown == rest) // the paragraph ends here: more paragraphs follow
                    shown = elidedToFit(rest + QChar(0x2026), metrics, width);
                result.lines << shown;
                result.heights << lineHeight(shown);
                result.truncated = true;
                layout.endLayout();
                return result;
            }
            result.lines << withoutWordJoiners(chopTrailingSpaces(paragraph.mid(line.textStart(), line.textLength())));
            result.heights << line.height();
        }
        layout.endLayout();
    }
    return result;
}

// A text, its font, its width and its number of lines: one laid out text.
struct LayOutKey {
    QString text;
    QFont font;
    double width;
    int maxLines;
    bool operator==(const LayOutKey&) const = default;
};

size_t qHash(const LayOutKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines);
}

} // namespace

TextLines TextLines::layOut(const QString& text, const QFont& font, double width, int maxLines)
{
    // Layouts ask a label for its height at the same widths over and over, and screens rebuild their labels on
    // every refresh. Shaping is dear (a colour emoji's glyph is a PNG decoded on every load): each text is
    // laid out once per font, width and number of lines. The cost is the text's length: about 4 MB at most.
    thread_local QCache<LayOutKey, TextLines> laidOut(1 << 20);
    LayOutKey key { text, font, width, maxLines };
    if (const TextLines* found = laidOut.object(key))
        return *found;
    TextLines result = layOutUncached(text, font, width, maxLines);
    laidOut.insert(std::move(key), new TextLines(result), std::max<qsizetype>(1, text.size()));
    return result;
}

} // namespace lumaro
