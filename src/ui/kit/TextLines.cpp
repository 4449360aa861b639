#include "ui/kit/TextLines.h"
#include "ui/kit/LineBreaks.h"

#include <QCache>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <unicode/uchar.h>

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

// Lays `layout` out as one line that never wraps.
QTextLine singleLine(QTextLayout& layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

double oneLineHeight(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    const QTextLine line = singleLine(layout);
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

// A text, its font, its width and its number of lines: one laid out text.
struct LaidOutTextKey {
    QString text;
    QFont font;
    double width;
    int maxLines;
    bool operator==(const LaidOutTextKey&) const = default;
};

size_t qHash(const LaidOutTextKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.maxLines);
}

// A piece of text in a font: a grapheme cluster measured, or a line shaped for drawing.
struct PieceKey {
    QString text;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool operator==(const PieceKey&) const = default;
};

size_t qHash(const PieceKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, int(key.direction));
}

// A grapheme cluster (or a run of text between emoji) on a line of its own: its advance and the line's extent
// above and below the baseline; whether it is drawn from the emoji font.
struct ClusterMetrics {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    bool emojiFont = false;
};

// A line shaped once, drawn as its glyphs.
struct ShapedLine {
    QList<QGlyphRun> runs;
    double width = 0;
    double height = 0;
};

// What a string holds in memory, its header included.
qint64 bytesOf(const QString& text)
{
    return 32 + text.size() * qint64(sizeof(QChar));
}

// What a cache's node costs besides its key and object: the hash node, the list links, the font's handle.
constexpr qint64 nodeBytes = 96;

// The layouts, clusters and shaped lines one thread keeps, each cache weighed in bytes: 16 MB in all,
// whatever the texts.
constexpr qint64 laidOutBytes = 8 << 20;
constexpr qint64 clusterBytes = 2 << 20;
constexpr qint64 shapedBytes = 6 << 20;

std::atomic<int> fontGeneration { 0 };
std::atomic<bool> watchingFonts { false };

struct LayoutCaches {
    QCache<LaidOutTextKey, TextLines> laidOut { laidOutBytes };
    QCache<PieceKey, ClusterMetrics> clusters { clusterBytes };
    QCache<PieceKey, ShapedLine> shaped { shapedBytes };
    int generation = 0;
};

// This thread's caches, emptied when the fonts changed (an added font can take over any character).
LayoutCaches& caches()
{
    if (!watchingFonts.load(std::memory_order_acquire) && qGuiApp && !watchingFonts.exchange(true))
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
            [] { fontGeneration.fetch_add(1); }, Qt::DirectConnection);
    thread_local LayoutCaches caches;
    if (const int now = fontGeneration.load(); caches.generation != now) {
        caches.laidOut.clear();
        caches.clusters.clear();
        caches.shaped.clear();
        caches.generation = now;
    }
    return caches;
}

qint64 bytesOf(const LaidOutTextKey& key, const TextLines& lines)
{
    qint64 bytes = nodeBytes + sizeof(LaidOutTextKey) + sizeof(TextLines) + bytesOf(key.text)
        + lines.heights.size() * qint64(sizeof(double));
    for (const QString& line : lines.lines)
        bytes += qint64(sizeof(QString)) + bytesOf(line);
    return bytes;
}

// Whether a character asks for a colour emoji: one of the emoji planes, a symbol shown as an emoji by default (⭐, ✅,
// ⚡), the emoji form of a symbol (U+FE0F), a keycap (U+20E3).
bool isEmojiCharacter(char32_t u)
{
    if ((u >= 0x1F000 && u < 0x1FC00) || u == 0xFE0F || u == 0x20E3)
        return true;
    // The first of them is U+231A (⌚).
    return u >= 0x231A && u < 0x10000 && u_hasBinaryProperty(UChar32(u), UCHAR_EMOJI_PRESENTATION);
}

bool containsEmoji(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (isEmojiCharacter(u))
            return true;
    }
    return false;
}

// Whether the text holds characters of a colour emoji font. Qt reads such a glyph's size by decoding its
// picture, on every shaping and again for each line it breaks: such texts are measured an emoji at a time, and
// the text between emoji a run at a time.
bool hasEmoji(const QString& text)
{
    return containsEmoji(text);
}

