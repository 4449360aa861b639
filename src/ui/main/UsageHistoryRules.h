#pragma once

#include "model/ClipProject.h"
#include "model/UsageTaskRecord.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/LumaroStyle.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace lumaro {

enum class UsageTab { local, online };
enum class UsageRecordFilter { all, finished, canceled };
enum class UsageTimeFilter { allTime, pastWeek, pastMonth };

// "Local", "Online".
QString title(UsageTab tab, LumaroLanguage language);
// "All Time", "Past Week", "Past Month".
QString menuTitle(UsageTimeFilter filter, LumaroLanguage language);
QString emptyTitle(UsageRecordFilter filter, LumaroLanguage language);
QString emptyDescription(UsageRecordFilter filter, LumaroLanguage language);

// A content-unavailable presentation: symbol, title and description.
struct UsageEmptyState {
    QString symbol;
    QString title;
    QString description;
    bool operator==(const UsageEmptyState&) const = default;
};

// Where "now" is and which calendar days it counts in. The screen passes the wall clock and the
// system time zone; tests pass fixed ones.
struct UsageClock {
    QDateTime now;
    QTimeZone zone;
};

// The rules behind the usage history: pure functions of the records, the projects, the filters,
// the language and the clock. Nothing here is stored between calls.
namespace UsageHistoryRules {

// Newest first; equal creation dates keep the store's order.
QList<UsageTaskRecord> sortedRecords(const QList<UsageTaskRecord>& records);
// Start of the filter's period (see the screen's time buttons); no end.
QDateTime datePeriod(UsageTimeFilter filter, const UsageClock& clock, const QList<UsageTaskRecord>& records);
QList<UsageTaskRecord> timeFiltered(
    const QList<UsageTaskRecord>& sorted, UsageTimeFilter filter, const UsageClock& clock);
QList<UsageTaskRecord> statusFiltered(const QList<UsageTaskRecord>& timeFiltered, UsageRecordFilter filter);

// Total when given (0 included), else prompt + completion of those present, else nothing.
std::optional<qint64> tokenCount(const std::optional<AITokenUsage>& usage);
// Sum of the counts that exist, saturating at the 64-bit range; nothing when none exists.
std::optional<qint64> totalTokens(const QList<UsageTaskRecord>& records);
// "%d tokens" or "Tokens unavailable".
QString tokenText(std::optional<qint64> count, LumaroLanguage language);
// "MM.dd ~ Now": the period's first day, Gregorian, the same digits in every language.
QString periodText(const QDateTime& start, const QTimeZone& zone, LumaroLanguage language);
// The project's current name, or "<snapshot> - Deleted Project".
QString projectName(const UsageTaskRecord& record, const QList<ClipProject>& projects, LumaroLanguage language);

QString statusTitle(UsageTaskStatus status, LumaroLanguage language);
LumaroStyle::Token statusColor(UsageTaskStatus status);
bool offersCancel(UsageTaskStatus status);

struct Counts {
    qsizetype tasks = 0;
    qsizetype finished = 0;
    qsizetype canceled = 0;
    bool operator==(const Counts&) const = default;
};
Counts counts(const QList<UsageTaskRecord>& timeFiltered);

// Which empty state the Local tab shows, or nothing when it lists rows.
std::optional<UsageEmptyState> emptyState(
    bool hasRecords, bool hasTimeFiltered, bool hasFiltered, UsageRecordFilter filter, LumaroLanguage language);

} // namespace UsageHistoryRules

// Everything the Local tab draws, computed once per redraw.
struct UsageHistorySnapshot {
    QList<UsageTaskRecord> sorted;
    QList<UsageTaskRecord> timeFiltered;
    QList<UsageTaskRecord> filtered;
    UsageHistoryRules::Counts counts;
    std::optional<qint64> totalTokens;
    QString tokenSummaryText;
    // All Time, Past Week, Past Month.
    QList<QString> periodTexts;
    std::optional<UsageEmptyState> emptyState;

    static UsageHistorySnapshot make(const QList<UsageTaskRecord>& records, UsageRecordFilter recordFilter,
        UsageTimeFilter timeFilter, LumaroLanguage language, const UsageClock& clock);
    // The same from records already in `sortedRecords` order (a filter change keeps the sort).
    static UsageHistorySnapshot makeFromSorted(const QList<UsageTaskRecord>& sorted, UsageRecordFilter recordFilter,
        UsageTimeFilter timeFilter, LumaroLanguage language, const UsageClock& clock);
};

} // namespace lumaro
