#pragma once

#include "ui/kit/GlassSurface.h"
#include "ui/kit/HoverTip.h"
#include "ui/kit/LumaroStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace lumaro {

class ButtonAnimator;
class LumaroHoverTipAttachment;

// What a button's look depends on. `hovered` is the control's hover flag; the looks below treat a
// control as hovered only while it is also enabled and not pressed.
struct ButtonState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
};

// The drawn look of a kit button in one state. Colours that a style does not use stay clear.
struct ButtonVisual {
    QColor fill = Qt::transparent; // resting fill of the shape
    QColor hoverFill = Qt::transparent; // laid over the fill
    QColor stroke = Qt::transparent; // 1-pixel line along the shape
    QColor foreground; // label
    QColor shadowColor = Qt::transparent;
    double shadowRadius = 0;
    double shadowY = 0;
    double opacity = 1;
    double scale = 1;
};
// Linear blend from `a` (t = 0) to `b` (t = 1), for the hover and press animations.
ButtonVisual mixVisual(const ButtonVisual& a, const ButtonVisual& b, double t);

// ---- Text buttons of sheets, dialogs and panels ----

enum class LumaroButtonVariant { primary, secondary };

struct LumaroButtonMetrics {
    static constexpr int horizontalPadding = 14;
    static constexpr int minimumHeight = 32;
    static constexpr double hoverScale = 1.015;
};
ButtonVisual lumaroButtonVisual(LumaroButtonVariant variant, const ButtonState& state, ColorScheme scheme);

// ---- Round buttons ----

// Shared look of the toolbar circle and back buttons.
ButtonVisual circleIconButtonVisual(const ButtonState& state, ColorScheme scheme);
ButtonVisual closeButtonVisual(const ButtonState& state, ColorScheme scheme);
// Glass text or icon button: the hover layer and its glow over a glass capsule.
ButtonVisual glassButtonVisual(const ButtonState& state, ColorScheme scheme);

// ---- Player-bar controls ----

struct PlayerControlHoverParams {
    double pressedScale = 0.92;
    double pressedOpacity = 0.7;
    double disabledOpacity = 0.32;
    double hoverScale = 1;
    double hoverWidth = 0;
    double hoverHeight = 0;
    double hoverOffsetX = 0;
    double shadowRadius = 8;
    bool hoverSuppressed = false;
};
// Parameters of the two player button styles. The icon style's hover area is `hoverSize`, or
// its own frame when none is given.
PlayerControlHoverParams playerIconButtonParams(
    double width, double height, std::optional<QSizeF> hoverSize, double hoverOffsetX);
PlayerControlHoverParams primaryPlayerButtonParams(QSizeF hoverSize, double hoverOffsetX);
// The capsule drawn behind a hovered control, in the control's coordinates.
QRectF playerControlHoverRect(const QRectF& control, const PlayerControlHoverParams& params);
// Whether the hover fill shows: enabled, not suppressed, hovered and not pressed.
bool playerControlIsInteractive(const PlayerControlHoverParams& params, const ButtonState& state);
ButtonVisual playerControlVisual(const PlayerControlHoverParams& params, const ButtonState& state, ColorScheme scheme);

// ---- Widgets ----

// Base of the kit's buttons: hover flag, hover and press eased over 0.12 s, disabled look, and the
// shape of the hit area. `frameRect()` is the drawn frame; the rest of the widget is room for the
// shadow and the scaled hover look.
class LumaroKitButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LumaroKitButton(QWidget* parent = nullptr);
    ~LumaroKitButton() override;

    bool isHovered() const { return m_hovered; }
    // Whether the keyboard focus ring is drawn (focus reached by Tab, not by a click).
    bool showsFocusRing() const { return m_keyboardFocus && hasFocus(); }
    // The look right now, between the resting, hovered and pressed looks.
    ButtonVisual currentVisual() const;
    ButtonState currentState() const;
    virtual QRectF frameRect() const;
    QMargins frameMargins() const { return m_frameMargins; }
    ButtonAnimator* animator() const { return m_animator; }

