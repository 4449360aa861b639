#pragma once

#include <QFont>
#include <QLabel>

class QPainter;

namespace lumaro {

// Text whose digits all take one width (the font's widest digit), so that counts and times do
// not shift from row to row or as they change. Qt 6.4 cannot switch on a font's tabular figures,
// so each digit is placed in a cell of that width; everything else keeps its own advance.
struct TabularDigits {
    static double digitAdvance(const QFont& font);
    static double advance(const QString& text, const QFont& font);
    // Draws `text` on one line in `rect` with `alignment` (left, right or centred; vertically
    // centred), in the painter's pen.
    static void draw(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
        Qt::Alignment alignment);
};

// A one-line plain-text label drawn with tabular digits.
class TabularDigitsLabel : public QLabel {
    Q_OBJECT
public:
    explicit TabularDigitsLabel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The width `text` takes in this label's font.
    int advance(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumaro
