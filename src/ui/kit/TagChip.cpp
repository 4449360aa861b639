/*
 * Paints a one-line tag as a filled capsule whose size follows its title in the kit's caption
 * font. chipSize gives the natural size from the title with line breaks turned into spaces.
 * shownTitle lays that same line out in the width the chip actually received, eliding it when
 * squeezed, and paintEvent fills the capsule and draws that line centred inside the padding.
 */
#include "ui/kit/TagChip.h"

#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TextLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace lumaro {

TagChip::TagChip(const QString& title, const QColor& foreground, const QColor& background, QWidget* parent)
    : QWidget(parent), m_title(title), m_foreground(foreground), m_background(background)
{
    // Leaves the corners outside the capsule transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    // Horizontally the chip may shrink below its hint but never grows past it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(title);
}

QFont TagChip::chipFont()
{
    return LumaroStyle::font(TextStyle::caption2, QFont::Medium);
}

QSize TagChip::chipSize(const QString& title)
{
    const QFontMetricsF fm(chipFont());
    // One line: line breaks in a title are shown as spaces.
    QString line = title;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Natural width rounded up plus padding on both sides; height is the font height rounded up
    // plus padding above and below.
    return QSize(int(std::ceil(TextLines::naturalWidth(line, chipFont()))) + 2 * horizontalPadding,
                 int(std::ceil(fm.height())) + 2 * verticalPadding);
}

void TagChip::setTitle(const QString& title)
{
    // An unchanged title skips relayout and repaint.
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    // A new title can change the size hint, so layouts are told; new colours only need a repaint.
    updateGeometry();
    update();
}

void TagChip::setColors(const QColor& foreground, const QColor& background)
{
    m_foreground = foreground;
    m_background = background;
    update();
}

QSize TagChip::sizeHint() const
{
    return chipSize(m_title);
}

QSize TagChip::minimumSizeHint() const
{
    // A squeezed chip elides its title instead of wrapping.
    const QSize full = chipSize(m_title);
    // With a full size of 80×19, the minimum is 33×19 (19 + 2·7), enough for an ellipsis.
    return QSize(std::min(full.width(), full.height() + 2 * horizontalPadding), full.height());
}

QString TagChip::shownTitle() const
{
    QString line = m_title;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // maxLines 1 yields at most one elided line; value(0) gives an empty string if none comes
    // back.
    return TextLines::layOut(line, chipFont(), std::max(0, width() - 2 * horizontalPadding), 1).lines.value(0);
}

void TagChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Half the height as radius makes both ends semicircles.
    const double radius = r.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(r, radius, radius);
    painter.fillPath(capsule, m_background);

    const QFont font = chipFont();
    painter.setFont(font);
    painter.setPen(m_foreground);
    const QRectF textRect = r.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    // The kit's line, centred: a joined emoji in a tag is one picture.
    TextLines::drawLine(painter, textRect, shownTitle(), font, Qt::AlignHCenter);
}

} // namespace lumaro
