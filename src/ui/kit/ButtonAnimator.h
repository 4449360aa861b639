#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace lumaro {

// Hover and press of an interactive kit control, each eased towards its target over 0.12 s
// (ease-out), repainting the target widget on every step. Progress 0 = resting, 1 = fully
// hovered or pressed. Controls draw `mix(rest, hovered, hoverProgress)` and so on.
class ButtonAnimator : public QObject {
    Q_OBJECT
public:
    explicit ButtonAnimator(QWidget* target);

    void setHoverTarget(bool on);
    void setPressTarget(bool on);
    // Jump to the targets without animating (a disabled control loses its hover look at once).
    void snap();

    bool hoverTarget() const { return m_hoverTarget; }
    bool pressTarget() const { return m_pressTarget; }
    double hoverProgress() const { return m_hover; }
    double pressProgress() const { return m_press; }

    // The ease-out curve of the kit's hover and press changes (cubic Bézier 0, 0, 0.58, 1).
    static QEasingCurve easeOut();
    static constexpr int durationMs = 120;

private:
    void animate(QVariantAnimation* animation, double& value, bool target);

    QWidget* m_target;
    QVariantAnimation* m_hoverAnimation;
    QVariantAnimation* m_pressAnimation;
    double m_hover = 0;
    double m_press = 0;
    bool m_hoverTarget = false;
    bool m_pressTarget = false;
};

} // namespace lumaro
