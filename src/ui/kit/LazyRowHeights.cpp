/*
 * Keeps a Fenwick tree of row heights. m_heights holds each row's height, m_tree holds partial
 * sums over 1-based indices, and m_total keeps the grand sum so rowAt can reject out-of-range y at
 * once. setMeasured and forget both go through place, which pushes only the change in height into
 * the tree.
 */
#include "ui/kit/LazyRowHeights.h"

#include <algorithm>

namespace lumaro {

void LazyRowHeights::reset(int count, int estimate)
{
    count = std::max(0, count);
    m_estimate = std::max(0, estimate);
    // A negative count or estimate is treated as 0.
    m_heights.fill(m_estimate, count);
    m_measured.fill(false, count);
    m_total = qint64(count) * m_estimate;
    // Built in linear time: each node passes its sum on to its parent.
    m_tree.fill(0, count + 1);
    for (int i = 1; i <= count; ++i) {
        m_tree[i] += m_estimate;
        // With 4 rows at 10, this builds tree[1]=10, tree[2]=20, tree[3]=10, tree[4]=40.
        const int parent = i + (i & -i);
        if (parent <= count)
            m_tree[parent] += m_tree[i];
    }
}

qint64 LazyRowHeights::top(int row) const
{
    row = std::clamp(row, 0, count());
    qint64 sum = 0;
    // Strips the lowest set bit on each step; for example, top(3) = tree[3] + tree[2] = 30.
    for (int i = row; i > 0; i -= i & -i)
        sum += m_tree[i];
    return sum;
}

int LazyRowHeights::rowAt(qint64 y) const
{
    if (y < 0 || y >= m_total)
        return -1;
    // The number of rows that end at or above y: the row after them holds it.
    int pos = 0;
    qint64 rest = y;
    int step = 1;
    // Starts from the largest power of two not above count. With 4 rows at 10 and y = 25, it takes
    // tree[2] = 20 and then rejects tree[3], giving row 2, which spans 20 to 30.
    while (step * 2 <= count())
        step *= 2;
    for (; step > 0; step /= 2) {
        if (pos + step <= count() && m_tree[pos + step] <= rest) {
            pos += step;
            rest -= m_tree[pos];
        }
    }
    return std::min(pos, count() - 1);
}

void LazyRowHeights::add(int row, qint64 delta)
{
    m_total += delta;
    // Row r sits at tree index r + 1.
    for (int i = row + 1; i <= count(); i += i & -i)
        m_tree[i] += delta;
}

int LazyRowHeights::place(int row, int height, bool measured)
{
    m_measured[row] = measured;
    // An unchanged height leaves the sums alone but still records the measured flag.
    const int delta = height - m_heights[row];
    if (delta != 0) {
        m_heights[row] = height;
        add(row, delta);
    }
    return delta;
}

int LazyRowHeights::setMeasured(int row, int height)
{
    if (row < 0 || row >= count())
        return 0;
    return place(row, std::max(0, height), true);
}

int LazyRowHeights::forget(int row)
{
    // A row that was never measured already sits at the estimate, so it reports 0.
    if (row < 0 || row >= count() || !m_measured[row])
        return 0;
    return place(row, m_estimate, false);
}

} // namespace lumaro
