#pragma once

#include "support/LumaroLanguage.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;

namespace lumaro {

// One row of the language popup: a hover highlight in the accent colour, a "✓" at the current
// language and the language's name cut at its tail. A press and a release inside the row choose it.
class LanguagePopupMenuItemView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 24;

    LanguagePopupMenuItemView(
        const QString& title, bool isSelected, std::function<void()> onSelect, int width, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    bool isSelected() const { return m_isSelected; }
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    // The menu's current row (the keyboard's, or the pointer's) is drawn as a hovered one.
    void setHighlighted(bool on);
    // The highlight behind the row (clear when neither hovered nor pressed).
    QColor highlightColor() const;
    QColor checkmarkColor() const;
    QColor titleColor() const;
    // Where the title is drawn: from x = 38 to 8 before the right edge.
    QRectF titleRect() const;
    QSize sizeHint() const override { return QSize(width(), rowHeight); }
    // The width a row needs to show `title` whole.
    static int widthFor(const QString& title);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    bool m_isSelected;
    std::function<void()> m_onSelect;
    bool m_hovered = false;
    bool m_pressed = false;
};

// Opens the popup menu of interface languages just below its anchor (this invisible widget, which
// takes no clicks). Each new presentation id of 1 or more opens the menu once, however often the
// presenter is updated; the menu is built afresh each time from the values current then.
class LanguagePopupMenuPresenter : public QWidget {
    Q_OBJECT
public:
    struct Config {
        int presentationID = 0;
        QList<LumaroLanguage> options;
        QString selectedValue;
        int popupWidth = 168;
        std::function<QString(LumaroLanguage)> titleForLanguage;
        std::function<void(LumaroLanguage)> onSelect;
        std::function<void()> onDismiss;
    };

    // `presentedID` is the last id acted upon; a presenter built again for the same panel passes
    // the current id so that it does not open the menu once more.
    explicit LanguagePopupMenuPresenter(QWidget* parent = nullptr, int presentedID = 0);
    ~LanguagePopupMenuPresenter() override;

    // Takes the current values; queues the menu when the id is new.
    void update(const Config& config);
    int presentedID() const { return m_presentedID; }

    // Shows the menu below `anchor`; without a window for it, only dismisses.
    void presentMenu(QWidget* anchor);
    // The action of every item: chooses the item's language (its data holds the raw value).
    void selectLanguage(QAction* item);

    // The menu while it is shown.
    QMenu* menu() const { return m_menu; }

private:
    Config m_config;
    int m_presentedID;
    QPointer<QMenu> m_menu;
};

} // namespace lumaro