// The installed colour emoji font. Qt takes each character from the first font that has it, so the joiners and
// variation selectors of a joined emoji (a rainbow flag, a family) can come from another font than its pictures,
// which then show as their parts: an emoji is drawn from this font alone.
const QString& emojiFamily()
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        if (families.contains(QStringLiteral("Noto Color Emoji")))
            return QStringLiteral("Noto Color Emoji");
        for (const QString& name : families)
            if (name.contains(QStringLiteral("Color Emoji"), Qt::CaseInsensitive))
                return name;
        return QString();
    }();
    return family;
}

QFont inEmojiFont(QFont font)
{
    font.setFamilies({ emojiFamily() });
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

ClusterMetrics measuredLine(const QString& text, const QFont& font)
{
    ClusterMetrics metrics;
    QTextLayout layout(text, font);
    const QTextLine line = singleLine(layout);
    if (line.isValid())
        metrics = { line.horizontalAdvance(), line.ascent(), line.descent() };
    return metrics;
}

// An emoji in the emoji font alone, if that font has all of it (no glyph missing).
std::optional<ClusterMetrics> inEmojiFont(const QString& cluster, const QFont& font)
{
    if (emojiFamily().isEmpty())
        return std::nullopt;
    QTextLayout layout(cluster, inEmojiFont(font));
    const QTextLine line = singleLine(layout);
    if (!line.isValid())
        return std::nullopt;
    for (const QGlyphRun& run : line.glyphRuns())
        if (run.glyphIndexes().contains(0u))
            return std::nullopt;
    return ClusterMetrics { line.horizontalAdvance(), line.ascent(), line.descent(), true };
}

// A grapheme cluster, or a run of text without emoji, measured once per font.
ClusterMetrics clusterMetrics(const QString& cluster, const QFont& font)
{
    QCache<PieceKey, ClusterMetrics>& cache = caches().clusters;
    PieceKey key { cluster, font };
    if (const ClusterMetrics* found = cache.object(key))
        return *found;
    std::optional<ClusterMetrics> metrics;
    if (containsEmoji(cluster))
        metrics = inEmojiFont(cluster, font);
    if (!metrics)
        metrics = measuredLine(cluster, font);
    const qint64 bytes = nodeBytes + sizeof(PieceKey) + sizeof(ClusterMetrics) + bytesOf(cluster);
    cache.insert(std::move(key), new ClusterMetrics(*metrics), bytes);
    return *metrics;
}

// The emoji of a line the emoji font draws, as (start, length) ranges.
QList<std::pair<qsizetype, qsizetype>> emojiRanges(const QString& line, const QFont& font)
{
    QList<std::pair<qsizetype, qsizetype>> ranges;
    if (!hasEmoji(line) || emojiFamily().isEmpty())
        return ranges;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        const QStringView cluster = QStringView(line).mid(start, end - start);
        if (containsEmoji(cluster) && clusterMetrics(cluster.toString(), font).emojiFont)
            ranges.append({ start, end - start });
        start = end;
    }
    return ranges;
}

