/*
 * Turns the stored usage records into what the Local tab shows, with no state kept between calls.
 * Records are first sorted newest first. makeFromSorted then runs the sorted list through the time
 * filter and then the status filter. Counts and the token total come from the time-filtered list,
 * so the status tiles show totals for the chosen time range whichever tile is selected. The start
 * of each of the three periods is taken from the whole sorted list. The empty state is chosen from
 * which of those lists came out empty.
 */
#include "ui/main/UsageHistoryRules.h"

#include "ui/l10n/LumaroLocalization.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace lumaro {

QString title(UsageTab tab, LumaroLanguage language)
{
    return localized(language, tab == UsageTab::local ? "Local" : "Online");
}

QString menuTitle(UsageTimeFilter filter, LumaroLanguage language)
{
    switch (filter) {
    case UsageTimeFilter::allTime:
        return localized(language, "All Time");
    case UsageTimeFilter::pastWeek:
        return localized(language, "Past Week");
    case UsageTimeFilter::pastMonth:
        return localized(language, "Past Month");
    }
    // Reached only for a value outside the enumerators; it gives an empty title.
    return {};
}

QString emptyTitle(UsageRecordFilter filter, LumaroLanguage language)
{
    switch (filter) {
    case UsageRecordFilter::all:
        return localized(language, "No local usage yet");
    case UsageRecordFilter::finished:
        return localized(language, "No finished tasks");
    case UsageRecordFilter::canceled:
        return localized(language, "No canceled tasks");
    }
    return {};
}

QString emptyDescription(UsageRecordFilter filter, LumaroLanguage language)
{
    switch (filter) {
    case UsageRecordFilter::all:
        return localized(language, "Generate vocabulary analysis to see token usage here.");
    case UsageRecordFilter::finished:
        return localized(language, "Finished tasks will appear here after vocabulary analysis completes.");
    case UsageRecordFilter::canceled:
        return localized(language, "Canceled tasks will appear here after you stop a vocabulary analysis task.");
    }
    return {};
}

