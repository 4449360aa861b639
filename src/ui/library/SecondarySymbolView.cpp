/*
 * Paints one symbol in the secondary text colour, centred in a fixed square sized from the given
 * symbol size; setSymbol swaps the symbol and schedules a repaint.
 */
#include "ui/library/SecondarySymbolView.h"

#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"

#include <QPainter>
#include <QtMath>

namespace lumaro {

SecondarySymbolView::SecondarySymbolView(const QString& symbol, int size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(size)
{
    // Side is the icon box for this size, rounded up, plus two pixels.
    const int side = qCeil(LumaroIcons::boxForFontSize(size)) + 2;
    setFixedSize(side, side);
}

void SecondarySymbolView::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void SecondarySymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour scheme is read at each paint, not stored.
    LumaroIcons::paint(painter, LumaroIcons::boxAround(QRectF(rect()).center(), m_size), m_symbol,
        LumaroStyle::secondaryText(LumaroStyle::colorScheme(this)));
}

} // namespace lumaro
