#pragma once

#include "ui/kit/Buttons.h"
#include "ui/kit/LumaroStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QLabel;
class QWidget;

class QVariantAnimation;

namespace lumaro {

// The drawn check box of a toggle in one state.
struct CheckboxVisual {
    QColor fill;
    QColor border;
    double borderWidth = 1;
    QColor glow = Qt::transparent; // shadow without offset, radius 3
    bool showsCheckmark = false;
};
// `hovered` counts only while enabled.
// A plain-text label in one of the kit's text styles and a fixed colour.
QLabel* settingsLabel(const QString& text, TextStyle style, QFont::Weight weight, const QColor& color, QWidget* parent);

CheckboxVisual checkboxVisual(bool on, bool enabled, bool hovered, ColorScheme scheme);

// A toggle drawn as an 18 x 18 check box and its label, 7 apart; the whole row takes clicks, only
// while enabled. Hover is tracked only while enabled and dropped when the toggle is disabled.
class LumaroCheckboxToggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int boxSide = 18;
    static constexpr int spacing = 7;

    explicit LumaroCheckboxToggle(const QString& label, QWidget* parent = nullptr);

    bool isHovered() const { return m_hovered; }
    // The look of the current state; the drawn one eases towards it over 0.12 s.
    CheckboxVisual currentVisual() const;
    double hoverProgress() const { return m_hoverProgress; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    double m_hoverProgress = 0;
    QVariantAnimation* m_hoverAnimation;
};

// The look of a provider action button in one state.
ButtonVisual providerActionIconVisual(const ButtonState& state);

// One of the small icon buttons of the providers section: a 16-pixel semibold symbol in the
// accent colour in a 26 x 26 frame, a faint accent fill and glow when hovered. Its title is its
// hover tip (above) and accessible name. The destructive role changes nothing in the drawing.
class AIProviderActionIconButton : public LumaroKitButton {
    Q_OBJECT
public:
    static constexpr int frameSide = 26;
    static constexpr int room = 4; // hover scale and glow

    AIProviderActionIconButton(
        const QString& title, const QString& systemImage, bool destructive = false, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString systemImage() const { return m_systemImage; }
    bool isDestructive() const { return m_destructive; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    ButtonVisual visualFor(const ButtonState& state, ColorScheme scheme) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_systemImage;
    bool m_destructive;
};

// The language menu's button: 22 pixels of empty space, then a capsule with the chosen
// language's name and an up-down chevron. Hovering tints the capsule while the menu is closed.
class LanguageMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int leadingSpace = 22;
    static constexpr int capsuleHeight = 28;

    explicit LanguageMenuButton(const QString& languageName, QWidget* parent = nullptr);

    void setMenuOpen(bool open);
    bool isMenuOpen() const { return m_menuOpen; }
    bool isHovered() const { return m_hovered; }
    QColor capsuleFill() const;
    QRectF capsuleRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return capsuleRect().contains(pos); }

private:
    bool m_hovered = false;
    bool m_menuOpen = false;
};

// The two colours of the panel's own.
struct SettingsLayout {
    // An opaque 247/255 grey: section cards and the language capsule in the light appearance.
    static QColor lightSectionBackground() { return QColor(247, 247, 247); }
    // The selected-row colour at 62 %.
    static QColor languageMenuHoverBackground(ColorScheme scheme)
    {
        return LumaroStyle::withOpacity(LumaroStyle::selectedRow(scheme), 0.62);
    }
    static QColor cardBackground(ColorScheme scheme)
    {
        return scheme == ColorScheme::dark ? LumaroStyle::surface(scheme) : lightSectionBackground();
    }
};

} // namespace lumaro
