#include "ui/kit/KeyboardAccess.h"

#include "ui/kit/LumaroStyle.h"
#include "ui/kit/SegmentedSwitcher.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QHash>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>

namespace lumaro {

bool isTextInput(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly() || (edit->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

namespace {

bool isBareKey(const QKeyEvent& event)
{
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A one-column list leaves Left and Right to the window (previous and next in the player). A
// view of its own kind says so with the property "lumaroVerticalList".
bool isVerticalList(const QAbstractItemView* view)
{
    if (view->property("lumaroVerticalList").toBool())
        return true;
    const auto* list = qobject_cast<const QListView*>(view);
    return list && list->viewMode() == QListView::ListMode && list->flow() == QListView::TopToBottom;
}

} // namespace

bool focusedControlTakesKey(const QWidget* focus, const QKeyEvent& event)
{
    if (!focus || !isBareKey(event))
        return false;
    if (isTextInput(focus))
        return true;
    switch (event.key()) {
    case Qt::Key_Space:
        // Every control that takes focus presses or opens on Space, except what only scrolls or moves.
        if (qobject_cast<const QAbstractSlider*>(focus))
            return false;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(focus))
            return view->selectionMode() != QAbstractItemView::NoSelection;
        if (qobject_cast<const QAbstractScrollArea*>(focus))
            return false;
        // A custom control reached by Tab (a card, a row) presses on Space; a container the program
        // focused does not.
        return qobject_cast<const QAbstractButton*>(focus) || qobject_cast<const QComboBox*>(focus)
            || (!focus->isWindow() && (focus->focusPolicy() & Qt::TabFocus));
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (qobject_cast<const QAbstractSlider*>(focus) || qobject_cast<const QTabBar*>(focus)
            || qobject_cast<const LumaroLiquidGlassSegmentedSwitcher*>(focus))
            return true;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(focus))
            return !isVerticalList(view);
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return qobject_cast<const QAbstractSlider*>(focus) || qobject_cast<const QAbstractItemView*>(focus)
            || qobject_cast<const QComboBox*>(focus);
    default:
        return false;
    }
}

namespace {

class KeyboardAccessFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow() && dialog->parentWidget())
                dialogShownOrHidden(dialog, event->type() == QEvent::Show);
        } else if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Sent to the focus widget first: accepting it hands the key to the widget.
            if (watched == QApplication::focusWidget() && focusedControlTakesKey(QApplication::focusWidget(), *key))
                key->accept();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && isBareKey(*key)
                && watched == QApplication::focusWidget() && pressesOnReturn(watched)) {
                static_cast<QAbstractButton*>(watched)->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A sheet or dialog gives the keyboard back to the control that had it when it opened: not
    // every window manager activates the window beneath again, and then nothing has the focus.
    void dialogShownOrHidden(QDialog* dialog, bool shown)
    {
        if (shown) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus->window() != dialog && !m_openers.contains(dialog)) {
                m_openers.insert(dialog, focus);
                connect(dialog, &QObject::destroyed, this, [this, dialog] { m_openers.remove(dialog); });
            }
            return;
        }
        const QPointer<QWidget> opener = m_openers.take(dialog);
        if (!opener)
            return;
        QTimer::singleShot(0, this, [opener] {
            // Only where the keyboard was left nowhere (or in the window that closed).
            QWidget* focus = QApplication::focusWidget();
            if (!opener || (focus && focus->isVisible()) || !opener->isVisible() || !opener->isEnabled())
                return;
            opener->window()->activateWindow();
            opener->setFocus(Qt::OtherFocusReason);
        });
    }

    QHash<QObject*, QPointer<QWidget>> m_openers;

    // Plain buttons; a dialog's own push buttons already press on Return, and check boxes leave it
    // to the dialog's default button.
    static bool pressesOnReturn(QObject* object)
    {
        auto* button = qobject_cast<QAbstractButton*>(object);
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        if (button->property(leavesReturnToTheDefaultProperty).toBool())
            return false;
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            return false;
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->autoDefault())
            return false;
        return true;
    }
};

} // namespace

