#include "ui/study/ClipListView.h"

#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/KitAccessibility.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/ClipListPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <limits>
#include <utility>

namespace lumaro {

namespace {

// The list as a screen reader reads it: its choosable rows only (the headers are what the panel
// draws over them), each with its times, mark and whether it plays.
QAccessibleInterface* clipListAccessibleFactory(const QString&, QObject* object)
{
    if (object && object->objectName() == QLatin1String("qt_scrollarea_viewport")
        && qobject_cast<ClipListView*>(object->parent()))
        return new QAccessibleWidget(static_cast<QWidget*>(object)); // the rows are the list's own
    auto* view = qobject_cast<ClipListView*>(object);
    if (!view)
        return nullptr;
    const QPointer<ClipListView> v(view);
    const auto index = [v](int child) { return v->model()->index(v->rowOfAccessibleChild(child), 0); };
    AccessibleItems items;
    items.count = [v] { return v ? v->accessibleChildCount() : 0; };
    items.name = [index](int child) {
        const QModelIndex i = index(child);
        const QString detail = i.data(ClipListModel::AccessibleDetailRole).toString();
        const QString title = i.data(ClipListModel::TitleRole).toString();
        return detail.isEmpty() ? title : title + QLatin1Char('\n') + detail;
    };
    items.rect = [v, index](int child) {
        // The room under the last row is no part of it.
        QRect row = v->visualRect(index(child));
        if (ClipListDelegate::isLastRow(index(child)))
            row.setHeight(std::max(0, row.height() - ClipListDelegate::roomUnderList));
        return row.translated(v->viewport()->pos());
    };
    items.current = [v] { return v->accessibleChildOfRow(v->currentIndex().row()); };
    items.isSelected = [index](int child) { return index(child).data(ClipListModel::SelectedRole).toBool(); };
    items.press = [v, index](int child) {
        v->setCurrentIndex(index(child));
        Q_EMIT v->chosenByKey(index(child));
    };
    items.listName = [] { return localized(LumaroStyle::interfaceLanguage(), "Clips"); };
    items.includesChildWidgets = false;
    return accessibleItemList(view, std::move(items));
}

const ClipListModel* clipModel(const QAbstractItemView* view)
{
    return qobject_cast<const ClipListModel*>(view->model());
}

} // namespace

ClipListView::ClipListView(QWidget* parent)
    : QAbstractItemView(parent)
{
    installAccessibleFactoryOnce(&clipListAccessibleFactory);
    // One column: Left and Right stay with the player.
    setProperty("lumaroVerticalList", true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

int ClipListView::rowOfAccessibleChild(int child) const
{
    if (child < 0 || child >= accessibleChildCount())
        return -1;
    return child == 0 ? 1 : ClipListModel::firstClipRow + child - 1;
}

int ClipListView::accessibleChildOfRow(int row) const
{
    const auto* model = clipModel(this);
    if (!model || row < 1 || row == 2 || model->kind(row) == ClipListModel::RowKind::emptyClips)
        return -1;
    return row == 1 ? 0 : row - ClipListModel::firstClipRow + 1;
}

int ClipListView::accessibleChildCount() const
{
    const auto* model = clipModel(this);
    return model ? 1 + int(model->contents().project.clips.size()) : 0;
}

int ClipListView::choosableFrom(int row, int step) const
{
    const auto* model = clipModel(this);
    if (!model)
        return -1;
    for (int r = row; r >= 0 && r < model->rowCount(); r += step) {
        if (model->isChoosable(r))
            return r;
    }
    return -1;
}

void ClipListView::placeRowsAnew()
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    m_heightsWidth = viewport()->width();
    // Until measured, a row counts as a clip row of one line.
    m_heights.reset(rows, ClipListDelegate::clipRowHeight(QString(), m_heightsWidth));
}

int ClipListView::measure(int row) const
{
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, viewport()->width(), 0);
    QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate ? delegate->sizeHint(option, index).height() : 0;
}

void ClipListView::keepAnchor(int anchor, qint64 anchorScreenTop)
{
    syncScrollRange();
    if (anchor < 0 || anchor >= m_heights.count())
        return;
    const qint64 value = m_heights.top(anchor) - anchorScreenTop;
    QScrollBar* bar = verticalScrollBar();
    const int clamped = int(std::clamp<qint64>(value, bar->minimum(), bar->maximum()));
    if (clamped != bar->value()) {
        const bool measuring = m_measuring;
        m_measuring = true; // scrolled here on purpose: nothing to measure on the way
        bar->setValue(clamped);
        m_measuring = measuring;
        viewport()->update();
    }
}

void ClipListView::measureShownRows(int anchor, bool adjustScrolling)
{
    if (m_measuring || !isVisible() || !model())
        return;
    if (m_heights.count() != model()->rowCount(rootIndex()) || viewport()->width() != m_heightsWidth)
        placeRowsAnew();
    if (m_heights.count() == 0)
        return;
    m_measuring = true;
    const qint64 before = m_heights.total();
    const int view = viewport()->height();
    // Measuring can bring rows into view (a row above the anchor grew less than estimated, the
    // list got shorter than the view): a few passes settle it, each measuring only new rows.
    for (int pass = 0; pass < 16; ++pass) {
        qint64 value = verticalScrollBar()->value();
        const int anchorRow = anchor >= 0 ? anchor : std::max(0, m_heights.rowAt(value));
        const qint64 anchorScreenTop = m_heights.top(anchorRow) - value;
        bool measured = false;
        int row = std::max(0, m_heights.rowAt(value));
        for (; row < m_heights.count() && m_heights.top(row) < value + view; ++row) {
            if (m_heights.isMeasured(row))
                continue;
            m_heights.setMeasured(row, measure(row));
            measured = true;
            if (row < anchorRow)
                value = m_heights.top(anchorRow) - anchorScreenTop;
        }
        if (!measured || !adjustScrolling)
            break;
        keepAnchor(anchorRow, anchorScreenTop);
    }
    m_measuring = false;
    if (m_heights.total() != before && !adjustScrolling && !m_rangeQueued) {
        // Not from inside a paint: showing or hiding the scroll bar would resize the viewport.
        m_rangeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_rangeQueued = false;
                syncScrollRange();
            },
            Qt::QueuedConnection);
    }
}

