/*
 * Watches key presses across the whole application and turns an unmodified Escape, or Ctrl+.,
 * typed in this widget's window into a call of onEscape, consuming the press. The filter is
 * installed in the constructor and removed in the destructor. setEnabledForEscape switches the
 * handling without touching the filter.
 */
#include "ui/settings/SettingsEscapeKeyHandler.h"

#include <QApplication>
#include <QKeyEvent>

namespace lumaro {

SettingsEscapeKeyHandler::SettingsEscapeKeyHandler(std::function<void()> onEscape, QWidget* parent)
    : QWidget(parent)
    , m_onEscape(std::move(onEscape))
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    qApp->installEventFilter(this);
}

SettingsEscapeKeyHandler::~SettingsEscapeKeyHandler()
{
    qApp->removeEventFilter(this);
}

bool SettingsEscapeKeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_enabled || !m_onEscape)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    const bool exitCommand = key->key() == Qt::Key_Period && key->modifiers() == Qt::ControlModifier;
    if (!escape && !exitCommand)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    QWidget* ownWindow = window();
    // The first widget a key press reaches is the focus widget of its window; consuming it there
    // stops it from going anywhere else.
    if (!target || !ownWindow || !ownWindow->isVisible() || target->window() != ownWindow)
        return false;
    // The callback is copied before running, so it stays alive even if running it destroys this
    // handler.
    const auto onEscape = m_onEscape;
    onEscape();
    return true;
}

} // namespace lumaro
