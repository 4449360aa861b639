/*
 * Keeps a project's clips as a list of QLists of at most about blockSize (512) clips each, and
 * m_starts holds each block's first position so that blockOf can find a clip's block by binary
 * search. Reads use const access, which never detaches. Writes take a block through m_blocks[b],
 * which copies only that block and the table when another list shares them. insert, removeAt and
 * removeIf can leave blocks empty, tiny or oversized, so they end in reblock, which restores the
 * layout and the starts. The comparisons treat blocks with the same storage pointer as holding the
 * same clips, which lets a changed copy be compared with its source cheaply.
 */
#include "model/ClipList.h"

#include <QHash>

#include <algorithm>

namespace lumaro {

namespace {

// Only ever grows. Being per thread, scans on different threads never touch one counter.
thread_local quint64 t_scanned = 0;

} // namespace

const ClipEntry& ClipList::const_iterator::operator*() const
{
    // The block is looked up again only when the position leaves the cached range or nothing is
    // cached yet, so a forward walk does one binary search per block, not per clip.
    if (m_i < m_from || m_i >= m_to || !m_base) {
        const qsizetype b = m_list->blockOf(m_i);
        const QList<ClipEntry>& block = m_list->m_blocks.at(b);
        m_base = block.constData();
        m_from = m_list->m_starts.at(b);
        m_to = m_from + block.size();
    }
    return m_base[m_i - m_from];
}

// Copying the QList shares its data, and the move constructor then takes that copy.
ClipList::ClipList(const QList<ClipEntry>& clips) : ClipList(QList<ClipEntry>(clips)) { }

ClipList::ClipList(QList<ClipEntry>&& clips)
{
    // Up to 512 clips become one block that keeps the QList's own storage. An empty list makes no
    // block at all, so every other method must cope with zero blocks.
    if (clips.size() <= blockSize) {
        m_size = clips.size();
        if (m_size > 0) {
            m_starts.append(0);
            m_blocks.append(std::move(clips));
        }
        return;
    }
    m_size = clips.size();
    // Example: 1200 clips become blocks starting at 0, 512 and 1024, holding 512, 512 and 176
    // clips.
    for (qsizetype at = 0; at < m_size; at += blockSize) {
        m_starts.append(at);
        QList<ClipEntry> block;
        const qsizetype end = std::min(m_size, at + blockSize);
        block.reserve(end - at);
        std::move(clips.begin() + at, clips.begin() + end, std::back_inserter(block));
        m_blocks.append(std::move(block));
    }
    clips.clear();
}

ClipList::ClipList(std::initializer_list<ClipEntry> clips) : ClipList(QList<ClipEntry>(clips)) { }

QList<ClipEntry> ClipList::toList() const
{
    // With a single block, the result shares that block's storage instead of copying clips.
    if (m_blocks.size() == 1)
        return m_blocks.constFirst();
    QList<ClipEntry> all;
    all.reserve(m_size);
    for (const QList<ClipEntry>& block : m_blocks)
        all.append(block);
    return all;
}

qsizetype ClipList::blockOf(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < m_size);
    // upper_bound finds the first block starting after i, and the block before it holds i.
    // Example: starts {0, 512, 1024} and i = 600 give block 1, at offset 88.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), i);
    return qsizetype(after - m_starts.cbegin()) - 1;
}

const ClipEntry& ClipList::at(qsizetype i) const
{
    const qsizetype b = blockOf(i);
    return m_blocks.at(b).at(i - m_starts.at(b));
}

ClipEntry& ClipList::operator[](qsizetype i)
{
    const qsizetype b = blockOf(i);
    return m_blocks[b][i - m_starts.at(b)];
}

qsizetype ClipList::indexOf(const ClipEntry& clip) const
{
    const auto it = std::find(begin(), end(), clip);
    // Counts the clips read: the match's position plus one for the match itself, or every clip
    // when there is no match. A match at 4 adds 5.
    t_scanned += quint64(it - begin()) + (it == end() ? 0 : 1);
    return it == end() ? -1 : it - begin();
}

qsizetype ClipList::indexOfId(const QUuid& id) const
{
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        const QList<ClipEntry>& block = m_blocks.at(b);
        for (qsizetype i = 0; i < block.size(); ++i) {
            if (block.at(i).id == id) {
                t_scanned += quint64(m_starts.at(b) + i + 1);
                return m_starts.at(b) + i;
            }
        }
    }
    t_scanned += quint64(m_size);
    return -1;
}