// A paragraph cut into grapheme clusters, each measured once per font: its lines are broken by the sums of
// their clusters' advances, as Qt breaks them (at the line break opportunities, anywhere in a word longer
// than a line), without shaping the paragraph again for every width.
class ClusterParagraph {
public:
    ClusterParagraph(const QString& text, const QFont& font)
        : m_text(text)
        , m_font(font)
    {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        qsizetype runStart = 0; // the first cluster of the run without emoji that goes on
        for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
            const QString cluster = text.mid(start, end - start);
            if (containsEmoji(cluster)) {
                measureRun(runStart, m_clusters.size());
                appendEmoji(start, cluster);
                runStart = m_clusters.size();
            } else {
                m_clusters.push_back({ start, end, clusterMetrics(cluster, font), cluster.front().isSpace() });
            }
            start = end;
        }
        measureRun(runStart, m_clusters.size());
        m_breakBefore.fill(false, text.size() + 1);
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        for (qsizetype at = breaks.toNextBoundary(); at > 0; at = breaks.toNextBoundary())
            m_breakBefore[at] = true;
    }

    qsizetype clusterCount() const { return m_clusters.size(); }
    qsizetype startOf(qsizetype cluster) const
    {
        return cluster < clusterCount() ? m_clusters[cluster].start : m_text.size();
    }

    // The end (a cluster index) of the line that starts at cluster `from`.
    qsizetype lineEnd(qsizetype from, double width) const
    {
        double advance = 0;
        qsizetype lastBreak = -1;
        for (qsizetype c = from; c < clusterCount(); ++c) {
            const Cluster& cluster = m_clusters[c];
            if (c > from && m_breakBefore[cluster.start])
                lastBreak = c;
            // Spaces at a line's end hang past it.
            if (c > from && !cluster.space && advance + cluster.metrics.width > width)
                return lastBreak > from ? lastBreak : c;
            advance += cluster.metrics.width;
        }
        return clusterCount();
    }

    // The text of clusters [from, to) without spaces at its end (nor at its start, if asked) and without joiners;
    // its height and width.
    struct Piece {
        QString text;
        double height = 0;
        double width = 0;
    };
    Piece piece(qsizetype from, qsizetype to, bool trimStart = false) const
    {
        while (trimStart && from < to && m_clusters[from].space)
            ++from;
        while (to > from && m_clusters[to - 1].space)
            --to;
        Piece made;
        double ascent = QFontMetricsF(m_font).ascent();
        double descent = QFontMetricsF(m_font).descent();
        for (qsizetype c = from; c < to; ++c) {
            ascent = std::max(ascent, m_clusters[c].metrics.ascent);
            descent = std::max(descent, m_clusters[c].metrics.descent);
            made.width += m_clusters[c].metrics.width;
        }
        made.text = withoutWordJoiners(m_text.mid(startOf(from), startOf(to) - startOf(from)));
        made.height = ascent + descent;
        return made;
    }

    // Clusters [from, end) cut to `width` with "…" at the end, or whole when they fit and no ellipsis is asked for.
    Piece elided(qsizetype from, double width, bool ellipsisAnyway) const
    {
        Piece whole = piece(from, clusterCount(), from > 0);
        if (!ellipsisAnyway && whole.width <= width)
            return whole;
        const QString ellipsis(QChar(0x2026));
        const ClusterMetrics dots = clusterMetrics(ellipsis, m_font);
        double advance = dots.width;
        qsizetype to = from;
        while (to < clusterCount() && advance + m_clusters[to].metrics.width <= width)
            advance += m_clusters[to++].metrics.width;
        Piece cut = piece(from, to, from > 0);
        cut.text += ellipsis;
        cut.width += dots.width;
        cut.height = std::max(cut.height, dots.ascent + dots.descent);
        return cut;
    }

    // The paragraph's advance on one line.
    double width() const
    {
        double sum = 0;
        for (const Cluster& cluster : m_clusters)
            sum += cluster.metrics.width;
        return sum;
    }

private:
    // The text between two emoji is as wide as it is shaped whole (letters joined, pairs kerned), not as its
    // clusters alone: its clusters share that width in the measure of their own.
    void measureRun(qsizetype from, qsizetype to)
    {
        if (to - from < 2)
            return;
        double alone = 0;
        for (qsizetype c = from; c < to; ++c)
            alone += m_clusters[c].metrics.width;
        const double whole
            = clusterMetrics(m_text.mid(m_clusters[from].start, m_clusters[to - 1].end - m_clusters[from].start), m_font)
                  .width;
        if (alone <= 0)
            return;
        for (qsizetype c = from; c < to; ++c)
            m_clusters[c].metrics.width *= whole / alone;
    }

    // An emoji cluster. Emoji joined by U+200D that the emoji font has no one picture for (a run of 😀 joined) are
    // drawn side by side: each part is then a cluster of its own, so that a line may break between them.
    void appendEmoji(qsizetype start, const QString& cluster)
    {
        const ClusterMetrics whole = clusterMetrics(cluster, m_font);
        const qsizetype firstJoiner = cluster.indexOf(QChar(0x200D));
        if (firstJoiner < 0 || firstJoiner + 1 >= cluster.size()
            || whole.width <= 1.5 * clusterMetrics(cluster.left(firstJoiner + 1), m_font).width) {
            m_clusters.push_back({ start, start + cluster.size(), whole, false });
            return;
        }
        // Each part keeps the joiner after it; the parts share the whole's width in the measure of their own.
        const qsizetype first = m_clusters.size();
        double alone = 0;
        for (qsizetype from = 0; from < cluster.size();) {
            const qsizetype joiner = cluster.indexOf(QChar(0x200D), from);
            const qsizetype to = joiner < 0 ? cluster.size() : joiner + 1;
            const ClusterMetrics part = clusterMetrics(cluster.mid(from, to - from), m_font);
            alone += part.width;
            m_clusters.push_back({ start + from, start + to, part, false });
            from = to;
        }
        for (qsizetype c = first; c < m_clusters.size(); ++c) {
            if (alone > 0)
                m_clusters[c].metrics.width *= whole.width / alone;
            m_clusters[c].metrics.ascent = std::max(m_clusters[c].metrics.ascent, whole.ascent);
            m_clusters[c].metrics.descent = std::max(m_clusters[c].metrics.descent, whole.descent);
        }
    }

    struct Cluster {
        qsizetype start;
        qsizetype end;
        ClusterMetrics metrics;
        bool space;
    };
    QString m_text;
    QFont m_font;
    QList<Cluster> m_clusters;
    QList<bool> m_breakBefore;
};