namespace UsageHistoryRules {

// The sort works on indices: dates [3, 1, 2] give the order [0, 2, 1], and the records are then
// copied in that order.
QList<UsageTaskRecord> sortedRecords(const QList<UsageTaskRecord>& records)
{
    // Sorting the positions and copying each record once is much cheaper than moving records.
    QList<qsizetype> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps records with equal dates in their input order, as the header promises.
    std::stable_sort(order.begin(), order.end(),
        [&records](qsizetype a, qsizetype b) { return records[a].createdAt > records[b].createdAt; });
    // The indices are 0…n−1, each once, so ascending order here means nothing moved, and the input
    // is returned as it is.
    if (std::is_sorted(order.begin(), order.end()))
        return records;
    QList<UsageTaskRecord> sorted;
    sorted.reserve(records.size());
    for (qsizetype i : order)
        sorted.append(records[i]);
    return sorted;
}

// The calendar day of the moment in the given zone, returned as that day's first instant in the
// zone. An invalid moment gives an invalid date, so it gives an invalid QDateTime.
static QDateTime startOfDay(const QDateTime& moment, const QTimeZone& zone)
{
    const QDate day = moment.toTimeZone(zone).date();
    return day.isValid() ? day.startOfDay(zone) : QDateTime();
}

QDateTime datePeriod(UsageTimeFilter filter, const UsageClock& clock, const QList<UsageTaskRecord>& records)
{
    // Every period starts on a whole day of the clock's zone, so "now" at 15:20 counts from 00:00.
    const QDateTime today = startOfDay(clock.now, clock.zone);
    QDateTime start;
    switch (filter) {
    case UsageTimeFilter::pastWeek:
        // Today and the six days before it make seven calendar days: a day of the 10th starts the
        // period on the 4th at 00:00.
        start = today.date().addDays(-6).startOfDay(clock.zone);
        break;
    case UsageTimeFilter::pastMonth:
        // QDate clamps a day the shorter month lacks to its last day.
        start = today.date().addMonths(-1).startOfDay(clock.zone);
        break;
    case UsageTimeFilter::allTime: {
        // With no records, All Time starts today.
        if (records.isEmpty())
            return today;
        QDateTime earliest;
        for (const UsageTaskRecord& record : records) {
            // Records without a valid creation date are left out of the earliest-date search.
            if (record.createdAt.isValid() && (!earliest.isValid() || record.createdAt < earliest))
                earliest = record.createdAt;
        }
        start = earliest.isValid() ? startOfDay(earliest, clock.zone) : today;
        break;
    }
    }
    // If the computed start is invalid, the period falls back to today.
    return start.isValid() ? start : today;
}

QList<UsageTaskRecord> timeFiltered(
    const QList<UsageTaskRecord>& sorted, UsageTimeFilter filter, const UsageClock& clock)
{
    // All Time returns every record without comparing dates, so records with invalid dates are
    // kept as well.
    if (filter == UsageTimeFilter::allTime)
        return sorted;
    const QDateTime start = datePeriod(filter, clock, sorted);
    QList<UsageTaskRecord> kept;
    for (const UsageTaskRecord& record : sorted) {
        // The start is inclusive and there is no end bound, so records dated after now stay in.
        if (record.createdAt >= start)
            kept.append(record);
    }
    return kept;
}

QList<UsageTaskRecord> statusFiltered(const QList<UsageTaskRecord>& timeFiltered, UsageRecordFilter filter)
{
    // The All filter returns its input as it is, so in a snapshot it matches the time-filtered
    // list.
    if (filter == UsageRecordFilter::all)
        return timeFiltered;
    // In-progress records pass neither the Finished nor the Canceled filter.
    const UsageTaskStatus wanted
        = filter == UsageRecordFilter::finished ? UsageTaskStatus::finished : UsageTaskStatus::canceled;
    QList<UsageTaskRecord> kept;
    for (const UsageTaskRecord& record : timeFiltered) {
        if (record.status == wanted)
            kept.append(record);
    }
    return kept;
}

// Clamps instead of wrapping. Overflow needs both operands to share a sign, so b's sign tells the
// direction: max + 1 gives max, and min − 1 gives min.
static qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

std::optional<qint64> tokenCount(const std::optional<AITokenUsage>& usage)
{
    if (!usage)
        return std::nullopt;
    // A given total wins even when it is 0, and the parts are then ignored.
    if (usage->totalTokens)
        return *usage->totalTokens;
    if (!usage->promptTokens && !usage->completionTokens)
        return std::nullopt;
    // A missing part counts as 0: 120 prompt tokens with no completion count gives 120.
    return saturatingAdd(usage->promptTokens.value_or(0), usage->completionTokens.value_or(0));
}

std::optional<qint64> totalTokens(const QList<UsageTaskRecord>& records)
{
    // Stays empty until some record has a count. Counts [none, 5, none, 7] sum to 12, while all
    // none gives nothing, shown as "Tokens unavailable" rather than 0.
    std::optional<qint64> total;
    for (const UsageTaskRecord& record : records) {
        if (const auto count = tokenCount(record.tokenUsage))
            total = saturatingAdd(total.value_or(0), *count);
    }
    return total;
}

QString tokenText(std::optional<qint64> count, LumaroLanguage language)
{
    if (!count)
        return localized(language, "Tokens unavailable");
    return format(language, "%d tokens", { *count });
}

QString periodText(const QDateTime& start, const QTimeZone& zone, LumaroLanguage language)
{
    // The day in the given zone, with two-digit month and day: 4 March gives "03.04 ~ Now".
    const QDate day = start.toTimeZone(zone).date();
    return QString::asprintf("%02d.%02d", day.month(), day.day()) + QStringLiteral(" ~ ") + localized(language, "Now");
}

QString projectName(const UsageTaskRecord& record, const QList<ClipProject>& projects, LumaroLanguage language)
{
    for (const ClipProject& project : projects) {
        // The first project with the record's id supplies the current name.
        if (project.id == record.projectID)
            return project.name;
    }
    return format(language, "%@ - %@", { record.projectNameSnapshot, localized(language, "Deleted Project") });
}

QString statusTitle(UsageTaskStatus status, LumaroLanguage language)
{
    switch (status) {
    case UsageTaskStatus::progressing:
        return localized(language, "In Progress");
    case UsageTaskStatus::finished:
        return localized(language, "Finished");
    case UsageTaskStatus::canceled:
        return localized(language, "Canceled");
    }
    return {};
}

LumaroStyle::Token statusColor(UsageTaskStatus status)
{
    switch (status) {
    case UsageTaskStatus::progressing:
        return LumaroStyle::Token::processing;
    case UsageTaskStatus::finished:
        return LumaroStyle::Token::success;
    case UsageTaskStatus::canceled:
        return LumaroStyle::Token::warning;
    }
    // Reached only for a value outside the enumerators.
    return LumaroStyle::Token::processing;
}

bool offersCancel(UsageTaskStatus status)
{
    return status == UsageTaskStatus::progressing;
}

// tasks counts every record, in-progress ones included, so finished + canceled can be less than
// tasks.
Counts counts(const QList<UsageTaskRecord>& timeFiltered)
{
    Counts result;
    result.tasks = timeFiltered.size();
    for (const UsageTaskRecord& record : timeFiltered) {
        if (record.status == UsageTaskStatus::finished)
            ++result.finished;
        else if (record.status == UsageTaskStatus::canceled)
            ++result.canceled;
    }
    return result;
}

// The checks run from widest to narrowest. With no records at all, the general empty state shows
// whatever filter is chosen. With records but none in the time range, the calendar state shows.
// Only after that does the status filter's own state show.
std::optional<UsageEmptyState> emptyState(
    bool hasRecords, bool hasTimeFiltered, bool hasFiltered, UsageRecordFilter filter, LumaroLanguage language)
{
    if (!hasRecords)
        return UsageEmptyState { QStringLiteral("text.magnifyingglass"), emptyTitle(UsageRecordFilter::all, language),
            emptyDescription(UsageRecordFilter::all, language) };
    if (!hasTimeFiltered)
        return UsageEmptyState { QStringLiteral("calendar"), localized(language, "No tasks in this time range"),
            localized(language, "Choose a broader time range to see older local usage tasks.") };
    // From a snapshot with the All filter, hasFiltered equals hasTimeFiltered, so there this
    // branch only meets Finished or Canceled; the last symbol covers other callers.
    if (!hasFiltered) {
        const QString symbol = filter == UsageRecordFilter::finished ? QStringLiteral("checkmark.circle")
            : filter == UsageRecordFilter::canceled                  ? QStringLiteral("xmark.circle")
                                                                     : QStringLiteral("text.magnifyingglass");
        return UsageEmptyState { symbol, emptyTitle(filter, language), emptyDescription(filter, language) };
    }
    return std::nullopt;
}

} // namespace UsageHistoryRules

