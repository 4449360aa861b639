#pragma once

#include "model/ClipProject.h"
#include "model/UsageTaskRecord.h"
#include "support/LumaroLanguage.h"
#include "ui/main/UsageHistoryRules.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>
#include <functional>

class QLabel;
class QSpacerItem;
class QStackedLayout;
class QWheelEvent;

namespace lumaro {

class LumaroLiquidGlassSegmentedSwitcher;
class UsageSummaryMetricLabel;

class LumaroGlassButton;

// A record's clip text in the lines its row broke it into, drawn as the kit draws its lines: a joined emoji is one
// picture, as it was measured. A selection is the label's own.
class UsageClipTextLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setLines(const QString& source, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_source;
    int m_width = 0;
};

// One extracted word: the word and, when there is one, its pronunciation, on a chip.
class UsageLearningChip : public QWidget {
    Q_OBJECT
public:
    explicit UsageLearningChip(QWidget* parent = nullptr);
    void setItem(const UsageLearningItemSnapshot& item);
    const UsageLearningItemSnapshot& item() const { return m_item; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UsageLearningItemSnapshot m_item;
};

// The words of a row in one line that scrolls sideways, without visible scroll bars. A vertical
// wheel goes on to the list around it.
class UsageLearningItemsRow : public QScrollArea {
    Q_OBJECT
public:
    explicit UsageLearningItemsRow(QWidget* parent = nullptr);
    void setItems(const QList<UsageLearningItemSnapshot>& items);
    QList<UsageLearningChip*> chips() const;
    int contentWidth() const;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* m_strip;
    QList<UsageLearningChip*> m_chips;
};

// One task: status dot, clip text (selectable, at most two lines), project, Cancel for a task in
// progress, status, tokens, time and model, then the extracted words.
class UsageRecordRow : public QWidget {
    Q_OBJECT
public:
    struct Content {
        UsageTaskRecord record;
        QString projectName;
        QString statusTitle;
        QString tokenText;
        QString timeText;
        bool operator==(const Content&) const = default;
    };

    explicit UsageRecordRow(LumaroLanguage language, QWidget* parent = nullptr);
    void setContent(const Content& content);
    const Content& content() const { return m_content; }
    void setOnCancel(std::function<void(const QUuid&)> onCancel) { m_onCancel = std::move(onCancel); }

    // Every row has this height: the trailing column and a two-line clip text always fit.
    static int fixedHeight();

    QLabel* clipTextLabel() const { return m_clip; }
    QLabel* projectLabel() const { return m_project; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* tokenLabel() const { return m_tokens; }
    QLabel* timeLabel() const { return m_time; }
    QLabel* modelLabel() const { return m_model; }
    // Null for a row without a task in progress.
    LumaroGlassButton* cancelButton() const;
    UsageLearningItemsRow* learningItemsRow() const { return m_items; }
    QLabel* noWordsLabel() const { return m_noWords; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void applyColours();

    LumaroLanguage m_language;
    Content m_content;
    std::function<void(const QUuid&)> m_onCancel;
    QLabel* m_clip;
    QLabel* m_project;
    QLabel* m_status;
    QLabel* m_tokens;
    QLabel* m_time;
    QLabel* m_model;
    LumaroGlassButton* m_cancel;
    UsageLearningItemsRow* m_items;
    QLabel* m_noWords;
};

// The rows of the Local tab. Row widgets exist only for the records in view (a long history costs
// what is on screen); a row that stays in view keeps its widget, and with it a text selection.
class UsageRecordList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowSpacing = 10;
    static constexpr int topInset = 24;
    static constexpr int bottomInset = 88;

    explicit UsageRecordList(LumaroLanguage language, QWidget* parent = nullptr);

    void setRecords(QList<UsageTaskRecord> records, QList<ClipProject> projects);
    const QList<UsageTaskRecord>& records() const { return m_records; }
    UsageRecordRow::Content content(int index) const;
    void setOnCancel(std::function<void(const QUuid&)> onCancel) { m_onCancel = std::move(onCancel); }
    // The row widget of a record in view, or null.
    UsageRecordRow* rowWidget(int index) const;
    QList<UsageRecordRow*> visibleRows() const;
    QRect rowRect(int index) const;
    void scrollToTop();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void layoutRows(bool rebindAll);

    LumaroLanguage m_language;
    QList<UsageTaskRecord> m_records;
    QList<ClipProject> m_projects;
    std::function<void(const QUuid&)> m_onCancel;
    QHash<QUuid, UsageRecordRow*> m_rows;
    QList<UsageRecordRow*> m_spare;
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
    // Room kept free at the top for the window's toolbar over the screen.
    void setTopContentInset(int inset);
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
    // Where the divider between the two filter strips is drawn, in the screen's coordinates.
    QRect filterDividerRect() const;
    // Shown instead of the list: an empty state or the Online placeholder.
    QLabel* emptyStateTitle() const { return m_emptyTitle; }
    bool isShowingEmptyState() const;
    // The top edge scrim, or null when the screen was built without one.
    QWidget* topEdgeScrim() const { return m_topScrim; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void buildHeader();

    // The store's records, newest first.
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
    QWidget* m_topScrim = nullptr;
    QWidget* m_header = nullptr;
    QSpacerItem* m_divider = nullptr;
    int m_topInset = 0;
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
    bool isButton() const { return bool(m_action); }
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