TextLines layOutByClusters(const QString& text, const QFont& font, double width, int maxLines)
{
    TextLines result;
    const QStringList paragraphs = text.split(u'\n');
    if (maxLines == 1) {
        const ClusterParagraph first(paragraphs.first(), font);
        const auto shown = first.elided(0, width, paragraphs.size() > 1);
        result.lines << shown.text;
        result.heights << shown.height;
        result.truncated = paragraphs.size() > 1 || shown.text != chopTrailingSpaces(paragraphs.first());
        return result;
    }
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const ClusterParagraph paragraph(withPhraseLineBreaks(paragraphs[p]), font);
        qsizetype from = 0;
        do {
            const qsizetype to = paragraph.lineEnd(from, width);
            const bool more = to < paragraph.clusterCount() || p + 1 < paragraphs.size();
            if (result.lines.size() == maxLines - 1 && more) {
                // The last line that is shown takes the rest of its paragraph, cut to fit; an ellipsis says that
                // more follows.
                const auto shown = paragraph.elided(from, width, to >= paragraph.clusterCount());
                result.lines << shown.text;
                result.heights << shown.height;
                result.truncated = true;
                return result;
            }
            const auto shown = paragraph.piece(from, to);
            result.lines << shown.text;
            result.heights << shown.height;
            from = to;
        } while (from < paragraph.clusterCount());
    }
    return result;
}

