#include "ui/main/UsageView.h"

#include "ui/kit/Icons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ScrollHelpers.h"
#include "ui/kit/SegmentedSwitcher.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace lumaro {

namespace {

constexpr int sidePadding = 36;
constexpr int rowPadding = 14;

QString taskTimeText(const QDateTime& createdAt, LumaroLanguage language)
{
    const QLocale locale(localeIdentifier(effectiveLanguage(language)));
    const QDateTime local = createdAt.toLocalTime();
    switch (effectiveLanguage(language)) {
    case LumaroLanguage::chineseSimplified:
    case LumaroLanguage::japanese:
        return locale.toString(local, QStringLiteral("M月d日 HH:mm"));
    default:
        return locale.toString(local, QStringLiteral("MMM d, h:mm AP"));
    }
}

QLabel* plainLabel(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(LumaroStyle::font(style, weight));
    return label;
}

} // namespace

// ---- UsageSummaryMetricLabel ----

UsageSummaryMetricLabel::UsageSummaryMetricLabel(
    const QString& title, const QString& value, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_value(value)
    , m_action(std::move(action))
{
    setToolTip(title);
    setAccessibleName(title);
    if (m_action) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
}

void UsageSummaryMetricLabel::setValue(const QString& value)
{
    if (m_value == value)
        return;
    m_value = value;
    updateGeometry();
    update();
}

void UsageSummaryMetricLabel::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize UsageSummaryMetricLabel::sizeHint() const
{
    const QFontMetrics title(LumaroStyle::font(TextStyle::caption, QFont::DemiBold));
    const QFontMetrics value(LumaroStyle::font(TextStyle::callout, QFont::DemiBold));
    const int width = std::max(title.horizontalAdvance(m_title.toUpper()), value.horizontalAdvance(m_value));
    return { width + 24, title.height() + 3 + value.height() + 18 };
}

void UsageSummaryMetricLabel::click()
{
    if (m_action)
        m_action();
}

void UsageSummaryMetricLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    const QColor accent = LumaroStyle::accent();
    p.fillPath(path,
        m_selected ? LumaroStyle::withOpacity(accent, 0.16)
                   : LumaroStyle::withOpacity(LumaroStyle::color(LumaroStyle::Token::selectedRow, this), 0.26));
    if (m_selected) {
        p.setPen(QPen(LumaroStyle::withOpacity(accent, 0.42), 1));
        p.drawPath(path);
    }
    if (hasFocus())
        LumaroStyle::paintFocusRing(p, r, 8);
    const QFont titleFont = LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
    const QFont valueFont = LumaroStyle::font(TextStyle::callout, QFont::DemiBold);
    const QFontMetrics tm(titleFont);
    p.setFont(titleFont);
    p.setPen(LumaroStyle::color(LumaroStyle::Token::secondaryText, this));
    p.drawText(QPointF(12, 9 + tm.ascent()), m_title.toUpper());
    p.setFont(valueFont);
    p.setPen(LumaroStyle::color(LumaroStyle::Token::primaryText, this));
    const QFontMetrics vm(valueFont);
    p.drawText(QPointF(12, 9 + tm.height() + 3 + vm.ascent()), vm.elidedText(m_value, Qt::ElideRight, width() - 24));
}

void UsageSummaryMetricLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

