#pragma once

#include "ui/kit/LumaroStyle.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace lumaro {

class ButtonAnimator;

// Colours of a sidebar row in one state. Selected rows look the same hovered or not.
struct LumaroSidebarRowLook {
    QColor background;
    QColor foreground; // symbol and title
    QColor trailing; // the trailing text stays secondary

    bool operator==(const LumaroSidebarRowLook&) const = default;
};

// Geometry of a row: 16 padding each side, a 24-wide symbol frame, 4 spacing, the title, a
// spacer of at least 8, and the optional trailing text at the right.
struct LumaroSidebarRowLayout {
    QRectF symbol;
    QRectF title;
    QRectF trailing; // empty without trailing text
};

class LumaroSidebarRowStyle {
public:
    LumaroSidebarRowStyle() = delete;

    static constexpr double horizontalPadding = 16;
    static constexpr double symbolFrameWidth = 24;
    static constexpr double spacing = 4;
    static constexpr double minimumSpacer = 8;
    static constexpr double minimumHeight = 40;
    static constexpr double cornerRadius = 8;
    static constexpr double pressedOpacity = 0.72;

    static LumaroSidebarRowLook look(bool isSelected, bool isHovered, ColorScheme scheme);
    // Opacity of a clickable row (LumaroSidebarRowButtonStyle): 0.72 while pressed.
    static double opacity(bool isPressed) { return isPressed ? pressedOpacity : 1.0; }
    static LumaroSidebarRowLayout layout(const QSizeF& size, double titleWidth, std::optional<double> trailingWidth);
    static double idealWidth(double titleWidth, std::optional<double> trailingWidth);

    static QFont symbolFont();
    static QFont titleFont();
    static QFont trailingFont();
};

// One row of the library sidebar: symbol, title and an optional trailing count, with selected and
// hover looks. With an action the row is a button (dims while pressed); without one it only hovers.
class LumaroSidebarRow : public QWidget {
    Q_OBJECT
public:
    LumaroSidebarRow(const QString& title, const QString& systemImage, const std::optional<QString>& trailingText,
        bool isSelected, std::function<void()> action = {}, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString systemImage() const { return m_systemImage; }
    void setSystemImage(const QString& systemImage);
    std::optional<QString> trailingText() const { return m_trailingText; }
    void setTrailingText(const std::optional<QString>& trailingText);
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool isSelected);
    void setAction(std::function<void()> action);
    bool isClickable() const { return bool(m_action); }
    // Runs the action as a click would (nothing without one).
    void activate();

    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return m_isPressed; }
    // Opacity the row is drawn at now (eases towards 0.72 while pressed).
    double currentOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setPressed(bool pressed);
    void textChanged();

    QString m_title;
    QString m_systemImage;
    std::optional<QString> m_trailingText;
    bool m_isSelected;
    std::function<void()> m_action;
    bool m_isHovered = false;
    bool m_isPressed = false;
    bool m_showsFocusRing = false;
    ButtonAnimator* m_animator;
};

} // namespace lumaro
