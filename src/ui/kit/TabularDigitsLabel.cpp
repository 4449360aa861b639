/*
 * Measures and paints one line of text in which each single-character ASCII digit sits in a fixed
 * cell, while all other text is measured and drawn in runs at its natural advance. advance and
 * draw walk the same grapheme sequence with the same rule, so the total width used for alignment
 * matches the x that painting reaches. TabularDigitsLabel uses advance for its size hint and draw
 * for painting, both with its current font and text.
 */
#include "ui/kit/TabularDigitsLabel.h"

#include "support/Text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lumaro {

namespace {

// Only a grapheme of exactly one UTF-16 unit in 0–9 counts, so a digit carrying a combining mark
// is a longer grapheme and keeps its own advance.
bool isDigit(const QString& piece)
{
    return piece.size() == 1 && piece.at(0) >= u'0' && piece.at(0) <= u'9';
}

} // namespace

double TabularDigits::digitAdvance(const QFont& font)
{
    const QFontMetricsF metrics(font);
    // If '1' advances 5.2 and '0' advances 6.8, every digit cell is 6.8 wide.
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

double TabularDigits::advance(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double digit = digitAdvance(font);
    double width = 0;
    QString run;
    // Non-digit graphemes collect in run and are measured together, so kerning inside the run
    // counts, and each digit closes the run: "a1b" gives advance("a") + cell + advance("b").
    for (const QString& piece : graphemes(text)) {
        if (isDigit(piece)) {
            width += metrics.horizontalAdvance(run) + digit;
            run.clear();
        } else {
            run += piece;
        }
    }
    // Adds the run after the last digit, which is empty when the text ends in a digit.
    return width + metrics.horizontalAdvance(run);
}

void TabularDigits::draw(
    QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    const double digit = digitAdvance(font);
    const double total = advance(text, font);
    double x = rect.left();
    // Right is tested before centre, so flags holding both align right, and neither means the text
    // starts at the left edge; text wider than rect starts left of it.
    if (alignment & Qt::AlignRight)
        x = rect.right() - total;
    else if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - total / 2;
    // Centres a line box of the font's height in rect and puts the baseline one ascent below that
    // box's top.
    const double baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    painter.save();
    painter.setFont(font);
    QString run;
    // Draws the pending run at x and moves x by the same measured width that advance counted.
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        painter.drawText(QPointF(x, baseline), run);
        x += metrics.horizontalAdvance(run);
        run.clear();
    };
    for (const QString& piece : graphemes(text)) {
        if (!isDigit(piece)) {
            run += piece;
            continue;
        }
        flush();
        // Each digit centred in its cell.
        painter.drawText(QPointF(x + (digit - metrics.horizontalAdvance(piece)) / 2, baseline), piece);
        x += digit;
    }
    // Draws the text after the last digit.
    flush();
    painter.restore();
}

TabularDigitsLabel::TabularDigitsLabel(QWidget* parent)
    : QLabel(parent)
{
    // Plain text, so the label's text is taken as literal characters, which is how draw paints it.
    setTextFormat(Qt::PlainText);
}

int TabularDigitsLabel::advance(const QString& text) const
{
    // Rounded up so the integer width never drops the last fractional pixel.
    return int(std::ceil(TabularDigits::advance(text, font())));
}

QSize TabularDigitsLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // Height is the font's line height rounded up, plus the top and bottom margins.
    return QSize(advance(text()) + m.left() + m.right(), int(std::ceil(QFontMetricsF(font()).height())) + m.top() + m.bottom());
}

void TabularDigitsLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Takes the disabled colour group while the widget is disabled.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Keeps overflowing text, such as right-aligned text wider than the contents, out of the
    // margins.
    painter.setClipRect(contentsRect());
    TabularDigits::draw(painter, contentsRect(), text(), font(), alignment());
}

} // namespace lumaro