void UsageSummaryMetricLabel::keyPressEvent(QKeyEvent* event)
{
    if (m_action
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- UsageRecordList ----

UsageRecordList::UsageRecordList(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    lumaroScrollIndicatorBottomReserve(this, 56);
}

void UsageRecordList::setRecords(QList<UsageTaskRecord> records, QList<ClipProject> projects, LumaroLanguage language)
{
    m_records = std::move(records);
    m_projects = std::move(projects);
    m_language = language;
    m_hoveredCancel = -1;
    m_pressedCancel = -1;
    updateScrollRange();
    viewport()->update();
}

UsageRecordList::Row UsageRecordList::row(int index) const
{
    const UsageTaskRecord& record = m_records.at(index);
    return { record, UsageHistoryRules::projectName(record, m_projects, m_language),
        UsageHistoryRules::statusTitle(record.status, m_language),
        UsageHistoryRules::tokenText(UsageHistoryRules::tokenCount(record.tokenUsage), m_language),
        taskTimeText(record.createdAt, m_language) };
}

void UsageRecordList::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

QRect UsageRecordList::rowRect(int row) const
{
    const int top = 24 + row * (rowHeight + rowSpacing) - verticalScrollBar()->value();
    return QRect(sidePadding, top, std::max(0, viewport()->width() - 2 * sidePadding), rowHeight);
}

QRect UsageRecordList::cancelRect(int row) const
{
    if (row < 0 || row >= m_records.size() || !UsageHistoryRules::offersCancel(m_records[row].status))
        return {};
    const QRect r = rowRect(row);
    const QFontMetrics fm(LumaroStyle::font(TextStyle::body));
    const int w = fm.horizontalAdvance(localized(m_language, "Cancel")) + 24;
    const int trailingColumn = 150;
    return QRect(r.right() - rowPadding - trailingColumn - 12 - w, r.top() + rowPadding, w, fm.height() + 12);
}

int UsageRecordList::rowAt(const QPoint& pos) const
{
    const int y = pos.y() + verticalScrollBar()->value() - 24;
    if (y < 0)
        return -1;
    const int row = y / (rowHeight + rowSpacing);
    if (row >= m_records.size() || y % (rowHeight + rowSpacing) >= rowHeight)
        return -1;
    return row;
}

void UsageRecordList::updateScrollRange()
{
    const int content
        = m_records.isEmpty() ? 0 : 24 + int(m_records.size()) * (rowHeight + rowSpacing) - rowSpacing + 88;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void UsageRecordList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

bool UsageRecordList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        if (row >= 0) {
            const QRect r = rowRect(row);
            if (cancelRect(row).contains(help->pos()))
                QToolTip::showText(help->globalPos(), localized(m_language, "Cancel"), viewport());
            else if (help->pos().x() > r.right() - rowPadding - 150)
                QToolTip::showText(help->globalPos(), m_records[row].model, viewport());
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void UsageRecordList::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = LumaroStyle::colorScheme(this);
    const int first = std::max(0, (verticalScrollBar()->value() - 24) / (rowHeight + rowSpacing));
    const QFont headline = LumaroStyle::font(TextStyle::headline, QFont::DemiBold);
    const QFont callout = LumaroStyle::font(TextStyle::callout);
    const QFont calloutBold = LumaroStyle::font(TextStyle::callout, QFont::DemiBold);
    const QFont caption = LumaroStyle::font(TextStyle::caption, QFont::Medium);
    const QFont captionBold = LumaroStyle::font(TextStyle::caption, QFont::DemiBold);
    const QFont caption2 = LumaroStyle::font(TextStyle::caption2, QFont::Medium);
    for (int i = first; i < m_records.size(); ++i) {
        const QRect r = rowRect(i);
        if (r.top() > viewport()->height())
            break;
        const Row row = this->row(i);
        QPainterPath card;
        card.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(card, LumaroStyle::surface(scheme));
        p.setPen(QPen(LumaroStyle::hairline(scheme), 1));
        p.drawPath(card);

        const QRect inner = r.adjusted(rowPadding, rowPadding, -rowPadding, -rowPadding);
        const QColor statusColour = LumaroStyle::color(UsageHistoryRules::statusColor(row.record.status), scheme);
        p.setPen(Qt::NoPen);
        p.setBrush(statusColour);
        p.drawEllipse(QRectF(inner.left(), inner.top() + 6, 9, 9));

        // Trailing column: status, tokens, time, model.
        const int trailingWidth = 150;
        const QRect trailing(inner.right() - trailingWidth, inner.top(), trailingWidth, 80);
        int y = trailing.top();
        auto drawRight = [&](const QString& text, const QFont& font, const QColor& colour, Qt::TextElideMode elide) {
            const QFontMetrics fm(font);
            p.setFont(font);
            p.setPen(colour);
            p.drawText(QRect(trailing.left(), y, trailing.width(), fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                fm.elidedText(text, elide, trailing.width()));
            y += fm.height() + 5;
        };
        drawRight(row.statusTitle, calloutBold, statusColour, Qt::ElideRight);
        drawRight(row.tokenText, caption, LumaroStyle::secondaryText(scheme), Qt::ElideRight);
        drawRight(row.timeText, caption2, LumaroStyle::tertiaryText(scheme), Qt::ElideRight);
        drawRight(row.record.model, caption2, LumaroStyle::tertiaryText(scheme), Qt::ElideMiddle);

        const QRect cancel = cancelRect(i);
        if (!cancel.isEmpty()) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(cancel), cancel.height() / 2.0, cancel.height() / 2.0);
            QColor fill = LumaroStyle::regularMaterial(scheme);
            if (m_hoveredCancel == i)
                fill = LumaroStyle::selectedRow(scheme);
            p.fillPath(capsule, fill);
            p.setPen(QPen(LumaroStyle::hairline(scheme), 1));
            p.drawPath(capsule);
            p.setFont(LumaroStyle::font(TextStyle::body));
            p.setPen(LumaroStyle::primaryText(scheme));
            p.drawText(cancel, Qt::AlignCenter, localized(m_language, "Cancel"));
        }

        // Leading column: clip text (two lines) and project name.
        const int textLeft = inner.left() + 9 + 14;
        const int textRight = (cancel.isEmpty() ? trailing.left() : cancel.left()) - 16;
        const QFontMetrics hm(headline);
        p.setFont(headline);
        p.setPen(LumaroStyle::primaryText(scheme));
        const QRect textRect(textLeft, inner.top(), std::max(0, textRight - textLeft), hm.height() * 2);
        QString clip = row.record.clipTextSnapshot;
        clip.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString firstLineEnd = hm.elidedText(clip, Qt::ElideNone, textRect.width());
        // Two lines: wrap, then elide what the second line cannot hold.
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QFontMetrics cm(callout);
        QString lineOne = clip;
        int cut = 0;
        for (int n = clip.size(); n > 0; --n) {
            if (hm.horizontalAdvance(clip.left(n)) <= textRect.width()) {
                cut = n;
                break;
            }
        }
        if (cut < clip.size()) {
            const int space = clip.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0)
                cut = space + 1;
        }
        lineOne = clip.left(cut);
        const QString lineTwo = hm.elidedText(clip.mid(cut), Qt::ElideRight, textRect.width());
        Q_UNUSED(firstLineEnd);
        p.drawText(QPointF(textRect.left(), textRect.top() + hm.ascent()), lineOne);
        if (!lineTwo.isEmpty())
            p.drawText(QPointF(textRect.left(), textRect.top() + hm.height() + hm.ascent()), lineTwo);
        p.setFont(callout);
        p.setPen(LumaroStyle::secondaryText(scheme));
        const int projectTop = textRect.top() + (lineTwo.isEmpty() ? hm.height() : 2 * hm.height()) + 5;
        p.drawText(QPointF(textRect.left(), projectTop + cm.ascent()),
            cm.elidedText(row.projectName, Qt::ElideRight, textRect.width()));

        // Words.
        const int chipsTop = inner.bottom() - 24;
        if (row.record.learningItems.isEmpty()) {
            p.setFont(LumaroStyle::font(TextStyle::caption));
            p.setPen(LumaroStyle::secondaryText(scheme));
            p.drawText(QPointF(inner.left(), chipsTop + 16), localized(m_language, "No words extracted"));
        } else {
            int x = inner.left();
            p.save();
            p.setClipRect(QRect(inner.left(), chipsTop, inner.width(), 26));
            for (const UsageLearningItemSnapshot& item : row.record.learningItems) {
                const QFontMetrics wm(captionBold);
                const QFontMetrics pm(caption2);
                const int wordWidth = wm.horizontalAdvance(item.word);
                const int pronWidth = item.pronunciation.isEmpty() ? 0 : 5 + pm.horizontalAdvance(item.pronunciation);
                const QRect chip(x, chipsTop, 16 + wordWidth + pronWidth, wm.height() + 10);
                QPainterPath chipPath;
                chipPath.addRoundedRect(QRectF(chip), 8, 8);
                p.fillPath(chipPath, LumaroStyle::chip(scheme));
                p.setFont(captionBold);
                p.setPen(LumaroStyle::primaryText(scheme));
                p.drawText(QPointF(chip.left() + 8, chip.top() + 5 + wm.ascent()), item.word);
                if (pronWidth) {
                    p.setFont(caption2);
                    p.setPen(LumaroStyle::secondaryText(scheme));
                    p.drawText(
                        QPointF(chip.left() + 8 + wordWidth + 5, chip.top() + 5 + wm.ascent()), item.pronunciation);
                }
                x = chip.right() + 7;
                if (x > inner.right())
                    break;
            }
            p.restore();
        }
    }
}

void UsageRecordList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    const int hovered = row >= 0 && cancelRect(row).contains(event->position().toPoint()) ? row : -1;
    if (hovered != m_hoveredCancel) {
        m_hoveredCancel = hovered;
        viewport()->setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
}

void UsageRecordList::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    m_pressedCancel = row >= 0 && cancelRect(row).contains(event->position().toPoint()) ? row : -1;
}

