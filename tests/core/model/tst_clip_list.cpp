#include "model/ClipList.h"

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
};

QTEST_GUILESS_MAIN(TestClipList)
#include "tst_clip_list.moc"