protected:
    virtual ButtonVisual visualFor(const ButtonState& state, ColorScheme scheme) const = 0;
    // Whether a disabled control drops its hover flag (it comes back only on the next entry).
    void setResetsHoverWhenDisabled(bool on) { m_resetsHoverWhenDisabled = on; }
    // Whether the hover flag may be set while disabled.
    void setHoverRequiresEnabled(bool on) { m_hoverRequiresEnabled = on; }
    void setFrameMargins(const QMargins& margins);
    void setCircularHitArea(bool on) { m_circularHit = on; }
    // Hit area: the frame, or the circle in it.
    bool hitButton(const QPoint& pos) const override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Scales the painter about the frame's centre and applies the opacity of `visual`.
    void applyTransform(QPainter& painter, const ButtonVisual& visual) const;
    // Start of every paintEvent: catches the animations up, turns on antialiasing, applies the
    // current look's scale and opacity, and returns that look.
    ButtonVisual beginPaint(QPainter& painter);
    // The fully hovered look, whose shadow the current one fades towards.
    ButtonVisual hoveredVisual() const;
    void attachHoverTip(const QString& title, LumaroHoverTipPlacement placement);
    LumaroHoverTipAttachment* hoverTip() const { return m_tip; }
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The kit's focus ring (LumaroStyle::paintFocusRing) inside the frame while focus came from
    // the keyboard.
    void paintFocusRing(QPainter& painter, const GlassShape& shape) const;
    // The same ring along `shape` laid in `rect` instead of the frame.
    void paintFocusRing(QPainter& painter, const GlassShape& shape, const QRectF& rect) const;
    // Points the animations at the current hover, press and enabled state (also picks up
    // programmatic setDown(), as in animateClick()).
    void syncAnimator();

private:
    ButtonAnimator* m_animator = nullptr;
    LumaroHoverTipAttachment* m_tip = nullptr;
    QMargins m_frameMargins;
    bool m_hovered = false;
    bool m_resetsHoverWhenDisabled = false;
    bool m_hoverRequiresEnabled = false;
    bool m_circularHit = false;
    bool m_keyboardFocus = false;
};

// Text button of a fixed width: primary (accent capsule) or secondary (surface capsule). The
// capsule (`frameRect()`) is `width` wide; the widget keeps a pixel or two around it for the
// hovered capsule, which grows by 1.5 %.
class LumaroButton : public LumaroKitButton {
    Q_OBJECT
public:
    LumaroButton(const QString& title, LumaroButtonVariant variant, int width, QWidget* parent = nullptr);

    LumaroButtonVariant variant() const { return m_variant; }
    void setVariant(LumaroButtonVariant variant);
    int buttonWidth() const { return m_width; }
    void setButtonWidth(int width);
    // A symbol before the title ("plus"); none by default.
    void setSystemImage(const QString& systemImage);
    QString systemImage() const { return m_systemImage; }
    // A new title; the button grows when its width would cut it.
    void setTitle(const QString& title);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    ButtonVisual visualFor(const ButtonState& state, ColorScheme scheme) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QSize capsuleSize() const;
    void updateHoverRoom();

    double contentWidth() const;

    LumaroButtonVariant m_variant;
    int m_width;
    QString m_systemImage;
};

