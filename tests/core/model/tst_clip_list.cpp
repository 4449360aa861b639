#include "model/ClipList.h"

#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace lumaro;

namespace {

ClipEntry clipNumbered(qint64 n)
{
    ClipEntry clip;
    clip.id = QUuid::createUuid();
    clip.index = n;
    clip.text = QStringLiteral("line %1").arg(n);
    return clip;
}

QList<ClipEntry> numbered(qsizetype count, qint64 from = 0)
{
    QList<ClipEntry> clips;
    for (qsizetype n = 0; n < count; ++n)
        clips << clipNumbered(from + n);
    return clips;
}

template <typename Clips>
QList<qint64> indexes(const Clips& clips)
{
    QList<qint64> out;
    for (const ClipEntry& clip : clips)
        out << clip.index;
    return out;
}

// The sizes of the list's blocks, read through what a copy shares: one clip changed in a copy
// unshares exactly the block it sits in.
QList<qsizetype> blockSizes(const ClipList& clips)
{
    QList<qsizetype> sizes;
    for (qsizetype at = 0; at < clips.size();) {
        ClipList changed = clips;
        ++changed[at].loopCount;
        qsizetype size = 0;
        changed.forEachUnshared(clips, [&](qsizetype) { ++size; return true; });
        sizes << size;
        at += std::max<qsizetype>(size, 1);
    }
    return sizes;
}

} // namespace

