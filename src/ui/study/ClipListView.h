#pragma once

#include "ui/kit/LazyRowHeights.h"

#include <QAbstractItemView>
#include <QUuid>
#include <optional>

namespace lumaro {

// The contents panel's list: the keys move a current row over the rows that can be chosen
// (arrows, Home, End, Page Up and Down skip the headers) and Return or Enter chooses it.
// Rows are measured only when shown (a project may hold hundreds of thousands of clips): the
// others count at the height of a one-line row until they are, and a row measured above the view
// keeps the rows on screen where they were. The row at the top stays there when the model is reset.
class ClipListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit ClipListView(QWidget* parent = nullptr);
    // The row a screen reader's list item `child` stands for, and back (-1: none).
    int rowOfAccessibleChild(int child) const;
    int accessibleChildOfRow(int row) const;
    int accessibleChildCount() const;
    // Whether the current row carries the focus ring: the list has the keyboard, and it came by a
    // key (Tab, a project opened, a window come back to) or a key was used since a click.
    bool showsFocusRing() const { return m_keyboardFocus && hasFocus() && currentIndex().isValid(); }

    QRect visualRect(const QModelIndex& index) const override;
    // PositionAtCenter centres the row itself, without the room under the last one. Rows are
    // brought into the part of the view the window's floating bar and card leave clear.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void setModel(QAbstractItemModel* model) override;
    void reset() override;
    void doItemsLayout() override;

Q_SIGNALS:
    void chosenByKey(const QModelIndex& index);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    int choosableFrom(int row, int step) const;
    // How much of the view's bottom the window's floating bar and card (and the fade) hide, ring room included.
    int coveredBottom(bool withFades = true) const;

    bool m_keyboardFocus = false;
    // All rows back to the estimate for the current width and row count.
    void placeRowsAnew();
    int measure(int row) const;
    // Measures the rows on screen not measured yet. `anchor` keeps its place on screen (-1: the
    // row at the top); with `adjustScrolling` false nothing is scrolled and the range follows later.
    void measureShownRows(int anchor = -1, bool adjustScrolling = true);
    // Applies a change of row heights while the row at `anchor` stays where it is on screen.
    void keepAnchor(int anchor, qint64 anchorScreenTop);
    void syncScrollRange();
    // Notes the row at the top before the model is reset.
    void rememberTopRow();

    // The row at the top before a reset: its project, where it was, its clip, and how far it was scrolled past.
    struct TopRow {
        QUuid project;
        int row = 0;
        QString clipID;
        qint64 within = 0;
    };

    LazyRowHeights m_heights;
    std::optional<TopRow> m_topBeforeReset;
    int m_heightsWidth = -1;
    bool m_measuring = false;
    bool m_syncing = false;
    bool m_rangeQueued = false;
    int m_scrollAnchor = -1;
};

} // namespace lumaro
