/*
 * Tests the pure rules behind the usage history page: token counts of one record and of many,
 * period starts in a fixed time zone, time filtering, ordering, the snapshot the page is built
 * from, empty states, project names and status rows. record() makes a finished record with a fresh
 * id, an "Old name" snapshot and optional usage; at() builds wall-clock times in Berlin so
 * daylight saving changes are exercised. Each rule takes its clock as a UsageClock of now and
 * zone, so results do not depend on when or where the tests run.
 */
#include "ui/main/UsageHistoryRules.h"

#include <QTest>
#include <limits>

using namespace lumaro;
using namespace lumaro::UsageHistoryRules;

// Lets QTest data columns and QFETCH carry the optional token usage and count.
Q_DECLARE_METATYPE(std::optional<AITokenUsage>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// A zone with daylight saving; in 2026 it switches in late March, inside the week tested below.
const QTimeZone berlin("Europe/Berlin");

// Without a project id each record gets a random one, so it matches a store project only when a
// test passes that project's id.
UsageTaskRecord record(const QString& clip, const QDateTime& createdAt,
    UsageTaskStatus status = UsageTaskStatus::finished, std::optional<AITokenUsage> usage = std::nullopt,
    QUuid projectID = {})
{
    UsageTaskRecord r;
    r.id = QUuid::createUuid();
    r.projectID = projectID.isNull() ? QUuid::createUuid() : projectID;
    r.projectNameSnapshot = QStringLiteral("Old name");
    r.clipTextSnapshot = clip;
    r.status = status;
    r.tokenUsage = usage;
    r.createdAt = createdAt;
    return r;
}

// Defaults to noon, away from the midnight boundaries the filters cut at.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), berlin);
}

QStringList clipTexts(const QList<UsageTaskRecord>& records)
{
    QStringList texts;
    for (const auto& r : records)
        texts << r.clipTextSnapshot;
    return texts;
}

} // namespace

class TestUsageHistoryRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tokenCountOfOneRecord_data()
    {
        QTest::addColumn<std::optional<AITokenUsage>>("usage");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::addColumn<QString>("text");
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("no usage") << std::optional<AITokenUsage>() << std::optional<qint64>() << "Tokens unavailable";
        // Usage with every field absent reads as unavailable, the same as no usage at all.
        QTest::newRow("all fields absent")
            << std::optional<AITokenUsage>(AITokenUsage {}) << std::optional<qint64>() << "Tokens unavailable";
        QTest::newRow("prompt only") << std::optional(AITokenUsage { 120, {}, {} }) << std::optional<qint64>(120)
                                     << "120 tokens";
        // A total, when present, wins over prompt and completion, even a total of zero.
        QTest::newRow("total wins") << std::optional(AITokenUsage { 5, 6, 100 }) << std::optional<qint64>(100)
                                    << "100 tokens";
        QTest::newRow("total zero") << std::optional(AITokenUsage { 5, 6, 0 }) << std::optional<qint64>(0)
                                    << "0 tokens";
        QTest::newRow("prompt + completion")
            << std::optional(AITokenUsage { 5, 6, {} }) << std::optional<qint64>(11) << "11 tokens";
        // Prompt plus completion, each max - 1, would overflow qint64; the count stops at max
        // instead.
        QTest::newRow("sum saturates") << std::optional(AITokenUsage { max - 1, max - 1, {} })
                                       << std::optional<qint64>(max) << QString("%1 tokens").arg(max);
    }
    void tokenCountOfOneRecord()
    {
        QFETCH(std::optional<AITokenUsage>, usage);
        QFETCH(std::optional<qint64>, expected);
        QFETCH(QString, text);
        QCOMPARE(tokenCount(usage), expected);
        QCOMPARE(tokenText(tokenCount(usage), LumaroLanguage::english), text);
    }

    void totalsSaturateAndSkipRecordsWithoutCount()
    {
        const qint64 max = std::numeric_limits<qint64>::max();
        const QDateTime now = at(2026, 3, 31);
        // Two totals of max - 10 saturate at max; the canceled record without usage is skipped
        // rather than counted as zero.
        QList<UsageTaskRecord> records { record("a", now, UsageTaskStatus::finished, AITokenUsage { {}, {}, max - 10 }),
            record("b", now, UsageTaskStatus::finished, AITokenUsage { {}, {}, max - 10 }),
            record("c", now, UsageTaskStatus::canceled) };
        QCOMPARE(totalTokens(records), std::optional<qint64>(max));
        // A list whose records all lack a count, or an empty list, gives no total instead of 0.
        QCOMPARE(totalTokens({ record("c", now) }), std::optional<qint64>());
        QCOMPARE(totalTokens({}), std::optional<qint64>());
    }

    void periodStarts_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expected");
        // From 15 May 09:00 the week starts at 9 May 00:00: today plus the six days before it.
        QTest::newRow("week covers today and six days")
            << int(UsageTimeFilter::pastWeek) << at(2026, 5, 15, 9) << at(2026, 5, 9, 0);
        // One month before 31 March would be 31 February, so the start clamps to the 28th.
        QTest::newRow("month clamps to February's end")
            << int(UsageTimeFilter::pastMonth) << at(2026, 3, 31, 23) << at(2026, 2, 28, 0);
        QTest::newRow("month in a leap year")
            << int(UsageTimeFilter::pastMonth) << at(2028, 3, 30, 1) << at(2028, 2, 29, 0);
        // The 23-hour day in late March must not shift the start away from local midnight of 25
        // March.
        QTest::newRow("week across the DST change")
            << int(UsageTimeFilter::pastWeek) << at(2026, 3, 31, 8) << at(2026, 3, 25, 0);
        // All time with no records has no oldest day, so it starts at today's midnight.
        QTest::newRow("all time without records is today")
            << int(UsageTimeFilter::allTime) << at(2026, 5, 15, 9) << at(2026, 5, 15, 0);
    }
    void periodStarts()
    {
        QFETCH(int, filter);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        QCOMPARE(datePeriod(UsageTimeFilter(filter), { now, berlin }, {}), expected);
    }

    void pastWeekBoundaryAndFutureRecords()
    {
        const UsageClock clock { at(2026, 5, 15, 9), berlin };
        // 9 May 00:00:00 is the first second inside the week, and 23:59:59 the day before is
        // outside; the week has no upper bound, so the future record stays and sorts first.
        const auto sorted = sortedRecords({ record("in", at(2026, 5, 9, 0, 0, 0)),
            record("out", at(2026, 5, 8, 23, 59, 59)), record("future", at(2099, 1, 1)) });
        QCOMPARE(clipTexts(timeFiltered(sorted, UsageTimeFilter::pastWeek, clock)), QStringList({ "future", "in" }));
        QCOMPARE(
            clipTexts(timeFiltered(sorted, UsageTimeFilter::allTime, clock)), QStringList({ "future", "in", "out" }));
    }

    void allTimeStartsOnTheOldestDayAndPeriodTextIsFixed()
    {
        const UsageClock clock { at(2026, 5, 15, 9), berlin };
        const QList<UsageTaskRecord> records { record("new", at(2026, 5, 14)), record("old", at(2025, 5, 9, 0, 30)) };
        // All time starts at midnight of the oldest record's day: 00:30 on 9 May 2025 gives 00:00.
        const QDateTime start = datePeriod(UsageTimeFilter::allTime, clock, records);
        QCOMPARE(start, at(2025, 5, 9, 0));
        // The period text shows month and day without the year, and only the word for now changes
        // with the language.
        QCOMPARE(periodText(start, berlin, LumaroLanguage::english), QStringLiteral("05.09 ~ Now"));
        QCOMPARE(periodText(start, berlin, LumaroLanguage::japanese), QStringLiteral("05.09 ~ 現在"));
        // Far in the past still gives a readable day.
        QCOMPARE(periodText(datePeriod(UsageTimeFilter::allTime, clock, { record("x", at(1, 1, 2)) }), berlin,
                     LumaroLanguage::english),
            QStringLiteral("01.02 ~ Now"));
    }

    void orderIsNewestFirstAndStable()
    {
        const QDateTime same = at(2026, 1, 1);
        const auto sorted
            = sortedRecords({ record("a", same), record("b", at(2026, 1, 2)), record("c", same), record("d", same) });
        // Records with equal times keep their input order, behind the newer b.
        QCOMPARE(clipTexts(sorted), QStringList({ "b", "a", "c", "d" }));
    }

    void countsAndTotalsIgnoreTheStatusFilter()
    {
        const UsageClock clock { at(2026, 5, 15, 9), berlin };
        const QList<UsageTaskRecord> records {
            record("p", at(2026, 5, 15), UsageTaskStatus::progressing),
            record("f", at(2026, 5, 14), UsageTaskStatus::finished, AITokenUsage { {}, {}, 10 }),
            record("c", at(2026, 5, 13), UsageTaskStatus::canceled, AITokenUsage { 1, 2, {} }),
            record("old", at(2026, 1, 1), UsageTaskStatus::finished, AITokenUsage { {}, {}, 1000 }),
        };
        const auto snap = UsageHistorySnapshot::make(
            records, UsageRecordFilter::finished, UsageTimeFilter::pastWeek, LumaroLanguage::english, clock);
        // Both filters apply to the rows: p and c fail the status filter and old is outside the
        // week, leaving f.
        QCOMPARE(clipTexts(snap.filtered), QStringList({ "f" }));
        // Counts cover the week whatever the status filter, so old is left out: three records in
        // all, one finished, one canceled.
        QCOMPARE(snap.counts, (Counts { 3, 1, 1 }));
        // The summary adds everything in the week: 10 from f plus 1 + 2 from the canceled c gives
        // 13.
        QCOMPARE(snap.tokenSummaryText, QStringLiteral("13 tokens"));
        // One text per time filter: all time from the oldest record on 1 January, the week from 9
        // May, the month from 15 April.
        QCOMPARE(snap.periodTexts, QList<QString>({ "01.01 ~ Now", "05.09 ~ Now", "04.15 ~ Now" }));

        // Counts exist only outside the range: the summary says so.
        const auto onlyOld
            = UsageHistorySnapshot::make({ record("p", at(2026, 5, 15), UsageTaskStatus::progressing), records.last() },
                UsageRecordFilter::all, UsageTimeFilter::pastWeek, LumaroLanguage::english, clock);
        // In the week only the progressing record remains and it has no usage; the 1000 tokens of
        // January lie outside the range.
        QCOMPARE(onlyOld.tokenSummaryText, QStringLiteral("Tokens unavailable"));
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("hasRecords");
        QTest::addColumn<int>("timeFilter");
        QTest::addColumn<int>("recordFilter");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("no records whatever the filters")
            << false << int(UsageTimeFilter::pastWeek) << int(UsageRecordFilter::canceled) << "text.magnifyingglass";
        QTest::newRow("nothing in range")
            << true << int(UsageTimeFilter::pastWeek) << int(UsageRecordFilter::all) << "calendar";
        QTest::newRow("no canceled") << true << int(UsageTimeFilter::allTime) << int(UsageRecordFilter::canceled)
                                     << "xmark.circle";
        QTest::newRow("no finished") << true << int(UsageTimeFilter::allTime) << int(UsageRecordFilter::finished)
                                     << "checkmark.circle";
        // Each row states a case: without records the search symbol shows whatever the filters;
        // with records but none in range, the calendar; with none of the chosen status, that
        // status's symbol; with rows, no empty state, read here as an empty string.
        QTest::newRow("rows") << true << int(UsageTimeFilter::allTime) << int(UsageRecordFilter::all) << "";
    }
    void emptyStates()
    {
        QFETCH(bool, hasRecords);
        QFETCH(int, timeFilter);
        QFETCH(int, recordFilter);
        QFETCH(QString, symbol);
        QList<UsageTaskRecord> records;
        if (hasRecords)
            records << record("p", at(2020, 1, 1), UsageTaskStatus::progressing);
        // The single record is a progressing one from 2020, outside the week, neither finished nor
        // canceled.
        const auto snap = UsageHistorySnapshot::make(records, UsageRecordFilter(recordFilter),
            UsageTimeFilter(timeFilter), LumaroLanguage::english, { at(2026, 5, 15), berlin });
        QCOMPARE(snap.emptyState ? snap.emptyState->symbol : QString(), symbol);
    }

    void projectNameFollowsTheStore()
    {
        ClipProject project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Renamed");
        const auto kept = record("a", at(2026, 1, 1), UsageTaskStatus::finished, std::nullopt, project.id);
        const auto gone = record("b", at(2026, 1, 1));
        // A record whose project is still in the store shows the current name; otherwise its
        // snapshot with the deleted suffix.
        QCOMPARE(projectName(kept, { project }, LumaroLanguage::english), QStringLiteral("Renamed"));
        QCOMPARE(projectName(gone, { project }, LumaroLanguage::english), QStringLiteral("Old name - Deleted Project"));
        // The snapshot is inserted literally, never read as a template.
        auto templ = gone;
        templ.projectNameSnapshot = QStringLiteral("%@ %d");
        QCOMPARE(projectName(templ, {}, LumaroLanguage::english), QStringLiteral("%@ %d - Deleted Project"));
    }

    void statusRows()
    {
        // Only a progressing task offers cancel; a canceled one is drawn in the warning color.
        QCOMPARE(statusTitle(UsageTaskStatus::progressing, LumaroLanguage::english), QStringLiteral("In Progress"));
        QVERIFY(offersCancel(UsageTaskStatus::progressing));
        QVERIFY(!offersCancel(UsageTaskStatus::finished));
        QVERIFY(!offersCancel(UsageTaskStatus::canceled));
        QCOMPARE(statusColor(UsageTaskStatus::canceled), LumaroStyle::Token::warning);
    }
};

QTEST_GUILESS_MAIN(TestUsageHistoryRules)
#include "tst_usage_history_rules.moc"