void labelField(QLabel* label, QWidget* field)
{
    if (!label || !field)
        return;
    label->setBuddy(field);
    if (field->accessibleName().isEmpty()) {
        QString name = label->text();
        while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
            name.chop(1);
        field->setAccessibleName(name.trimmed());
    }
}

LumaroSlider::LumaroSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    setFocusPolicy(Qt::TabFocus);
}

QRect LumaroSlider::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void LumaroSlider::sliderChange(SliderChange change)
{
    // A playhead moves the value many times a second. Only the handle and the groove between its old
    // and new places change: repaint that strip, and nothing while the handle stays on the same pixels.
    // With the focus, the style's focus frame spans the slider and is drawn whole.
    if (change != SliderValueChange || !m_paintedHandle.isValid() || hasFocus()) {
        QSlider::sliderChange(change);
        return;
    }
    const QRect handle = handleRect();
    if (handle == m_paintedHandle)
        return;
    const QRect moved = handle.united(m_paintedHandle);
    constexpr int margin = 2; // the style's antialiased edges
    update(orientation() == Qt::Horizontal ? QRect(moved.left() - margin, 0, moved.width() + 2 * margin, height())
                                           : QRect(0, moved.top() - margin, width(), moved.height() + 2 * margin));
}

void LumaroSlider::paintEvent(QPaintEvent* event)
{
    m_paintedHandle = handleRect();
    QSlider::paintEvent(event);
    if (!showsFocusRing())
        return;
    QPainter painter(this);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    LumaroStyle::paintFocusRing(painter, bounds, std::min(bounds.width(), bounds.height()) / 2,
        LumaroStyle::colorScheme(this));
}

int LumaroSlider::valueAt(const QPoint& point) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre goes to the point.
    if (orientation() == Qt::Horizontal)
        return QStyle::sliderValueFromPosition(minimum(), maximum(), point.x() - groove.x() - handle.width() / 2,
            groove.width() - handle.width(), option.upsideDown);
    return QStyle::sliderValueFromPosition(minimum(), maximum(), point.y() - groove.y() - handle.height() / 2,
        groove.height() - handle.height(), option.upsideDown);
}

void LumaroSlider::mousePressEvent(QMouseEvent* event)
{
    // A click on the track goes to the click, as the platform's slider does (Qt's default moves a
    // page towards it); the press then drags the handle from there.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton && maximum() > minimum()
        && !handleRect().contains(event->position().toPoint())) {
        setSliderPosition(valueAt(event->position().toPoint()));
        Q_EMIT sliderMoved(sliderPosition());
    }
    QSlider::mousePressEvent(event);
}

void LumaroSlider::focusInEvent(QFocusEvent* event)
{
    m_keyboardFocus = focusShowsRing(event->reason());
    QSlider::focusInEvent(event);
    update();
}

void LumaroSlider::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QSlider::focusOutEvent(event);
    update();
}

void installKeyboardAccess()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new KeyboardAccessFilter(qApp));
}

QWidget* firstTabStopIn(QWidget* area)
{
    if (!area)
        return nullptr;
    QWidget* window = area->window();
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (area->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
            && w->isEnabled() && w->isVisibleTo(window))
            return w;
    }
    return nullptr;
}

void orderTabStopsByPart(QWidget* root, int parts, const std::function<int(QWidget*)>& partOf)
{
    QList<QList<QWidget*>> stops(parts);
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (!root->isAncestorOf(w) || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (const int part = partOf(w); part >= 0 && part < parts)
            stops[part] << w;
    }
    QWidget* previous = nullptr;
    for (const QList<QWidget*>& part : stops) {
        for (QWidget* w : part) {
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

} // namespace lumaro
