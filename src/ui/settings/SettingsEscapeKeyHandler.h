#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace lumaro {

// Closes the settings panel when Escape (or Ctrl+.) is pressed in the panel's own window: while
// enabled, such a key press is consumed and `onEscape` runs. Keys typed in any other window, and
// every key while disabled, pass on unchanged. The watch is an application-wide event filter that
// lives exactly as long as this (invisible, zero-sized) widget.
class SettingsEscapeKeyHandler : public QWidget {
    Q_OBJECT
public:
    SettingsEscapeKeyHandler(std::function<void()> onEscape, QWidget* parent = nullptr);
    ~SettingsEscapeKeyHandler() override;

    void setEnabledForEscape(bool enabled) { m_enabled = enabled; }
    bool isEnabledForEscape() const { return m_enabled; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_enabled = true;
    std::function<void()> m_onEscape;
};

} // namespace lumaro
