#pragma once

#include "ui/kit/LumaroStyle.h"

#include <QColor>
#include <QMargins>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace lumaro {

// Kind of an in-window message; also the state of the settings window's provider status line.
enum class LumaroNotificationKind { success, warning, error };

// Geometry of a toast card: the symbol and the wrapped message side by side.
struct LumaroToastLayout {
    QSizeF card;
    QRectF symbol;
    QRectF message;
};

class LumaroToastStyle {
public:
    LumaroToastStyle() = delete;

    static constexpr double maximumWidth = 280;
    static constexpr double horizontalPadding = 12;
    static constexpr double verticalPadding = 10;
    static constexpr double spacing = 8;
    static constexpr double cornerRadius = 8;

    // "checkmark.circle.fill", "exclamationmark.triangle.fill", "xmark.octagon.fill".
    static QString symbol(LumaroNotificationKind kind);
    // success, warning and danger tokens.
    static QColor color(LumaroNotificationKind kind, ColorScheme scheme);

    static QFont messageFont();
    // Side of the symbol's box at the message's font size.
    static double symbolSize();
    // Widest the message may be: 280 less the padding, the symbol and the spacing.
    static double messageMaximumWidth();
    // The card around a symbol and a message of the given size (the message already wrapped).
    static LumaroToastLayout layout(const QSizeF& messageSize);
    // Size of the message wrapped at `width`: at word boundaries, inside a word only when it
    // alone is wider. Never cut in height.
    static QSizeF wrappedTextSize(const QString& text, const QFont& font, double width);
    // Black at 0.16, blur radius 16, 8 down.
    static QMargins shadowMargins();
};

// A small floating card with the kind's symbol and one message, shown unchanged (as plain text).
// Screen readers hear it as an alert: the kind's name, then the message.
// The widget is the card plus room for its shadow; `cardRect()` is the card itself. The screen
// decides when it shows and fades it (`setOpacity`).
class LumaroNotificationToast : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    LumaroNotificationToast(const QString& message, LumaroNotificationKind kind, QWidget* parent = nullptr);

    QString message() const { return m_message; }
    void setMessage(const QString& message);
    LumaroNotificationKind kind() const { return m_kind; }
    void setKind(LumaroNotificationKind kind);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    LumaroToastLayout currentLayout() const;
    QRectF cardRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void contentChanged();

    QString m_message;
    LumaroNotificationKind m_kind;
    double m_opacity = 1;
};

} // namespace lumaro