UsageHistorySnapshot UsageHistorySnapshot::make(const QList<UsageTaskRecord>& records, UsageRecordFilter recordFilter,
    UsageTimeFilter timeFilter, LumaroLanguage language, const UsageClock& clock)
{
    // Sorts once, then builds the snapshot exactly as from sorted input.
    return makeFromSorted(UsageHistoryRules::sortedRecords(records), recordFilter, timeFilter, language, clock);
}

UsageHistorySnapshot UsageHistorySnapshot::makeFromSorted(const QList<UsageTaskRecord>& sorted,
    UsageRecordFilter recordFilter, UsageTimeFilter timeFilter, LumaroLanguage language, const UsageClock& clock)
{
    namespace R = UsageHistoryRules;
    // An alias: hasRecords below means "the sorted input is not empty".
    const QList<UsageTaskRecord>& records = sorted;
    UsageHistorySnapshot snapshot;
    snapshot.sorted = sorted;
    // Time first, then status on the result, so the listed rows satisfy both filters.
    snapshot.timeFiltered = R::timeFiltered(snapshot.sorted, timeFilter, clock);
    snapshot.filtered = R::statusFiltered(snapshot.timeFiltered, recordFilter);
    // The counts and the token total use the time-filtered list, not the status-filtered one.
    snapshot.counts = R::counts(snapshot.timeFiltered);
    snapshot.totalTokens = R::totalTokens(snapshot.timeFiltered);
    snapshot.tokenSummaryText = R::tokenText(snapshot.totalTokens, language);
    // One text per time filter, in enum order, each computed from the whole sorted list; UsageView
    // reads them by index, so each time tile shows its own start even while another is selected.
    for (UsageTimeFilter filter : { UsageTimeFilter::allTime, UsageTimeFilter::pastWeek, UsageTimeFilter::pastMonth })
        snapshot.periodTexts.append(R::periodText(R::datePeriod(filter, clock, snapshot.sorted), clock.zone, language));
    snapshot.emptyState = R::emptyState(
        !records.isEmpty(), !snapshot.timeFiltered.isEmpty(), !snapshot.filtered.isEmpty(), recordFilter, language);
    return snapshot;
}

} // namespace lumaro
