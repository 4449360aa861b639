#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class QScreen;
class QWidget;

namespace lumaro {

// Keeps a window's minimum size (and the widgets inside that hold the same minimum) within its
// screen's available area, less the frame the window manager adds: on a small screen, or at a
// large scale factor, the window can still be shown whole. Where the screen is large enough the
// wanted minimum holds unchanged.
class ScreenFit : public QObject {
    Q_OBJECT
public:
    // `wanted`: the window's own minimum. `content`: a widget inside that holds the same minimum
    // width (or none).
    ScreenFit(QWidget* window, QSize wanted, QWidget* content = nullptr);

    // The minimum for an area of `available` when the frame takes `frame`.
    static QSize fittedMinimum(QSize wanted, QSize available, QSize frame);
    // Applies the rule for the window's screen now; a window larger than its screen shrinks too.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QScreen* screen);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    QSize m_wanted;
    QPointer<QScreen> m_screen;
};

} // namespace lumaro
