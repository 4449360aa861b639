#pragma once

#include "model/ClipEntry.h"

#include <QList>
#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace lumaro {

// A project's clips, kept in shared blocks. A copy shares everything, as a QList does, but
// changing one clip of a shared list copies only that clip's block and the table of blocks:
// a project can hold 255,000 clips, and the store, the file writer and the screens each hold
// the same list, so a pass counted must not copy all of them.
//
// Iteration is read-only, even on a list that is not const: a loop that only reads must not
// copy every block. Change a clip through operator[]. An iterator points at the list object, not
// at its data: unlike a QList's, it dangles once the list is moved from or destroyed, even while a
// copy still holds the clips; any change to the list ends it too.
class ClipList {
public:
    static constexpr qsizetype blockSize = 512;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ClipEntry;
        using difference_type = qsizetype;
        using pointer = const ClipEntry*;
        using reference = const ClipEntry&;

        const_iterator() = default;
        const_iterator(const ClipList* list, qsizetype i) : m_list(list), m_i(i) { }

        reference operator*() const;
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++() { ++m_i; return *this; }
        const_iterator operator++(int) { const_iterator t = *this; ++m_i; return t; }
        const_iterator& operator--() { --m_i; return *this; }
        const_iterator operator--(int) { const_iterator t = *this; --m_i; return t; }
        const_iterator& operator+=(difference_type n) { m_i += n; return *this; }
        const_iterator& operator-=(difference_type n) { m_i -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_i - b.m_i; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_i == b.m_i; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.m_i <=> b.m_i; }

    private:
        const ClipList* m_list = nullptr;
        qsizetype m_i = 0;
        // The block last read: walking the list looks each block up once.
        mutable const ClipEntry* m_base = nullptr;
        mutable qsizetype m_from = 0;
        mutable qsizetype m_to = 0;
    };
    using iterator = const_iterator;
    using value_type = ClipEntry;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using const_reference = const ClipEntry&;
    using reference = const ClipEntry&;

    ClipList() = default;
    // Lists are built as QLists (parsers, rebuilds, decoding): they convert without ceremony.
    ClipList(const QList<ClipEntry>& clips);
    ClipList(QList<ClipEntry>&& clips);
    ClipList(std::initializer_list<ClipEntry> clips);

    QList<ClipEntry> toList() const;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    const ClipEntry& at(qsizetype i) const;
    const ClipEntry& operator[](qsizetype i) const { return at(i); }
    // Copies clip i's block first when another list shares it.
    ClipEntry& operator[](qsizetype i);
    ClipEntry value(qsizetype i) const { return i >= 0 && i < m_size ? at(i) : ClipEntry(); }
    const ClipEntry& first() const { return at(0); }
    const ClipEntry& constFirst() const { return at(0); }
    const ClipEntry& last() const { return at(m_size - 1); }
    qsizetype indexOf(const ClipEntry& clip) const;
    // The position of the clip with this id, or -1. A scan: a loop over clips or lines looks its
    // clips up through a hash instead.
    qsizetype indexOfId(const QUuid& id) const;
    // How many clips indexOf and indexOfId have read on the calling thread.
    static quint64 scannedOnThisThread();

    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, m_size }; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void append(const ClipEntry& clip) { append(ClipEntry(clip)); }
    void append(ClipEntry&& clip);
    // Appends `count` of `other`'s clips from `from` on, the reverse of spansAgainst: the blocks the
    // range covers whole are shared, not copied; only clips at its ends are, and a piece that fits
    // into the last block joins it, so that lists built so keep blocks of about the usual size.
    void appendRange(const ClipList& other, qsizetype from, qsizetype count);
    // Numbers `count` clips from `from` on `first`, `first + 1` and so on; only blocks where a
    // number changes are written.
    void renumber(qsizetype from, qsizetype count, qint64 first);
    ClipList& operator<<(const ClipEntry& clip) { append(clip); return *this; }
    void insert(qsizetype i, const ClipEntry& clip);
    void removeAt(qsizetype i);
    void removeFirst() { removeAt(0); }
    void removeLast() { removeAt(m_size - 1); }
    // Blocks without a match stay shared.
    template <typename Predicate>
    qsizetype removeIf(Predicate pred);
    void clear();

    // Whether both are copies of one list that neither has changed since.
    bool isSharedWith(const ClipList& other) const
    {
        return m_size == other.m_size && m_blocks.constData() == other.m_blocks.constData();
    }
    // Whether clip i is the same stored clip in both lists: a cheap "unchanged" that may say
    // false for equal clips.
    bool sharesClipAt(qsizetype i, const ClipList& other) const;

    // Calls visit(i) for each position i where this list's clip may differ from `other`'s, which
    // has the same size: clips in blocks both lists share are skipped unread. Stops at the first
    // visit that returns false, and returns false then.
    template <typename Visit>
    bool forEachUnshared(const ClipList& other, Visit visit) const;

    // This list, in order, as ranges of `other`'s clips held in blocks both lists share (`from`: where
    // the range starts in `other`) and ranges of its own (`from` -1); `at` is where each starts here.
    // Shared ranges that continue each other are joined.
    struct Span {
        qsizetype at = 0;
        qsizetype count = 0;
        qsizetype from = -1;
    };
    QList<Span> spansAgainst(const ClipList& other) const;

    // The blocks in order: each known by its storage (the same in every list that holds the block
    // unchanged), where it starts here and how many clips it holds.
    struct Block {
        const ClipEntry* data = nullptr;
        qsizetype start = 0;
        qsizetype size = 0;
    };
    QList<Block> blocks() const;

    friend bool operator==(const ClipList& a, const ClipList& b);

private:
    friend class const_iterator;
    qsizetype blockOf(qsizetype i) const;
    // Drops empty blocks, merges neighbours that fit in one block, splits oversized ones and
    // recounts where each starts.
    void reblock();
    bool sameStarts(const ClipList& other) const;

    QList<QList<ClipEntry>> m_blocks;
    QList<qsizetype> m_starts; // where each block's first clip sits in the list
    qsizetype m_size = 0;
};

template <typename Visit>
bool ClipList::forEachUnshared(const ClipList& other, Visit visit) const
{
    Q_ASSERT(m_size == other.m_size);
    if (isSharedWith(other))
        return true;
    if (!sameStarts(other)) {
        for (qsizetype i = 0; i < m_size; ++i)
            if (!visit(i))
                return false;
        return true;
    }
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        if (m_blocks.at(b).constData() == other.m_blocks.at(b).constData())
            continue;
        const qsizetype from = m_starts.at(b);
        for (qsizetype i = from; i < from + m_blocks.at(b).size(); ++i)
            if (!visit(i))
                return false;
    }
    return true;
}

template <typename Predicate>
qsizetype ClipList::removeIf(Predicate pred)
{
    qsizetype removed = 0;
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        const QList<ClipEntry>& block = std::as_const(m_blocks)[b];
        const auto match = std::find_if(block.cbegin(), block.cend(), [&](const ClipEntry& c) { return pred(c); });
        if (match == block.cend())
            continue;
        // The rule is asked once a clip: the clips before the first match are kept as they are.
        QList<ClipEntry> kept;
        kept.reserve(block.size() - 1);
        for (auto it = block.cbegin(); it != match; ++it)
            kept.append(*it);
        for (auto it = match + 1; it != block.cend(); ++it)
            if (!pred(*it))
                kept.append(*it);
        removed += block.size() - kept.size();
        m_blocks[b] = std::move(kept);
    }
    if (removed > 0) {
        m_size -= removed;
        reblock();
    }
    return removed;
}

} // namespace lumaro