void UsageRecordList::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressedCancel;
    m_pressedCancel = -1;
    if (pressed < 0 || event->button() != Qt::LeftButton || !cancelRect(pressed).contains(event->position().toPoint()))
        return;
    const QUuid id = m_records[pressed].id;
    if (m_onCancel)
        m_onCancel(id);
}

void UsageRecordList::leaveEvent(QEvent*)
{
    if (m_hoveredCancel >= 0) {
        m_hoveredCancel = -1;
        viewport()->update();
    }
}

// ---- UsageView ----

UsageView::UsageView(const QList<UsageTaskRecord>& records, const QList<ClipProject>& projects,
    bool showsTopChromeScrim, bool /*showsHeaderTitle*/, std::function<void(const QUuid&)> onCancelRecord,
    LumaroLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_records(records)
    , m_projects(projects)
    , m_onCancelRecord(std::move(onCancelRecord))
    , m_language(language)
{
    Q_UNUSED(showsTopChromeScrim);
    m_clock = [] { return UsageClock { QDateTime::currentDateTime(), QTimeZone::systemTimeZone() }; };
    buildHeader();
    rebuild();
}

void UsageView::buildHeader()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(sidePadding, 16, sidePadding, 0);
    headerLayout->setSpacing(16);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* title = plainLabel(localized(m_language, "Usage"), TextStyle::largeTitle, QFont::Bold, header);
    auto* subtitle = plainLabel(
        localized(m_language, "Local vocabulary analysis tasks"), TextStyle::callout, QFont::Normal, header);
    subtitle->setWordWrap(true);
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, LumaroStyle::color(LumaroStyle::Token::secondaryText, this));
    subtitle->setPalette(secondary);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    titleRow->addLayout(titles);
    titleRow->addSpacing(24);
    titleRow->addStretch(1);
    m_tabs = new LumaroLiquidGlassSegmentedSwitcher(
        QStringLiteral("Usage"), QVariantList { int(UsageTab::local), int(UsageTab::online) }, QVariant(int(m_tab)),
        [](const QVariant& option, LumaroLanguage language) {
            return lumaro::title(UsageTab(option.toInt()), language);
        },
        208.0, 28.0, 62.0, 3.0, m_language, header);
    connect(m_tabs, &LumaroLiquidGlassSegmentedSwitcher::selectionChanged, this,
        [this](const QVariant& option) { setSelectedTab(UsageTab(option.toInt())); });
    titleRow->addWidget(m_tabs);
    headerLayout->addLayout(titleRow);

    m_filterBar = new QWidget(header);
    auto* bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(12);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(10);
    const QList<QPair<const char*, UsageRecordFilter>> summaryTiles { { "Tasks", UsageRecordFilter::all },
        { "Finished", UsageRecordFilter::finished }, { "Canceled", UsageRecordFilter::canceled } };
    for (const auto& [key, filter] : summaryTiles) {
        auto* tile = new UsageSummaryMetricLabel(
            localized(m_language, key), QString(), [this, filter] { setSelectedRecordFilter(filter); }, m_filterBar);
        m_summaryTiles << tile;
        summary->addWidget(tile);
    }
    bar->addLayout(summary);
    auto* divider = new QWidget(m_filterBar);
    divider->setFixedSize(1, 52);
    divider->setAutoFillBackground(true);
    QPalette hair = divider->palette();
    hair.setColor(QPalette::Window, LumaroStyle::color(LumaroStyle::Token::hairline, this));
    divider->setPalette(hair);
    bar->addWidget(divider);
    auto* times = new QHBoxLayout;
    times->setSpacing(10);
    for (UsageTimeFilter filter : { UsageTimeFilter::allTime, UsageTimeFilter::pastWeek, UsageTimeFilter::pastMonth }) {
        auto* tile = new UsageSummaryMetricLabel(
            menuTitle(filter, m_language), QString(), [this, filter] { setSelectedTimeFilter(filter); }, m_filterBar);
        m_timeTiles << tile;
        times->addWidget(tile);
    }
    bar->addLayout(times);
    bar->addSpacing(24);
    bar->addStretch(1);
    m_tokenTile = new UsageSummaryMetricLabel(localized(m_language, "Tokens"), QString(), nullptr, m_filterBar);
    bar->addWidget(m_tokenTile);
    headerLayout->addWidget(m_filterBar);
    column->addWidget(header);

    auto* contentHost = new QWidget(this);
    m_content = new QStackedLayout(contentHost);
    m_list = new UsageRecordList(contentHost);
    m_list->setOnCancel([this](const QUuid& id) {
        if (m_onCancelRecord)
            m_onCancelRecord(id);
    });
    m_content->addWidget(m_list);
    m_emptyPage = new QWidget(contentHost);
    auto* empty = new QVBoxLayout(m_emptyPage);
    empty->setContentsMargins(sidePadding, 24, sidePadding, 88);
    empty->addStretch(1);
    m_emptySymbol = new QLabel(m_emptyPage);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyTitle = plainLabel(QString(), TextStyle::title2, QFont::Bold, m_emptyPage);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyDescription = plainLabel(QString(), TextStyle::callout, QFont::Normal, m_emptyPage);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setWordWrap(true);
    m_emptyDescription->setPalette(secondary);
    empty->addWidget(m_emptySymbol);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyDescription);
    empty->addStretch(1);
    m_emptyPage->setMinimumHeight(260);
    m_content->addWidget(m_emptyPage);
    column->addWidget(contentHost, 1);
}

