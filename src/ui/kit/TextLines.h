#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QPainter;
class QRect;
class QRectF;

namespace lumaro {

// Text wrapped to a width in at most a number of lines, as it is drawn: the shown lines, the height of each as
// laid out, and whether text was left over (the last line then ends in "…"). Line breaks in the text start new
// lines. Heights come from the laid-out lines, not from the font's own metrics: glyphs the font lacks (Chinese,
// Japanese) come from a fallback font with taller lines. An emoji, joined ones too, is drawn as one picture of the
// colour emoji font where that font has it.
struct TextLines {
    QStringList lines;
    QList<double> heights;
    bool truncated = false;

    double height() const;
    // Each line at least the font's line spacing and a whole pixel high, so rows of Latin text keep their
    // rhythm; the sum of these.
    static int rowHeight(double laidOut, const QFont& font);
    int rowsHeight(const QFont& font) const;
    // Draws the lines from the top left of `rect` (its top right for right to left), each in a row of
    // rowHeight(), each line a paragraph of `direction`.
    void draw(QPainter& painter, const QRect& rect, const QFont& font,
        Qt::LayoutDirection direction = Qt::LeftToRight) const;

    // One line of layOut(...) drawn in `box` as a label draws it: centred from top to bottom, placed from side to side
    // by `alignment` (left, right or centre).
    static void drawLine(QPainter& painter, const QRectF& box, const QString& line, const QFont& font,
        Qt::Alignment alignment = Qt::AlignLeft, Qt::LayoutDirection direction = Qt::LeftToRight);

    static TextLines layOut(const QString& text, const QFont& font, double width, int maxLines);
    // The width of the text on one line (line breaks count as spaces), as these lines measure it: without shaping
    // a text of many emoji whole.
    static double naturalWidth(const QString& text, const QFont& font);
    // layOut(...).rowsHeight(font), without laying out what the font's own characters make plain.
    static int rowsHeight(const QString& text, const QFont& font, double width, int maxLines);
    // What this thread keeps of laid-out and shaped text, in bytes (at most 16 MB); emptied when the fonts change.
    static qint64 cachedBytes();
};

} // namespace lumaro
