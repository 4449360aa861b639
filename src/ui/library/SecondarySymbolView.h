#pragma once

#include <QString>
#include <QWidget>

namespace lumaro {

// One symbol in the secondary text colour, centred in a square that fits its size (empty states).
class SecondarySymbolView : public QWidget {
public:
    SecondarySymbolView(const QString& symbol, int size, QWidget* parent);
    void setSymbol(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_size;
};

} // namespace lumaro
