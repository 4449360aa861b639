#pragma once

#include "support/LumaroLanguage.h"
#include "ui/study/PlayerBarRules.h"

#include <QAbstractButton>
#include <QPointer>

#include <QMenu>

namespace lumaro {

// One speed of the popup: check mark, title, accent fill while hovered or pressed.
class SpeedPopupMenuItemView : public QWidget {
    Q_OBJECT
public:
    SpeedPopupMenuItemView(
        const QString& title, bool isSelected, std::function<void()> onSelect, QWidget* parent = nullptr);
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    QString title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    // The menu's keyboard highlight, drawn as the pointer's.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_title;
    bool m_selected;
    std::function<void()> m_onSelect;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_highlighted = false;
};

// The player bar's speed button (62 × 24): the current speed, and a popup of the five speeds.
class SpeedControl : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 62;
    static constexpr int buttonHeight = 24;
    static constexpr int popupWidth = 92;
    static constexpr int popupLeftShift = 12;
    static constexpr int popupVerticalOffset = 12;

    explicit SpeedControl(QWidget* parent = nullptr);

    void setSelectedSpeed(double speed);
    double selectedSpeed() const { return m_speed; }
    void setLanguage(LumaroLanguage language);
    const SpeedControlHoverState& hoverState() const { return m_hoverState; }
    // The open popup, if any.
    QMenu* menu() const { return m_menu; }
    int presentationID() const { return m_presentationID; }
    bool isHovered() const { return m_hovered; }

    // The menu's choice, as a click on an item would make it.
    void chooseSpeed(double speed);

    QSize sizeHint() const override { return { buttonWidth, buttonHeight }; }

Q_SIGNALS:
    // Before the menu opens (the bar closes the volume capsule).
    void pressedForMenu();
    void speedChosen(double speed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void press();
    void presentMenu();
    void setHovered(bool hovered);

    double m_speed = 1.0;
    LumaroLanguage m_language = LumaroLanguage::english;
    SpeedControlHoverState m_hoverState;
    int m_presentationID = 0;
    int m_presentedID = 0;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
    QPointer<QMenu> m_menu;
};

} // namespace lumaro
