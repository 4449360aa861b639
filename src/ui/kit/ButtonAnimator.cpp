/*
 * Drives two separate 0-to-1 progress values, hover and press, each through its own
 * QVariantAnimation. Every animation step writes the value and repaints the target widget. Setting
 * a target that is already set does nothing. A new target restarts the animation from the value
 * reached so far, so a reversal part-way through a fade continues without a jump. snap stops both
 * animations and jumps to the targets. The animator is a child QObject of the target widget, which
 * it repaints.
 */
#include "ui/kit/ButtonAnimator.h"

#include <QVariantAnimation>
#include <QWidget>

namespace lumaro {

QEasingCurve ButtonAnimator::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

ButtonAnimator::ButtonAnimator(QWidget* target)
    : QObject(target)
    , m_target(target)
    , m_hoverAnimation(new QVariantAnimation(this))
    , m_pressAnimation(new QVariantAnimation(this))
{
    for (auto* animation : {m_hoverAnimation, m_pressAnimation}) {
        animation->setDuration(durationMs);
        animation->setEasingCurve(easeOut());
    }
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hover = v.toDouble();
        m_target->update();
    });
    connect(m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_press = v.toDouble();
        m_target->update();
    });
}

// Stops any running step first, so a reversal starts from the current value. A value already at
// its end, or a hidden control, gets the end value at once with a single repaint.
void ButtonAnimator::animate(QVariantAnimation* animation, double& value, bool target)
{
    const double end = target ? 1.0 : 0.0;
    animation->stop();
    if (value == end) {
        m_target->update();
        return;
    }
    // A hidden control has nothing to animate.
    if (!m_target->isVisible()) {
        value = end;
        m_target->update();
        return;
    }
    animation->setStartValue(value);
    animation->setEndValue(end);
    animation->start();
}

void ButtonAnimator::setHoverTarget(bool on)
{
    if (on == m_hoverTarget)
        return;
    m_hoverTarget = on;
    animate(m_hoverAnimation, m_hover, on);
}

void ButtonAnimator::setPressTarget(bool on)
{
    if (on == m_pressTarget)
        return;
    m_pressTarget = on;
    animate(m_pressAnimation, m_press, on);
}

void ButtonAnimator::snap()
{
    m_hoverAnimation->stop();
    m_pressAnimation->stop();
    m_hover = m_hoverTarget ? 1.0 : 0.0;
    m_press = m_pressTarget ? 1.0 : 0.0;
    m_target->update();
}

} // namespace lumaro
