#include "captions/PlainTextCaptionSplitter.h"

#include "support/Text.h"

#include <QTextBoundaryFinder>

namespace lumaro::PlainTextCaptionSplitter {

namespace {

bool isAllAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Both trim sets and \s agree on ASCII: tab, line feed, vertical tab, form feed, carriage return and space.
inline bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D);
}

// Trimmed, then every run of white space one space.
QString clean(QStringView piece)
{
    if (!isAllAscii(piece))
        return collapseWhitespace(trimmed(piece.toString()));
    // The common case without the regular expression, which costs a match per sentence.
    QString out;
    out.reserve(piece.size());
    bool pendingSpace = false;
    for (QChar c : piece) {
        if (isAsciiSpace(c.unicode())) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += c;
    }
    return out;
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
    qsizetype sentenceStart = 0;
    const auto endSentenceAt = [&](qsizetype pos) {
        const QString sentence = clean(QStringView(line).sliced(sentenceStart, pos - sentenceStart));
        if (!sentence.isEmpty())
            out.append(sentence);
        sentenceStart = pos;
    };
    if (isAllAscii(line)) {
        // Every ASCII character is a character of its own here: line breaks are gone and nothing combines.
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (isSentenceEnd(QStringView(line).sliced(i, 1)))
                endSentenceAt(i + 1);
        }
    } else {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        qsizetype last = 0;
        while (finder.toNextBoundary() != -1) {
            const qsizetype pos = finder.position();
            if (pos <= last)
                continue;
            const QStringView character = QStringView(line).sliced(last, pos - last);
            last = pos;
            if (isSentenceEnd(character))
                endSentenceAt(pos);
        }
    }
    if (sentenceStart < line.size())
        endSentenceAt(line.size());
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
        const QString line = clean(raw);
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.size() != 1)
        return lines;
    const QStringList parts = sentences(lines.first());
    return parts.size() >= 2 ? parts : lines;
}

} // namespace lumaro::PlainTextCaptionSplitter