void UsageView::setRecords(const QList<UsageTaskRecord>& records, const QList<ClipProject>& projects)
{
    m_records = records;
    m_projects = projects;
    rebuild();
}

void UsageView::setClock(std::function<UsageClock()> clock)
{
    m_clock = std::move(clock);
    rebuild();
}

void UsageView::setSelectedTab(UsageTab tab)
{
    if (m_tab == tab)
        return;
    m_tab = tab;
    m_tabs->setSelection(int(tab));
    rebuild();
}

void UsageView::setSelectedRecordFilter(UsageRecordFilter filter)
{
    if (m_recordFilter == filter)
        return;
    m_recordFilter = filter;
    rebuild();
    m_list->scrollToTop();
}

void UsageView::setSelectedTimeFilter(UsageTimeFilter filter)
{
    if (m_timeFilter == filter)
        return;
    m_timeFilter = filter;
    rebuild();
    m_list->scrollToTop();
}

bool UsageView::isShowingEmptyState() const
{
    return m_content->currentWidget() == m_emptyPage;
}

void UsageView::rebuild()
{
    m_filterBar->setVisible(m_tab == UsageTab::local);
    auto showEmpty = [this](const QString& symbol, const QString& title, const QString& description) {
        m_emptySymbol->setPixmap(LumaroIcons::pixmap(
            symbol, QSize(40, 40), LumaroStyle::color(LumaroStyle::Token::secondaryText, this), devicePixelRatioF()));
        m_emptyTitle->setText(title);
        m_emptyDescription->setText(description);
        m_content->setCurrentWidget(m_emptyPage);
    };
    if (m_tab == UsageTab::online) {
        showEmpty(QStringLiteral("cloud"), localized(m_language, "Online"),
            localized(m_language, "Online usage is not available yet."));
        return;
    }
    m_snapshot = UsageHistorySnapshot::make(m_records, m_recordFilter, m_timeFilter, m_language, m_clock());
    const auto& counts = m_snapshot.counts;
    const QList<qsizetype> values { counts.tasks, counts.finished, counts.canceled };
    for (int i = 0; i < m_summaryTiles.size(); ++i) {
        m_summaryTiles[i]->setValue(QString::number(values[i]));
        m_summaryTiles[i]->setSelected(int(m_recordFilter) == i);
    }
    for (int i = 0; i < m_timeTiles.size(); ++i) {
        m_timeTiles[i]->setValue(m_snapshot.periodTexts.value(i));
        m_timeTiles[i]->setSelected(int(m_timeFilter) == i);
    }
    m_tokenTile->setValue(m_snapshot.tokenSummaryText);
    if (m_snapshot.emptyState) {
        showEmpty(m_snapshot.emptyState->symbol, m_snapshot.emptyState->title, m_snapshot.emptyState->description);
        return;
    }
    m_list->setRecords(m_snapshot.filtered, m_projects, m_language);
    m_content->setCurrentWidget(m_list);
}

void UsageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), LumaroStyle::color(LumaroStyle::Token::libraryContentBackground, this));
}

} // namespace lumaro
