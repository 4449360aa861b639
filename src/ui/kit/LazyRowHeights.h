#pragma once

#include <QList>
#include <QtGlobal>

namespace lumaro {

// The heights of a long list's rows where only the rows shown get measured: the others count at an
// estimate until they are. A row's top and the row at a height take log n (sums kept in a Fenwick
// tree), so a list of hundreds of thousands of rows is placed without measuring them.
class LazyRowHeights {
public:
    // `count` rows, none measured, each at `estimate`.
    void reset(int count, int estimate);
    int count() const { return int(m_heights.size()); }
    int estimate() const { return m_estimate; }
    int height(int row) const { return m_heights[row]; }
    bool isMeasured(int row) const { return m_measured[row]; }
    // The top of `row`; of `count()`: the total.
    qint64 top(int row) const;
    qint64 total() const { return m_total; }
    // The row that holds `y` (-1 above the first row or past the last).
    int rowAt(qint64 y) const;
    // The height a row was measured at; returns how much the row grew.
    int setMeasured(int row, int height);
    // Back to the estimate, to be measured again when shown; returns how much the row grew.
    int forget(int row);

private:
    // Sets a row's height and whether it was measured; returns how much the row grew.
    int place(int row, int height, bool measured);
    void add(int row, qint64 delta);

    QList<int> m_heights;
    QList<bool> m_measured;
    QList<qint64> m_tree; // 1-based partial sums
    qint64 m_total = 0;
    int m_estimate = 0;
};

} // namespace lumaro