void ClipListView::syncScrollRange()
{
    if (m_syncing)
        return;
    m_syncing = true;
    QScrollBar* bar = verticalScrollBar();
    const int view = viewport()->height();
    // A step of the wheel or the arrows: a header row's height, as the stock list took its first row's.
    bar->setSingleStep(ClipListDelegate::headerRowHeight());
    bar->setPageStep(std::max(1, view));
    // Where the player bar or the card above it lies over the list, the last row can still scroll
    // clear of them, past the room it carries under itself.
    const int beyond = std::max(0, coveredBottom() - ClipListDelegate::roomUnderList);
    bar->setRange(0, int(std::clamp<qint64>(m_heights.total() - view + beyond, 0, std::numeric_limits<int>::max())));
    m_syncing = false;
}

void ClipListView::setModel(QAbstractItemModel* model)
{
    if (this->model())
        disconnect(this->model(), &QAbstractItemModel::modelAboutToBeReset, this, &ClipListView::rememberTopRow);
    QAbstractItemView::setModel(model);
    if (model)
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &ClipListView::rememberTopRow);
}

void ClipListView::rememberTopRow()
{
    m_topBeforeReset.reset();
    const auto* clips = clipModel(this);
    if (!clips || m_heights.count() == 0 || m_heights.count() != clips->rowCount(rootIndex()))
        return;
    const qint64 value = verticalScrollBar()->value();
    const int row = std::max(0, m_heights.rowAt(value));
    m_topBeforeReset = TopRow { clips->contents().project.id, row,
        model()->index(row, 0, rootIndex()).data(ClipListModel::ClipIDRole).toString(), value - m_heights.top(row) };
}

void ClipListView::reset()
{
    const std::optional<TopRow> top = std::exchange(m_topBeforeReset, std::nullopt);
    QAbstractItemView::reset();
    placeRowsAnew();
    syncScrollRange();
    const auto* clips = clipModel(this);
    // Another project: no row of it was shown.
    if (!top || !clips || clips->contents().project.id != top->project || m_heights.count() == 0) {
        measureShownRows();
        viewport()->update();
        return;
    }
    // A caption saved, a re-import, a clip added: the rows above count at the estimate again, and the row that
    // was at the top (its clip, wherever it is now) stays there.
    int row = std::min(top->row, m_heights.count() - 1);
    if (!top->clipID.isEmpty()) {
        const int found = top->clipID == ClipListPanel::selectedFullVersionScrollID
            ? 1
            : clips->rowOfClip(QUuid::fromString(top->clipID));
        if (found >= 0)
            row = found;
    }
    if (isVisible())
        m_heights.setMeasured(row, measure(row));
    keepAnchor(row, -std::min<qint64>(top->within, m_heights.height(row)));
    measureShownRows(row);
    viewport()->update();
}

void ClipListView::doItemsLayout()
{
    if (!model() || m_heights.count() != model()->rowCount(rootIndex()) || viewport()->width() != m_heightsWidth)
        placeRowsAnew();
    syncScrollRange();
    measureShownRows();
    QAbstractItemView::doItemsLayout();
}

void ClipListView::updateGeometries()
{
    syncScrollRange();
    QAbstractItemView::updateGeometries();
}

void ClipListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    placeRowsAnew();
    syncScrollRange();
    measureShownRows();
    viewport()->update();
}

void ClipListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Placed anew once they are gone.
    m_heightsWidth = -1;
    scheduleDelayedItemsLayout();
}

void ClipListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || !bottomRight.isValid() || m_heights.count() == 0)
        return;
    const int first = std::max(0, topLeft.row());
    const int last = std::min(bottomRight.row(), m_heights.count() - 1);
    const qint64 value = verticalScrollBar()->value();
    const int anchor = std::max(0, m_heights.rowAt(value));
    const qint64 anchorScreenTop = m_heights.top(anchor) - value;
    // A few rows told about (a mark, the selection) are measured again at once, where their
    // heights are known to the view; many (a new language) go back to the estimate and are
    // measured again when shown.
    const bool few = last - first < 64;
    for (int row = first; row <= last; ++row) {
        if (!m_heights.isMeasured(row))
            continue;
        if (few && isVisible() && m_heightsWidth == viewport()->width())
            m_heights.setMeasured(row, measure(row));
        else
            m_heights.forget(row);
    }
    keepAnchor(anchor, anchorScreenTop);
    measureShownRows(anchor);
    viewport()->update();
}

QRect ClipListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_heights.count() || index.parent() != rootIndex())
        return {};
    const qint64 top = m_heights.top(index.row()) - verticalScrollBar()->value();
    return QRect(0, int(std::clamp<qint64>(top, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2)),
        viewport()->width(), m_heights.height(index.row()));
}

QModelIndex ClipListView::indexAt(const QPoint& point) const
{
    if (!model() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const int row = m_heights.rowAt(qint64(point.y()) + verticalScrollBar()->value());
    return row >= 0 ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

int ClipListView::coveredBottom(bool withFades) const
{
    // With room for the focus ring above what covers the list.
    constexpr int ringRoom = 8;
    const int covered = lumaroFloatingCoverBottom(viewport(), withFades);
    return covered > 0 ? std::min(covered + ringRoom, viewport()->height()) : 0;
}

int ClipListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void ClipListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= m_heights.count())
        return;
    const int row = index.row();
    if (isVisible() && !m_heights.isMeasured(row))
        m_heights.setMeasured(row, measure(row));
    QScrollBar* bar = verticalScrollBar();
    // The part of the view that the floating bar and card leave clear; a row the keyboard moves to is also
    // kept above the fade, while a row put in the middle stands in the middle of what is not covered.
    const int view = std::max(1, viewport()->height() - coveredBottom(hint != PositionAtCenter));
    const auto target = [&]() -> qint64 {
        const qint64 top = m_heights.top(row);
        const int height = m_heights.height(row);
        const qint64 value = bar->value();
        switch (hint) {
        case PositionAtTop:
            return top;
        case PositionAtBottom:
            return top + height - view;
        case PositionAtCenter: {
            // The room under the last row is no part of it.
            const int shown = ClipListDelegate::isLastRow(index) ? std::max(0, height - ClipListDelegate::roomUnderList) : height;
            return top + shown / 2 - view / 2;
        }
        case EnsureVisible:
        default:
            if (top < value || height > view)
                return top;
            if (top + height > value + view)
                return top + height - view;
            return value;
        }
    };
    // Twice: the rows that come into view around it are measured the first time, and may have
    // moved it.
    for (int pass = 0; pass < 2; ++pass) {
        syncScrollRange();
        const int value = int(std::clamp<qint64>(target(), bar->minimum(), bar->maximum()));
        m_scrollAnchor = row;
        bar->setValue(value);
        m_scrollAnchor = -1;
        measureShownRows(row);
        if (hint == EnsureVisible)
            break;
    }
    viewport()->update();
}

void ClipListView::scrollContentsBy(int, int)
{
    // Rows measured on the way move the ones below: drawn anew rather than shifted.
    measureShownRows(m_scrollAnchor);
    viewport()->update();
}

void ClipListView::resizeEvent(QResizeEvent* event)
{
    const int width = viewport()->width();
    if (width != m_heightsWidth && m_heights.count() > 0) {
        // Titles wrap anew: the row at the top stays there, the others are measured when shown.
        const qint64 value = verticalScrollBar()->value();
        const int anchor = std::max(0, m_heights.rowAt(value));
        const double within = m_heights.height(anchor) > 0
            ? double(value - m_heights.top(anchor)) / m_heights.height(anchor)
            : 0.0;
        placeRowsAnew();
        if (isVisible())
            m_heights.setMeasured(anchor, measure(anchor));
        keepAnchor(anchor, -qint64(within * m_heights.height(anchor)));
    }
    QAbstractItemView::resizeEvent(event);
    measureShownRows();
}