quint64 ClipList::scannedOnThisThread()
{
    return t_scanned;
}

void ClipList::append(ClipEntry&& clip)
{
    // A new block is opened only when there is none or the last one is full at 512, so append
    // never reblocks.
    if (m_blocks.isEmpty() || m_blocks.constLast().size() >= blockSize) {
        m_starts.append(m_size);
        m_blocks.append(QList<ClipEntry>());
    }
    m_blocks.last().append(std::move(clip));
    ++m_size;
}

void ClipList::appendRange(const ClipList& other, qsizetype from, qsizetype count)
{
    Q_ASSERT(from >= 0 && count >= 0 && from + count <= other.m_size);
    if (count <= 0)
        return;
    // Appending to itself reads from a copy, because growing m_blocks could move the table that
    // `block` refers to. The copy shares everything, so no clip is copied.
    if (&other == this) {
        const ClipList copy = other;
        appendRange(copy, from, count);
        return;
    }
    const qsizetype end = from + count;
    for (qsizetype b = other.blockOf(from); from < end; ++b) {
        const QList<ClipEntry>& block = other.m_blocks.at(b);
        const qsizetype first = from - other.m_starts.at(b);
        const qsizetype n = std::min(block.size() - first, end - from);
        // A piece that fits joins the last block clip by clip. Example: a last block of 500 and a
        // piece of 10 give 510. A piece of 20 would start a block of its own.
        if (!m_blocks.isEmpty() && m_blocks.constLast().size() + n <= blockSize) {
            QList<ClipEntry>& last = m_blocks.last();
            last.reserve(last.size() + n);
            for (qsizetype i = first; i < first + n; ++i)
                last.append(block.at(i));
        } else {
            m_starts.append(m_size);
            // A whole block is appended by sharing it. Only a partial one is sliced into new
            // storage.
            m_blocks.append(n == block.size() ? block : block.sliced(first, n));
        }
        m_size += n;
        from += n;
    }
}

void ClipList::renumber(qsizetype from, qsizetype count, qint64 first)
{
    Q_ASSERT(from >= 0 && count >= 0 && from + count <= m_size);
    if (count <= 0)
        return;
    // The number of clip i.
    const qint64 offset = first - from;
    const qsizetype end = from + count;
    // offset makes clip i get offset + i. Example: from 10 with first 1 gives offset -9, so clip
    // 10 gets number 1.
    for (qsizetype b = blockOf(from), i = from; i < end; ++b) {
        const qsizetype start = m_starts.at(b);
        const qsizetype stop = std::min(start + m_blocks.at(b).size(), end);
        const QList<ClipEntry>& block = m_blocks.at(b);
        // Clips that already carry the right number are checked through const access, so a block
        // with nothing to change stays shared. Only the first mismatch takes the block for
        // writing, which copies it if it is shared.
        while (i < stop && block.at(i - start).index == offset + i)
            ++i;
        if (i < stop) {
            QList<ClipEntry>& own = m_blocks[b];
            for (; i < stop; ++i)
                own[i - start].index = offset + i;
        }
    }
}

void ClipList::insert(qsizetype i, const ClipEntry& clip)
{
    Q_ASSERT(i >= 0 && i <= m_size);
    // Inserting at the end goes through append and needs no reblock.
    if (i == m_size) {
        append(clip);
        return;
    }
    const qsizetype b = blockOf(i);
    // The block can grow past 512 here. reblock splits a block only once it holds more than 1024
    // clips.
    m_blocks[b].insert(i - m_starts.at(b), clip);
    ++m_size;
    reblock();
}

void ClipList::removeAt(qsizetype i)
{
    const qsizetype b = blockOf(i);
    // This can leave the block empty, and reblock then drops it.
    m_blocks[b].removeAt(i - m_starts.at(b));
    --m_size;
    reblock();
}

void ClipList::clear()
{
    m_blocks.clear();
    m_starts.clear();
    m_size = 0;
}

