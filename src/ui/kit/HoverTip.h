#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QTimer;
class QWidget;

namespace lumaro {

enum class LumaroHoverTipPlacement { above, below };

struct HoverTipMetrics {
    static constexpr int autoDismissDelayMs = 2000;
    static constexpr int screenMargin = 6;
    static constexpr int anchorGap = 6;
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 4;
};

// The text a tip shows for a title: trimmed of white space and line breaks; empty shows nothing.
QString hoverTipDisplayTitle(const QString& title);
// Size of the tip's capsule for a title (caption-2 semibold, one line, padded 8 × 4).
QSize hoverTipSize(const QString& title);
// Top-left of the tip's capsule on screen (y grows downwards): 6 above or below the anchor,
// centred on it, and kept 6 inside the screen area on each axis where the tip fits in it; a tip
// too large for an axis keeps its unclamped position on that axis.
QPoint hoverTipPosition(const QRect& anchorOnScreen, const QSize& tipSize, LumaroHoverTipPlacement placement,
                        const QRect& screenArea);

// The one floating tip of the application. It lives in a frameless tool-tip window owned by the
// window of the hovered control, never takes the mouse or the focus, and goes away on leaving,
// after 2 seconds, on any left or right mouse press in the application, or when its control goes.
class LumaroHoverTipPresenter : public QObject {
    Q_OBJECT
public:
    static LumaroHoverTipPresenter& shared();

    // Shows or moves the tip for `title` next to `anchor` (inside `anchorMargins` of it).
    void show(const QString& title, LumaroHoverTipPlacement placement, QWidget* anchor,
              const QMargins& anchorMargins = {});
    // Removes the tip; harmless when nothing is shown.
    void hide();

    bool isShown() const;
    QString title() const { return m_title; }
    QWidget* anchor() const { return m_anchor; }
    // The floating window, created on the first show and then reused (null before).
    QWidget* panel() const;
    // The window the tip is attached to while shown.
    QWidget* parentWindow() const { return m_parentWindow; }
    // The capsule's rectangle on screen.
    QRect tipGeometry() const { return m_tipGeometry; }
    QTimer* autoDismissTimer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LumaroHoverTipPresenter();

    class Panel;
    QPointer<Panel> m_panel;
    QPointer<QWidget> m_parentWindow;
    QPointer<QWidget> m_anchor;
    QTimer* m_timer;
    QString m_title;
    QRect m_tipGeometry;
    bool m_monitoring = false;
};

// Attaches a hover tip to a control: shown on entering, hidden on leaving, on a click of the
// control, and when the control is hidden or destroyed; a title change while hovered shows the
// new title. Calling it again on the same control changes the title and placement.
class LumaroHoverTipAttachment : public QObject {
    Q_OBJECT
public:
    LumaroHoverTipAttachment(QWidget* control, const QString& title, LumaroHoverTipPlacement placement);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setPlacement(LumaroHoverTipPlacement placement) { m_placement = placement; }
    LumaroHoverTipPlacement placement() const { return m_placement; }
    // Part of the control that is only shadow or padding: the tip keeps its gap from the rest.
    void setAnchorMargins(const QMargins& margins) { m_anchorMargins = margins; }
    bool isHovered() const { return m_hovered; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTip();
    void hideIfOurs();

    QWidget* m_control;
    QString m_title;
    LumaroHoverTipPlacement m_placement;
    QMargins m_anchorMargins;
    bool m_hovered = false;
};

LumaroHoverTipAttachment* lumaroHoverTip(QWidget* control, const QString& title,
                                         LumaroHoverTipPlacement placement = LumaroHoverTipPlacement::above);

} // namespace lumaro
