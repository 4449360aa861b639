#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace lumaro {

class LumaroButton;

class LumaroConfirmationDialogStyle {
public:
    LumaroConfirmationDialogStyle() = delete;

    static constexpr double scrimOpacity = 0.24;
    static constexpr double padding = 24;
    static constexpr double spacing = 16;
    static constexpr double cornerRadius = 28;
    static constexpr double minimumCardWidth = 300;
    static constexpr double maximumCardWidth = 420;
    static constexpr double buttonSpacing = 12;
    static constexpr double buttonRowTopPadding = 2;
    static constexpr int buttonWidth = 104;
    static constexpr int transitionMs = 160;
    static constexpr double initialScale = 0.98;

    // The available width less 48, at least 300 (the lower bound wins) and at most 420.
    static double cardWidth(double availableWidth);
    // The card centred in the area.
    static QRectF cardRect(const QSizeF& area, double cardHeight);
    // Scale of the card while it fades in or out (progress 0 = gone, 1 = shown).
    static double transitionScale(double progress);
};

// The in-window confirmation: a dimmed area with a card holding a title, a message and a cancel
// and a confirm button. It is modal: focus starts on Cancel and stays on the card's buttons; Return
// presses the focused button (Cancel unless the learner moved to confirm), Escape cancels, a
// click on the dimmed area does nothing.
// The dialog never hides itself: the callbacks clear the caller's state.
class LumaroConfirmationDialog : public QWidget {
    Q_OBJECT
public:
    LumaroConfirmationDialog(const QString& title, const QString& message, const QString& cancelTitle,
        const QString& confirmTitle, std::function<void()> onCancel, std::function<void()> onConfirm,
        QWidget* parent = nullptr);

    void setTexts(
        const QString& title, const QString& message, const QString& cancelTitle, const QString& confirmTitle);
    void setCallbacks(std::function<void()> onCancel, std::function<void()> onConfirm);
    QString title() const;
    QString message() const;

    QWidget* dialogPanel() const { return m_panel; }
    LumaroButton* cancelButton() const { return m_cancel; }
    LumaroButton* confirmButton() const { return m_confirm; }
    QRectF cardRect() const;

    // Fades and scales in or out over 0.16 s (ease-out); hides itself when faded out.
    void present(bool animated = true);
    void dismiss(bool animated = true);
    bool isPresentedState() const { return m_target > 0; }
    double transitionProgress() const { return m_progress; }
    bool isTransitioning() const;

    void runCancel();
    void runConfirm();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutPanel();
    void animateTo(double target, bool animated);
    void transitionFinished();

    QWidget* m_panel;
    QWidget* m_titleText;
    QWidget* m_messageText;
    LumaroButton* m_cancel;
    LumaroButton* m_confirm;
    std::function<void()> m_onCancel;
    std::function<void()> m_onConfirm;
    QVariantAnimation* m_animation;
    double m_progress = 0;
    double m_target = 0;
    QPixmap m_snapshot;
};

// Lays the dialog over a widget while `isPresented` is true and disables the widget (no clicks,
// keys or focus) meanwhile. A window is covered whole and its children are disabled; any other
// widget is covered by a sibling overlay of its size.
class LumaroConfirmationDialogModifier : public QObject {
    Q_OBJECT
public:
    explicit LumaroConfirmationDialogModifier(QWidget* content);
    ~LumaroConfirmationDialogModifier() override;

    void apply(bool isPresented, const QString& title, const QString& message, const QString& cancelTitle,
        const QString& confirmTitle, std::function<void()> onCancel, std::function<void()> onConfirm);
    bool isPresented() const { return m_isPresented; }
    LumaroConfirmationDialog* dialog() const { return m_dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeDialog();
    void disableContent();
    void restoreContent();

    QPointer<QWidget> m_content;
    QPointer<LumaroConfirmationDialog> m_dialog;
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_previousFocus;
    bool m_isPresented = false;
    bool m_dialogIsSibling = false;
};

// Attaches the modifier to `content` (once) and applies the arguments.
LumaroConfirmationDialogModifier* lumaroConfirmationDialog(QWidget* content, bool isPresented, const QString& title,
    const QString& message, const QString& cancelTitle, const QString& confirmTitle, std::function<void()> onCancel,
    std::function<void()> onConfirm);

} // namespace lumaro