TextLines layOutUncached(const QString& source, const QFont& font, double width, int maxLines)
{
    TextLines result;
    if (maxLines <= 0)
        return result;
    const QString text = withPlainLineBreaks(source);
    if (hasEmoji(text))
        return layOutByClusters(text, font, std::max(width, 1.0), maxLines);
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

// A line laid out as it is drawn: a paragraph of `direction`, never wrapped, its emoji from the emoji font.
QTextLine drawnLine(QTextLayout& layout, const QFont& font, Qt::LayoutDirection direction)
{
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    // A paragraph takes the direction it is shown in, not that of its first letter.
    option.setTextDirection(direction);
    layout.setTextOption(option);
    if (const auto emoji = emojiRanges(layout.text(), font); !emoji.isEmpty()) {
        QTextCharFormat format;
        format.setFontFamilies(QStringList { emojiFamily() });
        format.setFontStyleStrategy(QFont::NoFontMerging);
        QList<QTextLayout::FormatRange> ranges;
        for (const auto& [start, length] : emoji)
            ranges.append({ int(start), int(length), format });
        layout.setFormats(ranges);
    }
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

ShapedLine shapedLine(const QString& line, const QFont& font, Qt::LayoutDirection direction)
{
    QCache<PieceKey, ShapedLine>& cache = caches().shaped;
    PieceKey key { line, font, direction };
    if (const ShapedLine* found = cache.object(key))
        return *found;
    auto* made = new ShapedLine;
    QTextLayout layout(line, font);
    const QTextLine laidOut = drawnLine(layout, font, direction);
    qint64 bytes = nodeBytes + sizeof(PieceKey) + sizeof(ShapedLine) + bytesOf(line);
    if (laidOut.isValid()) {
        made->width = laidOut.naturalTextWidth();
        made->height = laidOut.height();
        made->runs = laidOut.glyphRuns();
        for (const QGlyphRun& run : std::as_const(made->runs))
            bytes += 64 + run.glyphIndexes().size() * qint64(sizeof(quint32) + sizeof(QPointF));
    }
    const ShapedLine shaped = *made;
    cache.insert(std::move(key), made, bytes);
    return shaped;
}

} // namespace

TextLines TextLines::layOut(const QString& text, const QFont& font, double width, int maxLines)
{
    // Layouts ask a label for its height at the same widths over and over, and screens rebuild their labels on
    // every refresh: each text is laid out once per font, width and number of lines.
    QCache<LaidOutTextKey, TextLines>& cache = caches().laidOut;
    LaidOutTextKey key { text, font, width, maxLines };
    if (const TextLines* found = cache.object(key))
        return *found;
    TextLines result = layOutUncached(text, font, width, maxLines);
    const qint64 bytes = bytesOf(key, result);
    cache.insert(std::move(key), new TextLines(result), bytes);
    return result;
}

qint64 TextLines::cachedBytes()
{
    const LayoutCaches& held = caches();
    return held.laidOut.totalCost() + held.clusters.totalCost() + held.shaped.totalCost();
}

namespace {

// One line drawn with its top at `top`, starting at `edge` (ending there, if `rightEdge`). On screen, the glyphs
// shaped once per line: a colour emoji's are dear to shape on every paint. Any other device (a printer, a recording)
// gets the text itself.
void drawOneLine(QPainter& painter, const QString& text, const QFont& font, Qt::LayoutDirection direction,
    double edge, double top, bool rightEdge)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) {
        QTextLayout layout(text, font);
        const QTextLine line = drawnLine(layout, font, direction);
        const double width = line.isValid() ? line.naturalTextWidth() : 0.0;
        layout.draw(&painter, QPointF(rightEdge ? edge - width : edge, top));
        return;
    }
    const ShapedLine shaped = shapedLine(text, font, direction);
    const double x = rightEdge ? edge - shaped.width : edge;
    for (const QGlyphRun& run : shaped.runs)
        painter.drawGlyphRun(QPointF(x, top), run);
}

} // namespace

void TextLines::draw(QPainter& painter, const QRect& rect, const QFont& font, Qt::LayoutDirection direction) const
{
    int y = rect.top();
    const bool rightToLeft = direction == Qt::RightToLeft;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        drawOneLine(painter, lines[i], font, direction, rightToLeft ? rect.right() + 1 : rect.left(), y, rightToLeft);
        y += rowHeight(heights[i], font);
    }
}

void TextLines::drawLine(QPainter& painter, const QRectF& box, const QString& line, const QFont& font,
    Qt::Alignment alignment, Qt::LayoutDirection direction)
{
    const ShapedLine shaped = shapedLine(line, font, direction);
    // On whole pixels, as a label's text lies.
    const double top = std::round(box.top() + (box.height() - shaped.height) / 2);
    alignment = QStyle::visualAlignment(direction, alignment & Qt::AlignHorizontal_Mask);
    if (alignment & Qt::AlignHCenter)
        drawOneLine(painter, line, font, direction, std::round(box.center().x() - shaped.width / 2), top, false);
    else if (alignment & Qt::AlignRight)
        drawOneLine(painter, line, font, direction, box.right(), top, true);
    else
        drawOneLine(painter, line, font, direction, box.left(), top, false);
}

double TextLines::naturalWidth(const QString& text, const QFont& font)
{
    const QString line = withPlainLineBreaks(text).replace(u'\n', u' ');
    if (!hasEmoji(line)) {
        const QFontMetricsF metrics(font);
        const double advance = metrics.horizontalAdvance(line);
        if (primaryFontHasAll(line, font))
            return advance;
        // Glyphs of fallback fonts (Japanese, Chinese): as wide as a line is cut by (layOut), which may be a pixel
        // more than the advance, unhinted (a scale of 2).
        return std::max(advance,
            metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, line).width());
    }
    return ClusterParagraph(line, font).width();
}

} // namespace lumaro
