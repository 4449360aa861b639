#pragma once

#include <QSlider>

#include <functional>

class QKeyEvent;
class QLabel;
class QWidget;

namespace lumaro {

// Whether `widget` takes typed text, where plain keys (space, arrows, letters) belong to the text.
bool isTextInput(const QWidget* widget);

// Whether the focused control `focus` works the key of `event` itself (a button's Space, a
// slider's or a list's arrows, a field's text), so that a window's bare shortcut must not take it.
bool focusedControlTakesKey(const QWidget* focus, const QKeyEvent& event);

// Whether focus that came for `reason` shows the kit's focus ring. Only a click hides it: focus
// given back after a dialog, a sheet or a window switch is where the next key goes, and must be seen.
inline bool focusShowsRing(Qt::FocusReason reason)
{
    return reason != Qt::MouseFocusReason;
}

// Links a form's label to its field: the label's buddy, and the field's name for screen readers
// (kept when the field already has one).
void labelField(QLabel* label, QWidget* field);

// A button with this property set to true is not pressed by Return: Return goes on to its
// window's default action (a popup button beside a panel's Done, say).
inline constexpr char leavesReturnToTheDefaultProperty[] = "lumaroLeavesReturnToTheDefault";

// Installs, once for the run, what makes the keyboard reach every control: bare shortcuts give way
// to the focused control's own keys, and Return or Enter presses a focused button.
void installKeyboardAccess();

// Orders the Tab stops inside `root` by the part of the screen each lies in: `partOf` gives a stop's
// part (0 to `parts` - 1, or -1 to leave it where it is); within a part the chain's order stays.
void orderTabStopsByPart(QWidget* root, int parts, const std::function<int(QWidget*)>& partOf);

// The first control inside `area` that Tab stops at, in its window's Tab order (none: null).
QWidget* firstTabStopIn(QWidget* area);

// A slider reached by Tab and moved by the arrow keys, with the kit's focus ring around it while
// the focus did not come from a click. A click on its track goes to the click.
class LumaroSlider : public QSlider {
    Q_OBJECT
public:
    explicit LumaroSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    bool showsFocusRing() const { return m_keyboardFocus && hasFocus(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    QRect handleRect() const;
    // The value whose handle is centred on `point`.
    int valueAt(const QPoint& point) const;

    bool m_keyboardFocus = false;
    // Where the handle was when the slider was last painted; invalid before the first paint.
    QRect m_paintedHandle;
};

} // namespace lumaro
