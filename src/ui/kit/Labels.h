#pragma once

#include "ui/kit/LumaroStyle.h"

#include <QLabel>
#include <optional>

namespace lumaro {

// Plain text in a colour of the scheme it is shown in (the kit's secondary text, say): set when the
// label is polished and again when its palette changes (a switch between light and dark).
class SchemeColouredLabel : public QLabel {
public:
    // No colour: the palette's own text colour.
    SchemeColouredLabel(QColor (*colour)(ColorScheme), QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColour();

    QColor (*m_colour)(ColorScheme);
};

// The kit's label for text from the learner, files or services, always plain text.
struct LumaroLabelOptions {
    // Cut to one line at this end, in whatever width the label is given (it asks for none); none:
    // the text as it is.
    std::optional<Qt::TextElideMode> elide {};
    // The whole text as the tooltip.
    bool fullTextAsToolTip = false;
    // A colour of the scheme; none: the palette's.
    QColor (*colour)(ColorScheme) = nullptr;
    // Wraps onto as many lines as it needs, Chinese and Japanese broken as withPhraseLineBreaks says.
    bool wraps = false;
};

class LumaroLabel : public SchemeColouredLabel {
public:
    LumaroLabel(const QString& text, const QFont& font, LumaroLabelOptions options, QWidget* parent);

    // The text before any cut; setText shows it as well.
    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    const LumaroLabelOptions& options() const { return m_options; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();

    LumaroLabelOptions m_options;
    QString m_fullText;
};

// A label of plain text in `font`.
LumaroLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent, LumaroLabelOptions options = {});

} // namespace lumaro
