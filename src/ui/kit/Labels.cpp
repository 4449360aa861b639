/*
 * Shows plain text in a colour taken from the scheme. LumaroLabel keeps the whole text apart from
 * what it shows: setFullText stores the text, and refit works out the shown text from the options.
 * That shown text is cut to the width when eliding, given joiners when wrapping, or left as it is.
 * An eliding label asks its layout for no width and refits on every resize. Its colour is set
 * again at polish and on every palette change.
 */
#include "ui/kit/Labels.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/TextLines.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>

namespace lumaro {

SchemeColouredLabel::SchemeColouredLabel(QColor (*colour)(ColorScheme), QWidget* parent)
    : QLabel(parent)
    , m_colour(colour)
{
    // Text from files or services is never read as rich text or markup.
    setTextFormat(Qt::PlainText);
}

bool SchemeColouredLabel::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        applyColour();
    return QLabel::event(event);
}

void SchemeColouredLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColour();
    QLabel::changeEvent(event);
}

void SchemeColouredLabel::applyColour()
{
    if (!m_colour)
        return;
    QPalette palette = this->palette();
    const QColor colour = m_colour(LumaroStyle::colorScheme(parentWidget() ? parentWidget() : this));
    // setPalette sends a PaletteChange, which calls applyColour again; this comparison is what
    // stops that second call from looping.
    if (palette.color(QPalette::WindowText) != colour) {
        palette.setColor(QPalette::WindowText, colour);
        setPalette(palette);
    }
}

LumaroLabel::LumaroLabel(const QString& text, const QFont& font, LumaroLabelOptions options, QWidget* parent)
    : SchemeColouredLabel(options.colour, parent)
    , m_options(options)
{
    setFont(font);
    // Eliding wins over wrapping: a label with both set stays on one line.
    setWordWrap(options.wraps && !options.elide);
    setFullText(text);
}

void LumaroLabel::setFullText(const QString& text)
{
    m_fullText = text;
    if (m_options.fullTextAsToolTip)
        setToolTip(text);
    refit();
}

QSize LumaroLabel::sizeHint() const
{
    if (!m_options.elide)
        return QLabel::sizeHint();
    // A width of 0 lets a layout squeeze the label as narrow as it likes; refit then cuts the text
    // to whatever width it gets.
    return { 0, QLabel::sizeHint().height() };
}

QSize LumaroLabel::minimumSizeHint() const
{
    if (!m_options.elide)
        return QLabel::minimumSizeHint();
    return { 0, QLabel::minimumSizeHint().height() };
}

void LumaroLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_options.elide)
        refit();
}

void LumaroLabel::refit()
{
    // A negative width is clamped to 0. Without elide or wraps, the shown text is the full text
    // unchanged.
    QString shown = m_fullText;
    if (m_options.elide == Qt::ElideRight) // cut as the kit's layouts cut: an emoji's shaping once per width
        shown = TextLines::layOut(singleLine(m_fullText), font(), std::max(0, width()), 1).lines.value(0);
    else if (m_options.elide)
        shown = QFontMetricsF(font()).elidedText(singleLine(m_fullText), *m_options.elide, std::max(0, width()));
    else if (m_options.wraps)
        shown = withPhraseLineBreaks(m_fullText);
    // A resize that cuts the same way leaves the text and the accessible name as they are.
    if (shown == text())
        return;
    setText(shown);
    // Screen readers read the text itself, not the joiners nor a cut.
    if (shown != m_fullText || !accessibleName().isEmpty())
        setAccessibleName(m_fullText);
}

LumaroLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, LumaroLabelOptions options)
{
    return new LumaroLabel(text, font, options, parent);
}

} // namespace lumaro
