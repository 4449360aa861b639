#include "captions/PlainTextCaptionSplitter.h"

#include "support/Text.h"

#include <QTextBoundaryFinder>

namespace lumaro::PlainTextCaptionSplitter {

namespace {

QString clean(const QString& piece)
{
    return collapseWhitespace(trimmed(piece));
}

bool isSentenceEnd(QStringView character)
{
    if (character.size() != 1)
        return false; // a mark with a combining character after it is another character
    switch (character[0].unicode()) {
    case u'.':
    case u'!':
    case u'?':
    case u'\u3002':
    case u'\uFF01':
    case u'\uFF1F':
        return true;
    default:
        return false;
    }
}

QStringList sentences(const QString& line)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype sentenceStart = 0;
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype pos = finder.position();
        if (pos <= last)
            continue;
        const QStringView character = QStringView(line).sliced(last, pos - last);
        last = pos;
        if (!isSentenceEnd(character))
            continue;
        const QString sentence = clean(line.sliced(sentenceStart, pos - sentenceStart));
        if (!sentence.isEmpty())
            out.append(sentence);
        sentenceStart = pos;
    }
    if (sentenceStart < line.size()) {
        const QString rest = clean(line.sliced(sentenceStart));
        if (!rest.isEmpty())
            out.append(rest);
    }
    return out;
}

} // namespace

QStringList split(const QString& text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');

    QStringList lines;
    for (QStringView raw : QStringView(normalized).split(u'\n')) {
        const QString line = clean(raw.toString());
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.size() != 1)
        return lines;
    const QStringList parts = sentences(lines.first());
    return parts.size() >= 2 ? parts : lines;
}

} // namespace lumaro::PlainTextCaptionSplitter