void ClipList::reblock()
{
    // Every caller has changed a block, so the table is this list's own and taking its blocks
    // copies none; a block another list shares is copied only when merged into.
    QList<QList<ClipEntry>> old = std::move(m_blocks);
    QList<QList<ClipEntry>> blocks;
    blocks.reserve(old.size() + 1);
    // The non-const reference lets whole blocks be moved rather than copied.
    for (QList<ClipEntry>& block : old) {
        if (block.isEmpty())
            continue;
        // Removals would otherwise leave a list of many tiny blocks.
        if (!blocks.isEmpty() && blocks.constLast().size() + block.size() <= blockSize) {
            // Example: blocks of 300 and 200 merge into one of 500, while 300 and 300 stay apart.
            blocks.last().append(std::as_const(block));
            continue;
        }
        // Blocks of up to 1024 clips are kept whole.
        if (block.size() <= 2 * blockSize) {
            blocks.append(std::move(block));
            continue;
        }
        // An oversized block is halved: 1025 clips become blocks of 512 and 513.
        const qsizetype half = block.size() / 2;
        blocks.append(block.first(half));
        blocks.append(block.sliced(half));
    }
    m_blocks = std::move(blocks);
    // The starts are recounted from scratch, because blocks may have merged, split or gone.
    m_starts.clear();
    m_starts.reserve(m_blocks.size());
    qsizetype at = 0;
    for (const QList<ClipEntry>& block : std::as_const(m_blocks)) {
        m_starts.append(at);
        at += block.size();
    }
    Q_ASSERT(at == m_size);
}

bool ClipList::sameStarts(const ClipList& other) const
{
    // Not QList's ==: it hands memcmp the null data of an empty list.
    return m_starts.size() == other.m_starts.size()
        && std::equal(m_starts.cbegin(), m_starts.cend(), other.m_starts.cbegin());
}

// A clip outside either list is never shared.
bool ClipList::sharesClipAt(qsizetype i, const ClipList& other) const
{
    if (i < 0 || i >= m_size || i >= other.m_size)
        return false;
    const qsizetype b = blockOf(i);
    const qsizetype ob = other.blockOf(i);
    // Equal starts and equal storage mean both lists read clip i from the same place.
    return m_starts.at(b) == other.m_starts.at(ob)
        && m_blocks.at(b).constData() == other.m_blocks.at(ob).constData();
}

QList<ClipList::Span> ClipList::spansAgainst(const ClipList& other) const
{
    // Maps each of `other`'s block storages to its index, so that each block here is matched in
    // one lookup.
    QHash<const ClipEntry*, qsizetype> shared;
    shared.reserve(other.m_blocks.size());
    for (qsizetype b = 0; b < other.m_blocks.size(); ++b)
        shared.insert(other.m_blocks.at(b).constData(), b);
    QList<Span> spans;
    for (qsizetype b = 0; b < m_blocks.size(); ++b) {
        const QList<ClipEntry>& block = m_blocks.at(b);
        if (block.isEmpty())
            continue;
        const auto found = shared.constFind(block.constData());
        qsizetype from = -1;
        // A block counts as shared only when its size also matches the block found in `other`.
        if (found != shared.constEnd() && other.m_blocks.at(*found).size() == block.size())
            from = other.m_starts.at(*found);
        Span* last = spans.isEmpty() ? nullptr : &spans.last();
        // Neighbouring own blocks join into one span, and shared blocks join only when they sit
        // back to back in `other`. Example: `other`'s blocks at 0 and 512, both shared in order,
        // give the span {0, 1024, 0}.
        if (last
            && ((from < 0 && last->from < 0) || (from >= 0 && last->from >= 0 && last->from + last->count == from)))
            last->count += block.size();
        else
            spans.append(Span { m_starts.at(b), block.size(), from });
    }
    return spans;
}

QList<ClipList::Block> ClipList::blocks() const
{
    QList<Block> blocks;
    blocks.reserve(m_blocks.size());
    for (qsizetype b = 0; b < m_blocks.size(); ++b)
        blocks.append(Block { m_blocks.at(b).constData(), m_starts.at(b), m_blocks.at(b).size() });
    return blocks;
}

bool operator==(const ClipList& a, const ClipList& b)
{
    if (a.m_size != b.m_size)
        return false;
    // Shared blocks are equal by identity, so only the clips in unshared blocks are compared.
    return a.forEachUnshared(b, [&](qsizetype i) { return a.at(i) == b.at(i); });
}

} // namespace lumaro
