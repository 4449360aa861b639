/*
 * Turns caption file bytes into timed cues. readFile reads a bounded regular file and decodeText
 * decodes it as strict UTF-8. parseText then makes all line breaks LF and hands the text to the
 * LRC reader or to the block reader shared by SRT and WebVTT. Both readers walk the text through
 * forEachLine, which polls the cancel flag, and work on views into the normalised text until they
 * copy out cue text. Every failure is a thrown LumaroError, and the kind reported when no cue
 * comes out depends on whether the input held any timing at all.
 */
#include "captions/CaptionParser.h"

#include "captions/CaptionTimeText.h"
#include "support/LumaroError.h"
#include "support/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <vector>

namespace lumaro::CaptionParser {

namespace {

using Kind = LumaroError::Kind;

// The readers walk views of one normalised text; the ASCII checks come first because nearly every character is ASCII.
inline bool isSpace(char16_t c)
{
    return c < 0x80 ? (c == u' ' || c == u'\t') : isWhitespace(c);
}

inline bool isSpaceOrNewline(char16_t c)
{
    return c < 0x80 ? (c == u' ' || (c >= 0x09 && c <= 0x0D)) : isWhitespaceOrNewline(c);
}

QStringView trimSpace(QStringView v)
{
    qsizetype a = 0;
    qsizetype b = v.size();
    while (a < b && isSpace(v[a].unicode()))
        ++a;
    while (b > a && isSpace(v[b - 1].unicode()))
        --b;
    return v.sliced(a, b - a);
}

QStringView trimSpaceAndNewline(QStringView v)
{
    qsizetype a = 0;
    qsizetype b = v.size();
    while (a < b && isSpaceOrNewline(v[a].unicode()))
        ++a;
    while (b > a && isSpaceOrNewline(v[b - 1].unicode()))
        --b;
    return v.sliced(a, b - a);
}

// Every this many lines a cancelled parse stops.
constexpr int kLinesBetweenCancelChecks = 4096;

template <typename F> void forEachLine(QStringView text, F&& f, const std::atomic<bool>* cancel)
{
    qsizetype pos = 0;
    for (int line = 1;; ++line) {
        if (cancel && line % kLinesBetweenCancelChecks == 0 && cancel->load(std::memory_order_relaxed))
            throw LumaroError(Kind::failedToProcessClips);
        const qsizetype nl = text.indexOf(u'\n', pos);
        if (nl < 0) {
            f(text.sliced(pos));
            return;
        }
        f(text.sliced(pos, nl - pos));
        pos = nl + 1;
    }
}

// ---- LRC ----

// "mm:ss.xx": exactly one colon, minutes without upper bound, seconds below 60.
std::optional<double> readLrcTime(QStringView tag)
{
    // A second colon rejects hour forms such as "1:02:03", so such a tag ends the run of times on
    // its line.
    const qsizetype colon = tag.indexOf(u':');
    if (colon < 0 || tag.indexOf(u':', colon + 1) >= 0)
        return std::nullopt;
    const auto minutes = captiontime::readCount(tag.first(colon));
    if (!minutes)
        return std::nullopt;
    const auto seconds = captiontime::readClockSeconds(tag.sliced(colon + 1));
    if (!seconds)
        return std::nullopt;
    // For example, "01:02.50" gives 1 * 60 + 2.5 = 62.5.
    return double(*minutes) * 60.0 + *seconds;
}

// Length of the decimal digit (any script, like the regular expression's \d) at `pos`, or 0.
qsizetype digitLength(QStringView text, qsizetype pos)
{
    if (pos >= text.size())
        return 0;
    const QChar c = text[pos];
    if (c.unicode() < 0x80)
        return (c.unicode() >= u'0' && c.unicode() <= u'9') ? 1 : 0;
    if (c.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return QChar::isDigit(QChar::surrogateToUcs4(c, text[pos + 1])) ? 2 : 0;
    return c.isDigit() ? 1 : 0;
}

// End (behind ">") of a word-level time tag "<\d{1,3}:\d{2}(?:[.,]\d+)?>" starting at `at`, or -1.
qsizetype wordTagEnd(QStringView text, qsizetype at)
{
    const qsizetype n = text.size();
    // p counts UTF-16 units, not characters: a digit outside the BMP advances it by two. A fourth
    // leading digit is rejected, because the character after three digits must be the colon.
    qsizetype p = at + 1;
    int count = 0;
    while (count < 3) {
        const qsizetype len = digitLength(text, p);
        if (len == 0)
            break;
        p += len;
        ++count;
    }
    if (count == 0 || p >= n || text[p] != u':')
        return -1;
    ++p;
    for (int k = 0; k < 2; ++k) {
        const qsizetype len = digitLength(text, p);
        if (len == 0)
            return -1;
        p += len;
    }
    // For "<00:12.34>" at 0, the fraction loop stops at '>' (index 9) and the result is 10.
    // "<00:12.>" has no fraction digits and gives -1.
    if (p < n && text[p] == u'>')
        return p + 1;
    if (p < n && (text[p] == u'.' || text[p] == u',')) {
        qsizetype q = p + 1;
        int fraction = 0;
        while (const qsizetype len = digitLength(text, q)) {
            q += len;
            ++fraction;
        }
        if (fraction > 0 && q < n && text[q] == u'>')
            return q + 1;
    }
    return -1;
}

QString cleanLrcText(QStringView text)
{
    // A '<' that does not start a well-formed tag is copied through unchanged. Spaces on either
    // side of a removed tag are both kept, so "a <01:02> b" becomes "a  b" before trimming and
    // stays that way inside.
    if (!text.contains(u'<'))
        return trimSpace(text).toString();
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype i = 0;
    while ((i = text.indexOf(u'<', i)) >= 0) {
        const qsizetype end = wordTagEnd(text, i);
        if (end < 0) {
            ++i;
            continue;
        }
        out.append(text.sliced(copied, i - copied));
        copied = i = end;
    }
    out.append(text.sliced(copied));
    return trimSpace(out).toString();
}

// order keeps file order for tied times, since std::sort is not stable. Every time tag on one line
// shares the same text index.
struct LrcEntry {
    double time;
    qsizetype order;
    qsizetype text; // index into the texts, -1 for an end marker
};

QList<ParsedCaption> parseLrc(QStringView text, const std::atomic<bool>* cancel)
{
    Kind errorKind = Kind::emptyCaptionFile;
    std::vector<LrcEntry> entries;
    QList<QString> texts;
    QVarLengthArray<double, 4> times;
    bool anyText = false;

    forEachLine(text, [&](QStringView rawLine) {
        const QStringView line = trimSpace(rawLine);
        if (!line.startsWith(u'['))
            return;
        // Any bracketed line, timed or not (title, offset, a broken time), makes the error a timestamp one.
        errorKind = Kind::invalidCaptionTimestamps;
        times.clear();
        const qsizetype n = line.size();
        qsizetype pos = 0;
        qsizetype textStart = n;
        // The tag run may have spaces between tags. The first bracket that is not a time, such as
        // "[ar:x]", ends the run and becomes part of the text. "[00:01.00][00:05.00] hi" yields
        // two entries that share one text.
        while (pos < n && line[pos] == u'[') {
            const qsizetype close = line.indexOf(u']', pos + 1);
            const auto time = close < 0 ? std::nullopt : readLrcTime(line.sliced(pos + 1, close - pos - 1));
            if (!time) {
                textStart = pos;
                break;
            }
            times.append(*time);
            pos = close + 1;
            qsizetype next = pos;
            while (next < n && isSpace(line[next].unicode()))
                ++next;
            if (next < n && line[next] == u'[') {
                pos = next;
                continue;
            }
            // Text starts right after the ']', not after the skipped spaces; cleanLrcText trims
            // them.
            textStart = pos;
            break;
        }
        // A bracket line with no valid leading time, such as a title tag, contributes nothing
        // beyond the error kind.
        if (times.isEmpty())
            return;
        QString cleaned = cleanLrcText(line.sliced(textStart));
        qsizetype textIndex = -1;
        // A line with times but no text becomes an end marker, so a lone "[00:10.00]" ends the
        // line before it.
        if (!cleaned.isEmpty()) {
            textIndex = texts.size();
            texts.append(std::move(cleaned));
            anyText = true;
        }
        for (double t : times)
            entries.push_back({ t, qsizetype(entries.size()), textIndex });
    }, cancel);

    // With no bracket line at all the error is emptyCaptionFile, otherwise
    // invalidCaptionTimestamps. A file of end markers only counts as empty.
    if (entries.empty())
        throw LumaroError(errorKind);
    if (!anyText)
        throw LumaroError(Kind::emptyCaptionFile);

    std::sort(entries.begin(), entries.end(), [](const LrcEntry& a, const LrcEntry& b) {
        return a.time < b.time || (a.time == b.time && a.order < b.order);
    });

    QList<ParsedCaption> cues;
    cues.reserve(qsizetype(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const LrcEntry& e = entries[i];
        if (e.text < 0)
            continue;
        // Each cue ends at the next entry of either kind, so "[00:01.00] a" then "[00:03.00]"
        // gives 1–3 s. The last entry, such as "[00:07.00] b", gets 7–12 s. Two lines at the same
        // time make the first one zero-length.
        const double next = i + 1 < entries.size() ? entries[i + 1].time : e.time + 5.0;
        cues.append({ e.time, std::max(next, e.time), texts[e.text] });
    }
    return cues;
}

// ---- SRT and WebVTT ----

// One side of an arrow line: the first piece of "00:00:01,000 align:start".
std::optional<double> readCueTime(QStringView side)
{
    // Only the text up to the first space or tab is a time, so cue settings are ignored.
    // readClockTime accepts an optional hours field and a comma or a dot.
    const QStringView t = trimSpaceAndNewline(side);
    qsizetype end = 0;
    while (end < t.size() && t[end] != u' ' && t[end] != u'\t')
        ++end;
    if (end == 0)
        return std::nullopt;
    return captiontime::readClockTime(t.first(end));
}

// Position of the first "-->" at or after `from`, or -1 (a plain loop: lines are short).
qsizetype findArrow(QStringView line, qsizetype from = 0)
{
    const QChar* d = line.data();
    for (qsizetype i = from, n = line.size(); i + 2 < n; ++i) {
        if (d[i + 2] == u'>' && d[i + 1] == u'-' && d[i] == u'-')
            return i;
    }
    return -1;
}

bool isWebVttHeaderBlock(QStringView first)
{
    // The first-letter test spares ordinary cue blocks the string comparisons. A matching block is
    // dropped whole, even if it holds an arrow.
    const char16_t c = first.isEmpty() ? 0 : first[0].unicode();
    if (c != u'W' && c != u'S' && c != u'R' && c != u'N')
        return false;
    return first.startsWith(u"WEBVTT") || first == u"STYLE" || first.startsWith(u"STYLE ") || first == u"REGION"
        || first.startsWith(u"REGION ") || first == u"NOTE" || first.startsWith(u"NOTE ");
}

QList<ParsedCaption> parseCueBlocks(QStringView text, bool webVtt, const std::atomic<bool>* cancel)
{
    // Only the first line is removed. The rest of the header block, such as "Kind: captions", has
    // no arrow and is dropped later. A file without the header line is still read as cues.
    if (webVtt) {
        const qsizetype nl = text.indexOf(u'\n');
        const QStringView first = nl < 0 ? text : text.first(nl);
        if (trimSpace(first).startsWith(u"WEBVTT"))
            text = nl < 0 ? QStringView() : text.sliced(nl + 1);
    }

    // Once any timing line reads correctly, the kind becomes emptyCaptionFile. A file whose
    // timings are valid but whose cues have no text therefore reports itself as empty.
    Kind errorKind = Kind::invalidCaptionTimestamps;
    QList<ParsedCaption> cues;
    QVarLengthArray<QStringView, 8> block;

    const auto finishBlock = [&] {
        if (block.isEmpty())
            return;
        if (webVtt && isWebVttHeaderBlock(block.front())) {
            block.clear();
            return;
        }
        // Lines before the first arrow line, such as an SRT index or a cue identifier, are
        // skipped. A block with no arrow at all is dropped without error.
        qsizetype arrowLine = 0;
        qsizetype arrow = -1;
        for (; arrowLine < block.size(); ++arrowLine) {
            arrow = findArrow(block[arrowLine]);
            if (arrow >= 0)
                break;
        }
        if (arrow < 0) {
            block.clear();
            return;
        }
        const QStringView timing = block[arrowLine];
        // A single bad timing line aborts the whole parse: a second arrow, an unreadable time or a
        // start after the end all do this. A start equal to the end is accepted.
        if (findArrow(timing, arrow + 3) >= 0)
            throw LumaroError(Kind::invalidCaptionTimestamps);
        const auto start = readCueTime(timing.first(arrow));
        const auto end = readCueTime(timing.sliced(arrow + 3));
        if (!start || !end || *start > *end)
            throw LumaroError(Kind::invalidCaptionTimestamps);
        errorKind = Kind::emptyCaptionFile;

        QString cueText;
        // The block's remaining lines are joined with single spaces, so "Hello" and "world" become
        // "Hello world". Markup such as "<i>" is kept as written.
        for (qsizetype i = arrowLine + 1; i < block.size(); ++i) {
            if (block[i].isEmpty())
                continue;
            if (!cueText.isEmpty())
                cueText += u' ';
            cueText += block[i];
        }
        block.clear();
        if (!cueText.isEmpty())
            cues.append({ *start, *end, std::move(cueText) });
    };

    // A file that holds only the WebVTT header line leaves a null view here. Nothing is walked,
    // and the error is invalidCaptionTimestamps.
    if (!text.isNull()) {
        forEachLine(text, [&](QStringView rawLine) {
            const QStringView line = trimSpace(rawLine);
            if (line.isEmpty())
                finishBlock();
            else
                block.append(line);
        }, cancel);
    }
    // This flushes the last block when the text does not end with a blank line.
    finishBlock();

    if (cues.isEmpty())
        throw LumaroError(errorKind);
    return cues;
}

QList<ParsedCaption> parseText(QStringView content, CaptionFileType type, const std::atomic<bool>* cancel = nullptr)
{
    // One line break form: CR LF and lone CR become LF.
    QString normalizedStorage;
    QStringView text = content;
    if (content.contains(u'\r')) {
        normalizedStorage.reserve(content.size());
        const qsizetype n = content.size();
        qsizetype copied = 0;
        // For example, "a\r\n\rb" becomes "a\n\nb": the CR LF pair collapses into one LF and the
        // lone CR becomes another.
        for (qsizetype i = 0; i < n; ++i) {
            if (content[i] != u'\r')
                continue;
            normalizedStorage.append(content.sliced(copied, i - copied));
            normalizedStorage.append(u'\n');
            if (i + 1 < n && content[i + 1] == u'\n')
                ++i;
            copied = i + 1;
        }
        normalizedStorage.append(content.sliced(copied));
        text = normalizedStorage;
    }

    // Text made only of whitespace fails before either reader runs.
    if (trimSpaceAndNewline(text).isEmpty())
        throw LumaroError(Kind::emptyCaptionFile);

    switch (type) {
    case CaptionFileType::lrc:
        return parseLrc(text, cancel);
    case CaptionFileType::srt:
        return parseCueBlocks(text, false, cancel);
    case CaptionFileType::vtt:
        return parseCueBlocks(text, true, cancel);
    }
    // Only a type value outside the three handled cases reaches this line.
    throw LumaroError(Kind::unsupportedCaptionFile);
}

} // namespace

QList<ParsedCaption> parse(QStringView content, CaptionFileType type, const std::atomic<bool>* cancel)
{
    // A byte-order mark would keep the first line from being a time tag or the WebVTT header.
    if (content.startsWith(u'\uFEFF'))
        content = content.sliced(1);
    return parseText(content, type, cancel);
}

std::optional<QString> decodeText(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end is an error, not a pending state. The mark is kept by the decoder
    // and dropped here, so that exactly one is removed.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Any malformed sequence, including one cut off at the end, gives no value rather than
    // replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(u'\uFEFF'))
        text.remove(0, 1);
    return text;
}

QByteArray readAtMost(QIODevice& file, qint64 limit)
{
    qsizetype used = 0;
    // The buffer starts at the reported size (clamped to the limit) plus one byte. That spare byte
    // lets the read that sees end of file run without a resize. A device reporting size 0 starts
    // with one byte and grows.
    QByteArray bytes(qsizetype(std::clamp<qint64>(file.size(), 0, limit) + 1), Qt::Uninitialized);
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit)
                break;
            // The file grew since it was measured.
            bytes.resize(qsizetype(std::min<qint64>(qint64(used) * 2, limit + 1)));
        }
        const qint64 n = file.read(bytes.data() + used, bytes.size() - used);
        if (n <= 0)
            break;
        used += qsizetype(n);
    }
    bytes.truncate(used);
    return bytes;
}

QByteArray readFile(const QString& filePath)
{
    // Regular files only: a device or a pipe could never end.
    const QFileInfo info(filePath);
    if (!info.isFile() || info.size() > maximumFileSize)
        throw LumaroError(Kind::failedToReadCaptionFile);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw LumaroError(Kind::failedToReadCaptionFile);
    // One byte past the limit tells a file that grew since it was measured.
    const QByteArray bytes = readAtMost(file, maximumFileSize);
    // A read that fails partway also fails here, because readAtMost returns the bytes it had and
    // leaves the error on the file.
    if (file.error() != QFileDevice::NoError || bytes.size() > maximumFileSize)
        throw LumaroError(Kind::failedToReadCaptionFile);
    return bytes;
}

QList<ParsedCaption> parseFile(const QString& filePath, CaptionFileType type)
{
    // This path passes no cancel flag and checks only maximumFileSize, not the import limit.
    const auto text = decodeText(readFile(filePath));
    if (!text)
        throw LumaroError(Kind::failedToReadCaptionFile);
    return parseText(*text, type);
}

} // namespace lumaro::CaptionParser