class TestClipList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A copy is the store's, the file writer's or a screen's: one clip changed in it copies its
    // block, and the other copy neither changes nor stops sharing the rest.
    void oneChangedClipCopiesItsBlockOnly_data()
    {
        QTest::addColumn<qsizetype>("position");
        const qsizetype b = ClipList::blockSize;
        QTest::newRow("first") << qsizetype(0);
        QTest::newRow("end of a block") << b - 1;
        QTest::newRow("start of a block") << b;
        QTest::newRow("last, in a short block") << 3 * b + 6;
    }
    void oneChangedClipCopiesItsBlockOnly()
    {
        QFETCH(qsizetype, position);
        const ClipList stored = numbered(3 * ClipList::blockSize + 7);
        ClipList shown = stored;
        QVERIFY(shown.isSharedWith(stored));
        QCOMPARE(shown, stored);

        shown[position].loopCount = 5;

        QCOMPARE(stored.at(position).loopCount, 0);
        QCOMPARE(shown.at(position).loopCount, 5);
        QVERIFY(!shown.isSharedWith(stored));
        QVERIFY(shown != stored);
        QList<qsizetype> unshared;
        shown.forEachUnshared(stored, [&](qsizetype i) { unshared << i; return true; });
        const qsizetype blockStart = position / ClipList::blockSize * ClipList::blockSize;
        QCOMPARE(unshared.first(), blockStart);
        QVERIFY(unshared.contains(position));
        QVERIFY(unshared.size() <= ClipList::blockSize);
        QVERIFY(!shown.sharesClipAt(position, stored));
        QVERIFY(shown.sharesClipAt(position < ClipList::blockSize ? stored.size() - 1 : 0, stored));
        QCOMPARE(indexes(shown), indexes(stored));
    }

    // Edits that move clips give the order a plain list would, also across blocks that split and
    // empty; a copy taken before them keeps its clips.
    void editsKeepTheOrderOfAList_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QString>("edits");
        // a<n>: append n clips; i<at>*<n>: insert n clips at a position; r<at>*<n>: remove n at a
        // position; f<k>: remove every clip whose number divides by k; c: clear.
        QTest::newRow("appended to nothing") << qsizetype(0) << "a1 a1200";
        QTest::newRow("inserted at the front until blocks split") << qsizetype(700) << "i0*1500";
        QTest::newRow("inserted in the middle and at the end") << qsizetype(1030) << "i515*3 i1033*2 i0*1";
        QTest::newRow("removed until a block empties") << qsizetype(1600) << "r512*512 r0*3 r1082*3";
        QTest::newRow("removed by a rule") << qsizetype(2000) << "f3 f2 a4 i7*2";
        QTest::newRow("removed entirely, then appended") << qsizetype(600) << "f1 a3 c a2";
        QTest::newRow("removed one by one from the end") << qsizetype(520) << "r519*1 r518*1 r0*518";
    }
    void editsKeepTheOrderOfAList()
    {
        QFETCH(qsizetype, size);
        QFETCH(QString, edits);
        QList<ClipEntry> expected = numbered(size);
        ClipList clips = expected;
        const ClipList before = clips;
        const QList<qint64> beforeIndexes = indexes(before);
        qint64 next = 100000;
        for (const QString& edit : edits.split(u' ')) {
            const QChar op = edit.at(0);
            const QStringList args = edit.mid(1).split(u'*');
            if (op == u'a') {
                for (int n = 0; n < args.at(0).toInt(); ++n) {
                    const ClipEntry clip = clipNumbered(next++);
                    clips.append(clip);
                    expected.append(clip);
                }
            } else if (op == u'i') {
                for (int n = 0; n < args.at(1).toInt(); ++n) {
                    const ClipEntry clip = clipNumbered(next++);
                    clips.insert(args.at(0).toInt(), clip);
                    expected.insert(args.at(0).toInt(), clip);
                }
            } else if (op == u'r') {
                for (int n = 0; n < args.at(1).toInt(); ++n) {
                    clips.removeAt(args.at(0).toInt());
                    expected.removeAt(args.at(0).toInt());
                }
            } else if (op == u'f') {
                const int k = args.at(0).toInt();
                const auto rule = [k](const ClipEntry& c) { return c.index % k == 0; };
                QCOMPARE(clips.removeIf(rule), expected.removeIf(rule));
            } else if (op == u'c') {
                clips.clear();
                expected.clear();
            }
            QCOMPARE(clips.size(), expected.size());
            QCOMPARE(indexes(clips), indexes(expected));
        }
        QCOMPARE(clips.isEmpty(), expected.isEmpty());
        for (qsizetype i = 0; i < expected.size(); i += 97)
            QCOMPARE(clips.at(i), expected.at(i));
        QCOMPARE(clips.toList(), expected);
        QCOMPARE(ClipList(expected), clips);
        QCOMPARE(indexes(before), beforeIndexes);
    }

    // A rule may be costly or count what it sees: it is asked once for every clip.
    void removeIfAsksTheRuleOncePerClip_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        const qsizetype b = ClipList::blockSize;
        QTest::newRow("no match") << 3 * b << qint64(-1) << qint64(-1);
        QTest::newRow("a few in the middle block") << 3 * b << qint64(b + 100) << qint64(b + 103);
        QTest::newRow("from the last clip of the first block on") << 3 * b + 10 << qint64(b - 1) << qint64(3 * b);
        QTest::newRow("every clip") << 3 * b << qint64(0) << qint64(3 * b);
    }
    void removeIfAsksTheRuleOncePerClip()
    {
        QFETCH(qsizetype, size);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        ClipList clips = numbered(size);
        QHash<qint64, int> asked;
        const qsizetype removed = clips.removeIf([&](const ClipEntry& c) {
            ++asked[c.index];
            return c.index >= from && c.index < to;
        });
        QCOMPARE(removed, qsizetype(std::max<qint64>(to - from, 0)));
        QCOMPARE(asked.size(), size);
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            QVERIFY2(
                it.value() == 1, qPrintable(QStringLiteral("clip %1 asked %2 times").arg(it.key()).arg(it.value())));
    }

    // Removals merge neighbouring blocks that fit in one: a list thinned out or emptied by them
    // keeps no trail of tiny blocks.
    void removalsMergeSmallBlocks_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("keepEvery"); // 0 keeps none
        QTest::addColumn<QList<qsizetype>>("blocks");
        const qsizetype b = ClipList::blockSize;
        QTest::newRow("one clip left in each of 40 blocks") << 40 * b << int(b) << QList<qsizetype> { 40 };
        QTest::newRow("half of four blocks") << 4 * b << 2 << QList<qsizetype> { b, b };
        QTest::newRow("a third of five blocks and a short one") << 5 * b + 30 << 3 << QList<qsizetype> { b, 352 };
        QTest::newRow("none removed") << 2 * b + 3 << 1 << QList<qsizetype> { b, b, 3 };
        QTest::newRow("all removed") << 7 * b << 0 << QList<qsizetype> {};
    }
    void removalsMergeSmallBlocks()
    {
        QFETCH(qsizetype, size);
        QFETCH(int, keepEvery);
        QFETCH(QList<qsizetype>, blocks);
        ClipList clips = numbered(size);
        clips.removeIf([&](const ClipEntry& c) { return keepEvery == 0 || c.index % keepEvery != 0; });
        QCOMPARE(blockSizes(clips), blocks);
        QList<qint64> expected;
        for (qint64 n = 0; keepEvery > 0 && n < size; n += keepEvery)
            expected << n;
        QCOMPARE(indexes(clips), expected);

        // Removing clips one at a time merges too.
        ClipList one = numbered(size);
        for (qsizetype i = one.size() - 1; i >= 0; --i)
            if (keepEvery == 0 || one.at(i).index % keepEvery != 0)
                one.removeAt(i);
        QCOMPARE(blockSizes(one), blocks);
        QCOMPARE(indexes(one), expected);
    }

    // A list built from ranges of another (the replay of a record that keeps runs of clips) shares
    // the blocks a range covers whole and copies only the clips at its ends; numbering a range anew
    // writes its own blocks alone. Blocks stay of about the usual size, and the other list keeps its
    // clips.
    void rangesShareTheBlocksTheyCover_data()
    {
        QTest::addColumn<qsizetype>("size");
        // n<k>: k new clips; <from>*<count>: clips of the other list; =<first>: numbered from first on.
        QTest::addColumn<QString>("ranges");
        const qsizetype b = ClipList::blockSize;
        QTest::newRow("all of it") << 3 * b + 7 << "0*1543";
        QTest::newRow("two merged in the middle") << 3 * b + 7 << "0*700 n1 702*841=701";
        QTest::newRow("one split at a block's end") << 3 * b + 7 << "0*511 n2 512*1031=513";
        QTest::newRow("one changed at a block's start") << 3 * b + 7 << "0*512 n1 513*1030";
        QTest::newRow("clips removed at the front") << 4 * b << "5*2043=0";
        QTest::newRow("clips added at the end") << 2 * b << "0*1024 n700";
        QTest::newRow("new clips only") << 2 * b << "n3";
        QTest::newRow("runs moved") << 4 * b << "1500*548=0 n2 0*1500=550";
        QTest::newRow("small pieces join") << 4 * b << "3*10 600*20 n5 1100*30=35 2047*1";
        QTest::newRow("a range twice, numbered anew the second time") << 2 * b << "0*600 0*600=600";
    }
    void rangesShareTheBlocksTheyCover()
    {
        QFETCH(qsizetype, size);
        QFETCH(QString, ranges);
        const ClipList source = numbered(size);
        ClipList clips;
        QList<ClipEntry> expected;
        // Where each range to number anew starts in the new list, its length and first number.
        QList<std::tuple<qsizetype, qsizetype, qint64>> renumbered;
        qsizetype added = 0, kept = 0;
        for (const QString& range : ranges.split(u' ')) {
            if (range.startsWith(u'n')) {
                for (int n = 0; n < range.mid(1).toInt(); ++n, ++added) {
                    const ClipEntry clip = clipNumbered(100000 + added);
                    clips.append(clip);
                    expected.append(clip);
                }
                continue;
            }
            const QStringList parts = range.split(QRegularExpression(QStringLiteral("[*=]")));
            const qsizetype from = parts.at(0).toInt(), count = parts.at(1).toInt();
            if (parts.size() == 3)
                renumbered.append({ clips.size(), count, parts.at(2).toLongLong() });
            clips.appendRange(source, from, count);
            for (qsizetype i = from; i < from + count; ++i)
                expected.append(source.at(i));
            ++kept;
        }
        qsizetype own = 0;
        for (const ClipList::Span& span : clips.spansAgainst(source))
            own += span.from < 0 ? span.count : 0;
        QVERIFY2(own <= added + 2 * kept * ClipList::blockSize, qPrintable(QString::number(own)));
        for (const auto& [at, count, first] : renumbered) {
            const ClipList beforeNumbering = clips;
            clips.renumber(at, count, first);
            for (qsizetype i = 0; i < count; ++i)
                expected[at + i].index = first + i;
            // Blocks away from the range are not written, nor is a range already so numbered.
            for (qsizetype i = 0; i < clips.size(); ++i)
                if (i < at - ClipList::blockSize || i >= at + count + ClipList::blockSize)
                    QVERIFY2(clips.sharesClipAt(i, beforeNumbering), qPrintable(QString::number(i)));
            ClipList again = clips;
            again.renumber(at, count, first);
            QVERIFY(again.isSharedWith(clips));
        }
        QCOMPARE(clips.size(), expected.size());
        QCOMPARE(indexes(clips), indexes(expected));
        QCOMPARE(clips.toList(), expected);
        QCOMPARE(indexes(source), indexes(numbered(size)));
        // No two neighbouring blocks would fit in one.
        const QList<ClipList::Block> blocks = clips.blocks();
        for (qsizetype b = 1; b < blocks.size(); ++b)
            QVERIFY2(blocks.at(b - 1).size + blocks.at(b).size > ClipList::blockSize,
                qPrintable(QStringLiteral("blocks %1 and %2").arg(b - 1).arg(b)));
        QCOMPARE(blockSizes(clips), [&] {
            QList<qsizetype> sizes;
            for (const ClipList::Block& block : blocks)
                sizes << block.size;
            return sizes;
        }());
    }

    // Blocks a removal leaves alone stay shared with a copy taken before it, also beside a block
    // merged into its neighbour; the copy keeps every clip.
    void removalsKeepUntouchedBlocksShared()
    {
        const qsizetype b = ClipList::blockSize;
        const ClipList before = numbered(3 * b + 7);
        ClipList after = before;
        QCOMPARE(after.removeIf([&](const ClipEntry& c) { return c.index >= 2 * b && c.index < 2 * b + 12; }),
                 qsizetype(12));
        QCOMPARE(blockSizes(after), (QList<qsizetype> { b, b, b - 12 + 7 }));
        QVERIFY(after.sharesClipAt(0, before));
        QVERIFY(after.sharesClipAt(2 * b - 1, before));
        QVERIFY(!after.sharesClipAt(2 * b, before));
        QCOMPARE(before.size(), 3 * b + 7);
        QCOMPARE(indexes(before), indexes(numbered(3 * b + 7)));
        QCOMPARE(after.at(2 * b).index, 2 * b + 12);
    }
};

QTEST_GUILESS_MAIN(TestClipList)
#include "tst_clip_list.moc"
