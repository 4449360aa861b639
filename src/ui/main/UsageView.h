#pragma once

#include "model/ClipProject.h"
#include "model/UsageTaskRecord.h"
#include "support/LumaroLanguage.h"
#include "ui/main/UsageHistoryRules.h"

#include <QAbstractScrollArea>
#include <QWidget>
#include <functional>

class QLabel;
class QStackedLayout;

namespace lumaro {

class LumaroLiquidGlassSegmentedSwitcher;
class UsageSummaryMetricLabel;

// The rows of the Local tab, drawn by hand so that a long history costs only what is on screen.
// Each row shows the status dot, the clip text (two lines), the project, status, tokens, time,
// model, the extracted words, and a Cancel button for a task in progress.
class UsageRecordList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 128;
    static constexpr int rowSpacing = 10;

    explicit UsageRecordList(QWidget* parent = nullptr);

    // Texts of a row are made when it is drawn.
    struct Row {
        UsageTaskRecord record;
        QString projectName;
        QString statusTitle;
        QString tokenText;
        QString timeText;
    };
    void setRecords(QList<UsageTaskRecord> records, QList<ClipProject> projects, LumaroLanguage language);
    const QList<UsageTaskRecord>& records() const { return m_records; }
    Row row(int index) const;
    void setOnCancel(std::function<void(const QUuid&)> onCancel) { m_onCancel = std::move(onCancel); }
    // The Cancel button's area of a row in viewport coordinates; empty when it has none.
    QRect cancelRect(int row) const;
    QRect rowRect(int row) const;
    void scrollToTop();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollRange();
    int rowAt(const QPoint& viewportPos) const;

    QList<UsageTaskRecord> m_records;
    QList<ClipProject> m_projects;
    LumaroLanguage m_language = LumaroLanguage::english;
    std::function<void(const QUuid&)> m_onCancel;
    int m_hoveredCancel = -1;
    int m_pressedCancel = -1;
};

// The usage history: Local (summary, status and time filters, one row per task) and Online (a
// placeholder). Selections start as Local, All, All Time and last while the screen exists.
class UsageView : public QWidget {
    Q_OBJECT
public:
    UsageView(const QList<UsageTaskRecord>& records, const QList<ClipProject>& projects, bool showsTopChromeScrim,
        bool showsHeaderTitle, std::function<void(const QUuid&)> onCancelRecord, LumaroLanguage language,
        QWidget* parent = nullptr);

    void setRecords(const QList<UsageTaskRecord>& records, const QList<ClipProject>& projects);
    // The clock of the rules; tests fix it.
    void setClock(std::function<UsageClock()> clock);

    UsageTab selectedTab() const { return m_tab; }
    UsageRecordFilter selectedRecordFilter() const { return m_recordFilter; }
    UsageTimeFilter selectedTimeFilter() const { return m_timeFilter; }
    void setSelectedTab(UsageTab tab);
    void setSelectedRecordFilter(UsageRecordFilter filter);
    void setSelectedTimeFilter(UsageTimeFilter filter);

    const UsageHistorySnapshot& snapshot() const { return m_snapshot; }
    UsageRecordList* recordList() const { return m_list; }
    QWidget* filterBar() const { return m_filterBar; }
    // Shown instead of the list: an empty state or the Online placeholder.
    QLabel* emptyStateTitle() const { return m_emptyTitle; }
    bool isShowingEmptyState() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void buildHeader();

    QList<UsageTaskRecord> m_records;
    QList<ClipProject> m_projects;
    std::function<void(const QUuid&)> m_onCancelRecord;
    std::function<UsageClock()> m_clock;
    LumaroLanguage m_language;
    UsageTab m_tab = UsageTab::local;
    UsageRecordFilter m_recordFilter = UsageRecordFilter::all;
    UsageTimeFilter m_timeFilter = UsageTimeFilter::allTime;
    UsageHistorySnapshot m_snapshot;

    LumaroLiquidGlassSegmentedSwitcher* m_tabs = nullptr;
    QWidget* m_filterBar = nullptr;
    QList<UsageSummaryMetricLabel*> m_summaryTiles;
    QList<UsageSummaryMetricLabel*> m_timeTiles;
    UsageSummaryMetricLabel* m_tokenTile = nullptr;
    QStackedLayout* m_content = nullptr;
    UsageRecordList* m_list = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDescription = nullptr;
};

// One tile of the filter strips (a button when it has an action) or the Tokens metric.
class UsageSummaryMetricLabel : public QWidget {
    Q_OBJECT
public:
    UsageSummaryMetricLabel(
        const QString& title, const QString& value, std::function<void()> action, QWidget* parent = nullptr);
    void setValue(const QString& value);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString value() const { return m_value; }
    QSize sizeHint() const override;
    void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_title;
    QString m_value;
    std::function<void()> m_action;
    bool m_selected = false;
};

} // namespace lumaro
