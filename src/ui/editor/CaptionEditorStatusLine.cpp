/*
 * Draws one right-aligned message with a symbol, both coloured by the message kind; setMessage
 * stores the text and kind and schedules a repaint that reads them.
 */
#include "ui/editor/CaptionEditorStatusLine.h"

#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"

#include <QPainter>

namespace lumaro {

CaptionEditorStatusLine::CaptionEditorStatusLine(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CaptionEditorStatusLine::setMessage(const QString& message, CaptionEditorMessageKind kind)
{
    // An unchanged message and kind return early, with no tooltip reset or repaint.
    if (message == m_message && kind == m_kind)
        return;
    m_message = message;
    m_kind = kind;
    // The tooltip keeps the full text, since painting may elide it.
    setToolTip(message);
    update();
}

void CaptionEditorStatusLine::paintEvent(QPaintEvent*)
{
    // An empty message draws nothing, not even the symbol.
    if (m_message.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    QColor color = LumaroStyle::secondaryText(scheme);
    // The status kind keeps secondary text and the checkmark; warning and error replace both.
    QString symbol = QStringLiteral("checkmark.circle");
    if (m_kind == CaptionEditorMessageKind::warning) {
        color = LumaroStyle::warning(scheme);
        symbol = QStringLiteral("exclamationmark.triangle");
    } else if (m_kind == CaptionEditorMessageKind::error) {
        color = LumaroStyle::danger(scheme);
        symbol = QStringLiteral("xmark.octagon");
    }
    const QFont font = LumaroStyle::font(TextStyle::caption);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const double symbolSize = 12;
    // Text gets the width left after the 12-wide symbol and its 6 gap, never below zero: width 100
    // leaves 82.
    const double maxText = std::max(0.0, width() - symbolSize - 6);
    const QString text = metrics.elidedText(m_message, Qt::ElideRight, maxText);
    const double textWidth = metrics.horizontalAdvance(text);
    const double right = width();
    const QRectF textRect(right - textWidth, 0, textWidth, height());
    p.setPen(color);
    p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, text);
    // The symbol sits 6 left of the text, centred vertically: height 24 puts its top at 6.
    LumaroIcons::paint(p, QRectF(textRect.left() - 6 - symbolSize, (height() - symbolSize) / 2, symbolSize, symbolSize),
        symbol, color);
}

} // namespace lumaro
