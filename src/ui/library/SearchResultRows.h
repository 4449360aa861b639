#pragma once

#include "support/LumaroLanguage.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectArtwork.h"
#include "ui/library/LumaroSearch.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;

namespace lumaro {

// Texts of the result rows.
// Status · "%d clips" · up to two tags.
QString projectResultMetadata(const ClipProject& project, LumaroLanguage language);
// "%d projects".
QString tagResultCountLine(const LumaroTagSearchResult& result, LumaroLanguage language);
// "Clip %02d - project - start - end".
QString clipResultDetail(const LumaroClipSearchResult& result, LumaroLanguage language);
// The translation when it holds more than white space, else nothing.
std::optional<QString> clipResultTranslationLine(const ClipEntry& clip);

// Hairlines of the result lists: one device pixel, 1 at a scale of 1 or less (or unknown).
double searchResultSeparatorHeight(double displayScale);

// One kind of result rows between hairlines, painted on demand: only the rows on screen are
// drawn, so a list may hold tens of thousands. A click on a row calls `activate` with its index.
class SearchResultList : public QWidget {
    Q_OBJECT
public:
    enum class Kind { projects, tags, clips };

    SearchResultList(Kind kind, const LumaroSearchResults& results, const QList<LumaroTagSearchResult>& tags,
        LumaroLanguage language, std::function<void(int)> activate, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    int rowCount() const;
    QRect rowRect(int row) const;
    int rowAt(int y) const;
    int hoveredRow() const { return m_hovered; }
    // The row the keyboard is on (-1: none); Return or Space opens it.
    int currentRow() const { return m_current; }
    // Whether the current row carries the focus ring (the keyboard is here, and came by a key).
    bool showsFocusRing() const { return m_keyboardFocus && hasFocus() && m_current >= 0; }
    void setCurrentRow(int row);
    // How the row the keyboard moves to is brought into view; without one the nearest scroll
    // area shows it.
    void setRevealRow(std::function<void(int)> reveal) { m_reveal = std::move(reveal); }
    void activateRow(int row);
    // How many times rows were laid out (their lines made for a width) since the list was made.
    int rowsLaidOut() const { return m_rowsLaidOut; }
    // What a screen reader says of a row: its title and the lines under it.
    QString rowName(int row) const;

    static constexpr int minimumRowHeight = 72;
    static int rowHeight(Kind kind, bool hasTranslation);

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Moves the keyboard's row; `announce`: tells screen readers at once.
    void moveCurrentRow(int row, bool announce);
    // Paints what of the row lies in `dirty`.
    void paintRow(QPainter& painter, int row, const QRect& rect, const QRect& dirty);
    // A row's lines as laid out for a width: its texts never change in this list.
    struct RowLines {
        double width = -1;
        QFont titleBase;
        QFont detailBase;
        QFont titleFont;
        QFont detailFont;
        QStringList title;
        QStringList details;
    };
    const RowLines& rowLines(int row, double width);
    void paintCover(QPainter& painter, const QRectF& tile, const ClipProject& project);
    // A kit font in the Han forms of `text`, read in its project's language (once per project).
    QFont textFont(const QFont& font, const QString& text, const ClipProject* project);

    Kind m_kind;
    const LumaroSearchResults m_results; // shared with the page: read-only, never detached
    const QList<LumaroTagSearchResult> m_tags;
    LumaroLanguage m_language;
    std::function<void(int)> m_activate;
    std::function<void(int)> m_reveal;
    QList<int> m_offsets; // top of each row, and the end
    QHash<QUuid, std::optional<LumaroStyle::HanForms>> m_hanForms;
    // The lines of the rows painted lately: a repaint under the player bar's moving playhead lays nothing out again.
    QHash<int, RowLines> m_rowLines;
    int m_rowsLaidOut = 0;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_current = -1;
    bool m_keyboardFocus = false;
};

// A titled block of one kind: heading with a count chip, then the list.
class SearchSection : public QWidget {
    Q_OBJECT
public:
    SearchSection(const QString& title, int count, bool titled, SearchResultList* list, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    int count() const { return m_count; }
    SearchResultList* list() const { return m_list; }

private:
    QString m_title;
    int m_count;
    SearchResultList* m_list;
};

// The scope tabs with their counts. Writes the scope through `select` on a click and when it
// repairs a selection that is not one of its tabs.
class SearchScopeTabFilter : public QWidget {
    Q_OBJECT
public:
    SearchScopeTabFilter(
        LumaroLanguage language, std::function<void(LumaroSearchScope)> select, QWidget* parent = nullptr);

    void setState(LumaroSearchScope selection, LumaroSearchScope activeSelection,
        const QList<LumaroSearchScope>& scopes, const QList<int>& counts);
    QList<LumaroSearchScope> scopes() const { return m_scopes; }
    LumaroSearchScope activeSelection() const { return m_active; }
    QList<QWidget*> tabs() const { return m_tabs; }
    // When the selection is not one of the tabs, writes the first tab (nothing without tabs).
    void repairSelectionIfNeeded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    LumaroLanguage m_language;
    std::function<void(LumaroSearchScope)> m_select;
    LumaroSearchScope m_selection = LumaroSearchScope::all;
    LumaroSearchScope m_active = LumaroSearchScope::all;
    QList<LumaroSearchScope> m_scopes;
    QList<QWidget*> m_tabs;
    QHBoxLayout* m_layout = nullptr;
};

} // namespace lumaro