// Round icon button with a solid fill, ring and hover shadow; its title is its hover tip and
// accessible name. Subclasses may change the look through visualFor(); parts it leaves clear
// are not drawn.
class LumaroCircleIconButton : public LumaroKitButton {
    Q_OBJECT
public:
    LumaroCircleIconButton(const QString& title, const QString& systemImage, QPointF iconOffset, int frameSide,
        int symbolSize, LumaroHoverTipPlacement tipPlacement, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString systemImage() const { return m_systemImage; }
    void setSystemImage(const QString& systemImage);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int shadowRoom = 4;

protected:
    ButtonVisual visualFor(const ButtonState& state, ColorScheme scheme) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_systemImage;
    QPointF m_iconOffset;
    int m_side;
    int m_symbolSize;
};

// Toolbar circle: 32 × 32, symbol size 15, tip above.
class LumaroToolbarCircleButton : public LumaroCircleIconButton {
    Q_OBJECT
public:
    LumaroToolbarCircleButton(
        const QString& title, const QString& systemImage, QPointF iconOffset = {}, QWidget* parent = nullptr);
};

// Back button: 38 × 38, symbol size 18, tip below.
class LumaroBackHoverIconButton : public LumaroCircleIconButton {
    Q_OBJECT
public:
    LumaroBackHoverIconButton(
        const QString& title, const QString& systemImage, QPointF iconOffset = {}, QWidget* parent = nullptr);
};

// Round close button: the symbol "xmark" without fill or ring, accent when hovered; tip below.
class LumaroCloseButton : public LumaroCircleIconButton {
    Q_OBJECT
public:
    LumaroCloseButton(const QString& title, int size, int iconSize, QWidget* parent = nullptr);

protected:
    ButtonVisual visualFor(const ButtonState& state, ColorScheme scheme) const override;
};

// Glass capsule button with a text label (padded 12 × 6) or, when icon-only, a symbol unpadded.
class LumaroGlassButton : public LumaroKitButton {
    Q_OBJECT
public:
    LumaroGlassButton(const QString& text, QWidget* parent = nullptr);
    // Icon-only: the symbol fills a `side` × `side` frame.
    LumaroGlassButton(const QString& systemImage, int side, int symbolSize, QWidget* parent = nullptr);

    bool iconOnly() const { return m_iconOnly; }
    QString systemImage() const { return m_systemImage; }
    // A symbol before the text label (a label with its icon), at the label's size, 6 from the text.
    void setLeadingSymbol(const QString& systemImage);
    QString leadingSymbol() const { return m_iconOnly ? QString() : m_systemImage; }
    // Name of an icon-only button for screen readers; without one it is the symbol's name.
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 6;
    static constexpr int shadowRoom = 6;

protected:
    ButtonVisual visualFor(const ButtonState& state, ColorScheme scheme) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_iconOnly;
    QString m_title;
    QString m_systemImage;
    int m_side = 0;
    int m_symbolSize = 0;
};

// A player-bar control: a symbol fitted into `symbolSize` inside a `width` × `height` frame, with
// the player hover effect. Build the two styles with `iconButton()` and `primaryButton()`.
class LumaroPlayerControlButton : public LumaroKitButton {
    Q_OBJECT
public:
    LumaroPlayerControlButton(const QString& systemImage, QSizeF frameSize, QSizeF symbolSize,
        const PlayerControlHoverParams& params, QWidget* parent = nullptr);

    // Icon style: symbol at font size 15 semibold, `accent` when active.
    static LumaroPlayerControlButton* iconButton(const QString& systemImage, bool isActive, double width, double height,
        std::optional<QSizeF> hoverSize = std::nullopt, double hoverOffsetX = 0, QWidget* parent = nullptr);
    // Primary style: the caller's symbol fitted into `symbolSize`, primary text colour.
    static LumaroPlayerControlButton* primaryButton(const QString& systemImage, QSizeF symbolSize, QSizeF hoverSize,
        double hoverOffsetX = 0, QWidget* parent = nullptr);

    void setSystemImage(const QString& systemImage);
    QString systemImage() const { return m_systemImage; }
    // Name for screen readers (the control shows only its symbol); without one it is the
    // symbol's name in the interface language.
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setHoverSuppressed(bool suppressed);
    const PlayerControlHoverParams& params() const { return m_params; }
    QRectF hoverRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    ButtonVisual visualFor(const ButtonState& state, ColorScheme scheme) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateRoom();

    QString m_title;
    QString m_systemImage;
    QSizeF m_frameSize;
    QSizeF m_symbolSize;
    PlayerControlHoverParams m_params;
    bool m_active = false;
};

} // namespace lumaro
