#pragma once

// Built from constructor arguments; the bound query is a getter plus a setter the owner calls,
// and `searchTextChanged` when the learner types or clears (see LibrarySidebar.h).

#include "support/LumaroLanguage.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace lumaro {

class LumaroClearSearchButton;

// The toolbar's search capsule: magnifying glass, a line edit without completion or spell
// checking, and a clear button while there is text. 300 × 38.
class LibraryToolbarSearchField : public QWidget {
    Q_OBJECT
public:
    LibraryToolbarSearchField(const QString& searchText, bool autoFocus, std::function<void()> onFocus,
        std::function<void()> onClear, LumaroLanguage language = LumaroLanguage::english, QWidget* parent = nullptr);

    QString searchText() const { return m_text; }
    // From the owner: replaces the shown text only when it differs (caret and selection stay).
    void setSearchText(const QString& text);
    bool isFocused() const { return m_isFocused; }
    void setAutoFocus(bool autoFocus);
    void setLanguage(LumaroLanguage language);

    QLineEdit* lineEdit() const { return m_edit; }
    // The text as drawn: cut at the tail with "…" when it doesn't fit and the field isn't being edited.
    QString displayedText() const;
    QWidget* clearButton() const;

    static constexpr int fieldWidth = 300;
    static constexpr int minimumFieldWidth = 160;
    static constexpr int fieldHeight = 38;
    QSize sizeHint() const override { return { fieldWidth, fieldHeight }; }

Q_SIGNALS:
    void searchTextChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFocused(bool focused);
    QRect textLineRect() const;
    bool paintElidedText();
    void applyText(const QString& text);
    void clear();

    QString m_text;
    bool m_autoFocus;
    std::function<void()> m_onFocus;
    std::function<void()> m_onClear;
    LumaroLanguage m_language;
    bool m_isFocused = false;
    bool m_didAutoFocus = false;
    QLineEdit* m_edit = nullptr;
    LumaroClearSearchButton* m_clear = nullptr;
};

} // namespace lumaro