void ClipListView::showEvent(QShowEvent* event)
{
    QAbstractItemView::showEvent(event);
    measureShownRows();
}

void ClipListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model() || m_heights.count() == 0)
        return;
    const qint64 value = verticalScrollBar()->value();
    const QRect r = rect.normalized();
    int first = m_heights.rowAt(r.top() + value);
    int last = m_heights.rowAt(r.bottom() + value);
    if (first < 0 && last < 0)
        return;
    if (first < 0)
        first = 0;
    if (last < 0)
        last = m_heights.count() - 1;
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())), command);
}

QRegion ClipListView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        const QRect top = visualRect(range.topLeft());
        const QRect bottom = visualRect(range.bottomRight());
        region += top.united(bottom).intersected(viewport()->rect());
    }
    return region;
}

void ClipListView::paintEvent(QPaintEvent* event)
{
    // Rows that came into view without a scroll (the list shown, placed anew) are measured now;
    // nothing is scrolled from inside the paint.
    measureShownRows(-1, false);
    if (!model() || m_heights.count() == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QStyle::State state = base.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const qint64 value = verticalScrollBar()->value();
    const QRect area = event->rect();
    int row = m_heights.rowAt(value + area.top());
    if (row < 0)
        row = area.top() + value < 0 ? 0 : m_heights.count();
    for (; row < m_heights.count() && m_heights.top(row) < value + area.bottom() + 1; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QStyleOptionViewItem option = base;
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index.flags() & Qt::ItemIsEnabled) {
            option.state |= QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(isActiveWindow() ? QPalette::Normal : QPalette::Inactive);
        } else {
            option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        if (focus && current == index)
            option.state |= QStyle::State_HasFocus;
        if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
            delegate->paint(&painter, option, index);
    }
}

QModelIndex ClipListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const auto* model = clipModel(this);
    if (!model)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int last = model->rowCount() - 1;
    int row = -1;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = current < 0 ? choosableFrom(0, 1) : choosableFrom(current - 1, -1);
        break;
    case MoveDown:
    case MoveNext:
        row = choosableFrom(current + 1, 1);
        break;
    case MoveHome:
        row = choosableFrom(0, 1);
        break;
    case MoveEnd:
        row = choosableFrom(last, -1);
        break;
    case MovePageUp:
    case MovePageDown: {
        // A page: the row a view's height above or below the current one.
        const int step = action == MovePageUp ? -1 : 1;
        int paged = current;
        if (current >= 0 && m_heights.count() > 0) {
            const qint64 y = m_heights.top(current) + step * qint64(viewport()->height());
            paged = y < 0 ? 0 : (y >= m_heights.total() ? m_heights.count() - 1 : m_heights.rowAt(y));
        }
        row = choosableFrom(paged, step);
        if (row < 0)
            row = choosableFrom(paged, -step);
        break;
    }
    default:
        return currentIndex(); // left and right belong to the player
    }
    return row >= 0 ? model->index(row) : currentIndex();
}

void ClipListView::keyPressEvent(QKeyEvent* event)
{
    // A key worked on the list shows where the keyboard is, even after a click gave it the focus.
    if (!m_keyboardFocus && currentIndex().isValid()) {
        m_keyboardFocus = true;
        viewport()->update(visualRect(currentIndex()));
    }
    const bool bare = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (bare && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (currentIndex().isValid())
            Q_EMIT chosenByKey(currentIndex());
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void ClipListView::focusInEvent(QFocusEvent* event)
{
    // Focus lands on the chosen row, or on the first that can be chosen.
    const auto* model = clipModel(this);
    if (model && !(currentIndex().isValid() && model->isChoosable(currentIndex().row()))) {
        int row = model->selectedRow();
        if (row < 0)
            row = choosableFrom(0, 1);
        if (row >= 0)
            selectionModel()->setCurrentIndex(model->index(row), QItemSelectionModel::NoUpdate);
    }
    m_keyboardFocus = focusShowsRing(event->reason());
    QAbstractItemView::focusInEvent(event);
    announceFocusInOnItem(this, [this] { return accessibleChildOfRow(currentIndex().row()); });
}

void ClipListView::focusOutEvent(QFocusEvent* event)
{
    m_keyboardFocus = false;
    QAbstractItemView::focusOutEvent(event);
}

void ClipListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // The stock list would announce the row by its place among all rows, headers included: its
    // scrolling and drawing are done here instead.
    if (current.isValid() && hasAutoScroll() && isVisible())
        scrollTo(current);
    // Hidden, nothing is drawn.
    if (isVisible()) {
        viewport()->update(visualRect(previous));
        viewport()->update(visualRect(current));
    }
    announceFocusedItem(this, accessibleChildOfRow(current.row()));
}

} // namespace lumaro
