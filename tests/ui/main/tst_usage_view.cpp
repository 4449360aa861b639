// The usage history screen as a learner uses it: tabs, filters, rows with selectable clip text,
// words that scroll sideways, Cancel on tasks in progress, a long history.
#include "support/JoinedEmoji.h"
#include "ui/AccessibilityAudit.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TabularDigitsLabel.h"
#include "ui/main/UsageView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

using namespace lumaro;

namespace {

// Fixed instant that record ages are counted back from and that Screen pins the view's clock to,
// so time filters and time labels give the same result on every run.
const QDateTime kNow(QDate(2026, 5, 20), QTime(12, 0), Qt::UTC);

// Only finished records get token usage and one learning item; other statuses leave both empty,
// which is what yields "Tokens unavailable" and "No words extracted". createdAt goes back ageDays
// days plus i minutes from kNow, so a higher i is older: record(7, …, 1) is one day and seven
// minutes before kNow.
UsageTaskRecord record(int i, UsageTaskStatus status, qint64 ageDays = 0)
{
    UsageTaskRecord r;
    // Fresh UUIDs on every call, so two records never share an id even when built with the same i.
    r.id = QUuid::createUuid();
    r.projectID = QUuid::createUuid();
    r.projectNameSnapshot = QStringLiteral("Project %1").arg(i);
    r.clipTextSnapshot = QStringLiteral("Clip %1 of the evening news.").arg(i);
    r.model = QStringLiteral("model-x");
    r.status = status;
    if (status == UsageTaskStatus::finished) {
        // rowTexts expects "30 tokens" from this usage, and two finished records give the "60
        // tokens" checked in filterTilesForScreenReaders.
        r.tokenUsage = AITokenUsage { 10, 20, 30 };
        r.learningItems = { { QUuid::createUuid(), QStringLiteral("evening"), QStringLiteral("ˈiːvnɪŋ") } };
    }
    r.createdAt = kNow.addDays(-ageDays).addSecs(-60 * i);
    return r;
}

// Owns a shown UsageView and collects every id handed to its cancel callback in `canceled`. The
// callback captures `this`, so a Screen must stay where it was constructed.
struct Screen {
    QList<QUuid> canceled;
    std::unique_ptr<UsageView> view;

    explicit Screen(const QList<UsageTaskRecord>& records, bool topScrim = true)
    {
        // English fixes the strings the tests compare, such as "Canceled", "Cancel" and "Online".
        view = std::make_unique<UsageView>(
            records, QList<ClipProject> {}, topScrim, true, [this](const QUuid& id) { canceled << id; },
            LumaroLanguage::english);
        // Clock pinned to kNow in UTC, so the past-week filter counts days from the same instant
        // as record().
        view->setClock([] { return UsageClock { kNow, QTimeZone::utc() }; });
        // The fixed size decides how many rows are in view; aLongHistoryBuildsOnlyTheRowsInView
        // relies on fewer than 12 fitting.
        view->resize(888, 700);
        view->show();
        // Lets layout and the list's row building run before any test reads geometry or asks for a
        // row.
        QApplication::processEvents();
    }
    UsageRecordList* list() const { return view->recordList(); }
    // Null for a row that is not built; aFilterChangeShowsTheListFromTheTop expects row(0) to be
    // null once the list has scrolled away from it.
    UsageRecordRow* row(int i) const { return list()->rowWidget(i); }
};

// Whether the target took the wheel; one it leaves goes on to its parents (the list).
bool sendWheel(QWidget* target, QPoint angle)
{
    // Only the angle delta is filled in; the pixel delta is left empty.
    const QPointF pos = QRectF(target->rect()).center();
    QWheelEvent event(
        pos, target->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

} // namespace

class TestUsageView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlineTabHidesTheFilterBarAndKeepsTheFilters()
    {
        // The canceled filter is chosen while the local tab shows, so the later return to local
        // checks that the online tab kept it.
        Screen screen({ record(0, UsageTaskStatus::finished), record(1, UsageTaskStatus::canceled) });
        screen.view->setSelectedRecordFilter(UsageRecordFilter::canceled);
        screen.view->setSelectedTab(UsageTab::online);
        QVERIFY(!screen.view->filterBar()->isVisible());
        QVERIFY(screen.view->isShowingEmptyState());
        QCOMPARE(screen.view->emptyStateTitle()->text(), QStringLiteral("Online"));
        screen.view->setSelectedTab(UsageTab::local);
        QVERIFY(screen.view->filterBar()->isVisible());
        QCOMPARE(screen.view->selectedRecordFilter(), UsageRecordFilter::canceled);
        // Only record 1 is canceled, so the kept filter leaves one row.
        QCOMPARE(screen.list()->records().size(), 1);
        QCOMPARE(screen.row(0)->statusLabel()->text(), QStringLiteral("Canceled"));
    }

    void aFilterChangeShowsTheListFromTheTop_data()
    {
        QTest::addColumn<bool>("statusFilter");
        QTest::newRow("Finished") << true;
        QTest::newRow("Past Week") << false;
    }
    void aFilterChangeShowsTheListFromTheTop()
    {
        QFETCH(bool, statusFilter);
        QList<UsageTaskRecord> records;
        // Odd i gives canceled and even i gives finished. With i / 6 as the age there are six
        // records per day over ages 0 to 9, so i = 42 is seven days old.
        for (int i = 0; i < 60; ++i)
            records << record(i, i % 2 ? UsageTaskStatus::canceled : UsageTaskStatus::finished, i / 6);
        Screen screen(records);
        QScrollBar* bar = screen.list()->verticalScrollBar();
        // Halfway down row 0 is out of view and not built, so the check after the filter change
        // proves row 0 was built anew.
        bar->setValue(bar->maximum() / 2);
        QApplication::processEvents();
        QVERIFY(!screen.row(0));
        if (statusFilter)
            screen.view->setSelectedRecordFilter(UsageRecordFilter::finished);
        else
            screen.view->setSelectedTimeFilter(UsageTimeFilter::pastWeek);
        QCOMPARE(bar->value(), 0);
        QVERIFY(screen.row(0));
        // The first row shows the first record of the filtered list, not a leftover from before
        // the change.
        QCOMPARE(screen.row(0)->content().record.id, screen.list()->records().first().id);
        // A tab change does not scroll.
        bar->setValue(bar->maximum());
        screen.view->setSelectedTab(UsageTab::online);
        screen.view->setSelectedTab(UsageTab::local);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void onlyTasksInProgressOfferCancel()
    {
        const auto progressing = record(0, UsageTaskStatus::progressing);
        // Record 0 is the newest, so it is row 0.
        Screen screen({ progressing, record(1, UsageTaskStatus::finished), record(2, UsageTaskStatus::canceled) });
        QVERIFY(screen.row(0)->cancelButton());
        QVERIFY(!screen.row(1)->cancelButton());
        QVERIFY(!screen.row(2)->cancelButton());
        QCOMPARE(screen.row(0)->cancelButton()->toolTip(), QStringLiteral("Cancel"));
        // The progressing record has no usage or items (see record()), hence these two texts.
        QCOMPARE(screen.row(0)->tokenLabel()->text(), QStringLiteral("Tokens unavailable"));
        QCOMPARE(screen.row(0)->noWordsLabel()->text(), QStringLiteral("No words extracted"));
        QVERIFY(screen.row(0)->noWordsLabel()->isVisible());
        LumaroGlassButton* cancel = screen.row(0)->cancelButton();
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        QCOMPARE(screen.canceled, QList<QUuid> { progressing.id });
        // The store's new list: the same row shows Canceled, without the button, and the count moves.
        QList<UsageTaskRecord> after = screen.list()->records();
        after[0].status = UsageTaskStatus::canceled;
        // Kept so the next check can show that setRecords updates this same widget instead of
        // building another.
        UsageRecordRow* row = screen.row(0);
        screen.view->setRecords(after, {});
        QCOMPARE(screen.row(0), row);
        QVERIFY(!row->cancelButton());
        QCOMPARE(row->statusLabel()->text(), QStringLiteral("Canceled"));
        // Record 2 was canceled from the start, so the one just changed makes two.
        QCOMPARE(screen.view->snapshot().counts.canceled, 2);
    }

    void theClipTextCanBeSelectedAndKeepsItsSelection()
    {
        Screen screen({ record(0, UsageTaskStatus::finished), record(1, UsageTaskStatus::finished) });
        QLabel* clip = screen.row(0)->clipTextLabel();
        QVERIFY(clip->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Pressing at x = 1 and releasing at width - 1 on the middle line spans the whole short
        // text, which fits on one line.
        const int y = clip->height() / 2;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, y), clip->mapToGlobal(QPointF(1, y)), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(clip, &press);
        const QPointF end(clip->width() - 1, y);
        // A drag move carries no changed button; LeftButton goes in the held-buttons argument, as
        // Qt mouse moves require.
        QMouseEvent move(QEvent::MouseMove, end, clip->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(clip, &move);
        QMouseEvent release(
            QEvent::MouseButtonRelease, end, clip->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(clip, &release);
        QCOMPARE(clip->selectedText(), QStringLiteral("Clip 0 of the evening news."));
        // A new list from the store with the same record keeps the row and its selection.
        screen.view->setRecords(screen.list()->records(), {});
        QCOMPARE(screen.row(0)->clipTextLabel(), clip);
        QCOMPARE(clip->selectedText(), QStringLiteral("Clip 0 of the evening news."));
    }

    void aLongClipTextTakesTwoLinesAndEndsInAnEllipsis()
    {
        auto r = record(0, UsageTaskStatus::finished);
        // 200 words, far more than two lines at this width, so eliding must happen.
        r.clipTextSnapshot = QStringLiteral("word ").repeated(200).trimmed();
        Screen screen({ r });
        QLabel* clip = screen.row(0)->clipTextLabel();
        QVERIFY(clip->text().endsWith(QChar(0x2026)));
        QVERIFY(clip->text().size() < r.clipTextSnapshot.size());
        // Exactly two line spacings: no third line and no extra padding.
        QCOMPARE(clip->height(), 2 * clip->fontMetrics().lineSpacing());
        QVERIFY(screen.row(0)->projectLabel()->geometry().top() >= clip->geometry().bottom());
    }

    // The clip text takes at most two lines and the project line stands below what it draws,
    // whatever breaks the text carries and at every width (a line that only just fits included).
    void theClipTextNeverRunsIntoTheProjectLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a line separator") << QStringLiteral("Good evening, everyone.\u2028And welcome back.");
        QTest::newRow("a carriage return") << QStringLiteral("Good evening, everyone.\rAnd welcome back.");
        QTest::newRow("a paragraph separator, long")
            << (QStringLiteral("Good evening.\u2029") + QStringLiteral("word ").repeated(60));
        QTest::newRow("one line near the width") << QStringLiteral("The quick brown fox jumps over the lazy dog again");
        QTest::newRow("Japanese") << QStringLiteral(
            "今日はとても良い天気ですね。明日も晴れるといいですね。散歩に行きましょう。");
        QTest::newRow("Chinese, long") << QStringLiteral("今天天气很好，我们一起去公园散步吧。").repeated(6);
    }
    void theClipTextNeverRunsIntoTheProjectLine()
    {
        QFETCH(QString, text);
        auto r = record(0, UsageTaskStatus::finished);
        r.clipTextSnapshot = text;
        Screen screen({ r });
        // Steps of 3 from 560 through 899 give 114 widths, dense enough to hit a width at which a
        // line only just fits.
        for (int width = 560; width <= 900; width += 3) {
            screen.view->resize(width, 700);
            QApplication::processEvents();
            UsageRecordRow* row = screen.row(0);
            QVERIFY(row);
            QLabel* clip = row->clipTextLabel();
            // What the label draws at its width.
            const int drawn
                = clip->hasHeightForWidth() ? clip->heightForWidth(clip->width()) : clip->sizeHint().height();
            QVERIFY2(drawn <= clip->height(),
                qPrintable(QStringLiteral("width %1: draws %2, has %3").arg(width).arg(drawn).arg(clip->height())));
            // Allows 8 px over two line spacings for the label's margins.
            QVERIFY(clip->height() <= 2 * clip->fontMetrics().lineSpacing() + 8);
            // Strictly greater: the project line may not share even the clip label's last pixel
            // row.
            QVERIFY(row->projectLabel()->geometry().top() > clip->geometry().bottom());
            QVERIFY(row->projectLabel()->geometry().bottom() < row->learningItemsRow()->geometry().top());
        }
    }

    // The records area shows nothing of its own to act on: no Tab stop for a screen reader to
    // meet as an unnamed filler.
    void theRecordsAreaIsNoTabStop()
    {
        // The progressing record adds a Cancel button, so the audit also covers a control that
        // must carry a name.
        Screen screen({ record(0, UsageTaskStatus::finished), record(1, UsageTaskStatus::progressing) });
        QVERIFY(screen.list()->isVisible());
        QCOMPARE(a11ytest::invisibleTabStops(screen.view.get()), QStringList());
        QCOMPARE(a11ytest::unnamedControls(screen.view.get()), QStringList());
    }

    void wordsScrollSidewaysAndTheWheelScrollsTheList()
    {
        QList<UsageTaskRecord> records;
        for (int i = 0; i < 30; ++i) {
            auto r = record(i, UsageTaskStatus::finished);
            r.learningItems.clear();
            for (int w = 0; w < 40; ++w)
                r.learningItems.append(
                    { QUuid::createUuid(), QStringLiteral("word%1").arg(w), QStringLiteral("wɜːd") });
            records << r;
        }
        Screen screen(records);
        UsageLearningItemsRow* items = screen.row(0)->learningItemsRow();
        QVERIFY(items->isVisible());
        // Forty chips per row are far wider than the viewport, so there is room to scroll
        // sideways.
        QCOMPARE(items->chips().size(), 40);
        QVERIFY(items->contentWidth() > items->viewport()->width());
        // Sideways scrolling works with the horizontal bar hidden.
        QVERIFY(!items->horizontalScrollBar()->isVisible());
        // Two notches of horizontal wheel must be taken by the chips row and move its bar off 0.
        QVERIFY(sendWheel(items->viewport(), QPoint(-240, 0)));
        QVERIFY(items->horizontalScrollBar()->value() > 0);
        // Sent straight to the viewport, nothing passes it on, so the list is tested with its own
        // event below.
        QVERIFY(!sendWheel(items->viewport(), QPoint(0, -240)));
        QVERIFY(sendWheel(screen.list()->viewport(), QPoint(0, -240)));
        QVERIFY(screen.list()->verticalScrollBar()->value() > 0);
    }

    void rowTexts()
    {
        auto longModel = record(0, UsageTaskStatus::finished);
        // The 200 x's force eliding; the checks below need both ends kept and the ellipsis in
        // between.
        longModel.model = QStringLiteral("provider/") + QStringLiteral("x").repeated(200) + QStringLiteral("-tail");
        // Both chips carry the same word and differ only in the reading, so any difference in
        // width comes from the reading.
        longModel.learningItems = { { QUuid::createUuid(), QStringLiteral("夜"), QString() },
            { QUuid::createUuid(), QStringLiteral("夜"), QStringLiteral("よる") } };
        auto noUsage = record(1, UsageTaskStatus::finished);
        // Clears the optional usage, so a finished record can still show "Tokens unavailable".
        noUsage.tokenUsage.reset();
        Screen screen({ longModel, noUsage });
        QLabel* model = screen.row(0)->modelLabel();
        QVERIFY(model->text().startsWith(QStringLiteral("provider/")));
        QVERIFY(model->text().endsWith(QStringLiteral("-tail")));
        QVERIFY(model->text().contains(QChar(0x2026)));
        QCOMPARE(model->toolTip(), longModel.model);
        QCOMPARE(screen.row(0)->tokenLabel()->text(), QStringLiteral("30 tokens"));
        QCOMPARE(screen.row(1)->tokenLabel()->text(), QStringLiteral("Tokens unavailable"));
        const auto chips = screen.row(0)->learningItemsRow()->chips();
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[0]->accessibleName(), QStringLiteral("夜"));
        // The chip without a reading is narrower, so an empty reading takes no room.
        QVERIFY(chips[0]->width() < chips[1]->width());
        QCOMPARE(screen.row(0)->timeLabel()->accessibleName(), QStringLiteral("Task time"));
        QVERIFY(!screen.row(0)->timeLabel()->text().isEmpty());
        // Counts and times are drawn with digits of equal width.
        QVERIFY(qobject_cast<TabularDigitsLabel*>(screen.row(0)->tokenLabel()));
        QVERIFY(qobject_cast<TabularDigitsLabel*>(screen.row(0)->timeLabel()));
    }

    // A word's reading is drawn as the word is: a joined emoji in it (a rainbow flag, a family) is one
    // picture, and the chip is as wide as one emoji's.
    void aReadingsJoinedEmojiIsOnePicture_data()
    {
        test::addJoinedEmojiRows();
    }
    void aReadingsJoinedEmojiIsOnePicture()
    {
        QFETCH(QString, emoji);
        // Builds a bare chip outside any view, so only its own size hint and painting are
        // compared.
        const auto chipReading = [](const QString& reading) {
            auto chip = std::make_unique<UsageLearningChip>();
            chip->setItem({ QUuid::createUuid(), QStringLiteral("pride"), QStringLiteral("r ") + reading });
            return chip;
        };
        // The last column with ink, inside the chip's fill.
        const auto inkEnd = [](QWidget& chip) {
            const QImage image = chip.grab().toImage();
            // The reference colour is the pixel 4 px in at mid height, taken as the chip's fill;
            // the last column unlike it marks where the reading's ink ends.
            return test::lastInkColumn(image, image.pixel(4, image.height() / 2), { 4, 3 });
        };
        const auto one = chipReading(QStringLiteral("🙂"));
        const auto joined = chipReading(emoji);
        // The joined sequence must measure as one emoji, not as the sum of its parts.
        QCOMPARE(joined->sizeHint().width(), one->sizeHint().width());
        // Up to 2 px allowed between where the two readings' ink ends.
        QVERIFY2(std::abs(inkEnd(*joined) - inkEnd(*one)) <= 2,
            qPrintable(QStringLiteral("ink to %1 px, one emoji's to %2 px").arg(inkEnd(*joined)).arg(inkEnd(*one))));
    }

    void rowColoursFollowTheColourScheme()
    {
        Screen screen({ record(0, UsageTaskStatus::finished) });
        QLabel* clip = screen.row(0)->clipTextLabel();
        const ColorScheme before = LumaroStyle::colorScheme(screen.view.get());
        QCOMPARE(clip->palette().color(QPalette::WindowText), LumaroStyle::primaryText(before));
        QPalette other = screen.view->palette();
        // Picks a dark window when the scheme is light and a light one otherwise, so the derived
        // scheme has to flip.
        other.setColor(QPalette::Window, before == ColorScheme::light ? QColor(30, 30, 30) : QColor(240, 240, 240));
        other.setColor(QPalette::WindowText, before == ColorScheme::light ? Qt::white : Qt::black);
        screen.view->setPalette(other);
        const ColorScheme after = LumaroStyle::colorScheme(screen.view.get());
        QVERIFY(after != before);
        // The existing label follows the new palette without the row being rebuilt.
        QCOMPARE(clip->palette().color(QPalette::WindowText), LumaroStyle::primaryText(after));
    }

    void filterTilesForScreenReaders()
    {
        // Two finished records and one canceled give the Finished tile its value of 2 and the
        // Tokens tile 2 × 30 = 60 tokens.
        Screen screen({ record(0, UsageTaskStatus::finished), record(1, UsageTaskStatus::canceled),
            record(2, UsageTaskStatus::finished) });
        // Finds a tile by accessible name; null when none has that name.
        auto tileNamed = [&](const QString& name) -> UsageSummaryMetricLabel* {
            for (auto* tile : screen.view->findChildren<UsageSummaryMetricLabel*>()) {
                if (tile->accessibleName() == name)
                    return tile;
            }
            return nullptr;
        };
        UsageSummaryMetricLabel* finished = tileNamed(QStringLiteral("Finished"));
        QVERIFY(finished);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(finished);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Value), QStringLiteral("2"));
        QVERIFY(!button->state().selected);
        // Pressed through the accessibility action, as a screen reader would, not with the mouse.
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(screen.view->selectedRecordFilter(), UsageRecordFilter::finished);
        QVERIFY(button->state().selected);
        QAccessibleInterface* tokens = QAccessible::queryAccessibleInterface(tileNamed(QStringLiteral("Tokens")));
        QCOMPARE(tokens->role(), QAccessible::StaticText);
        QCOMPARE(tokens->text(QAccessible::Value), QStringLiteral("60 tokens"));
        // The time buttons share one container.
        UsageSummaryMetricLabel* week = tileNamed(QStringLiteral("Past Week"));
        // Time tiles share a parent that differs from the status tiles' parent.
        QCOMPARE(week->parentWidget(), tileNamed(QStringLiteral("All Time"))->parentWidget());
        QVERIFY(week->parentWidget() != finished->parentWidget());
    }

    void topScrimOnlyWhenAskedAndClicksPassIt()
    {
        Screen without({ record(0, UsageTaskStatus::finished) }, false);
        QVERIFY(!without.view->topEdgeScrim());
        Screen with({ record(0, UsageTaskStatus::finished) }, true);
        QWidget* scrim = with.view->topEdgeScrim();
        QVERIFY(scrim && scrim->isVisible());
        // Clicks pass through the scrim to the list beneath it.
        QVERIFY(scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(scrim->height(), 54);
    }

    // The title is drawn over the top fade, as dark as without it; the divider between the filter
    // strips keeps 12 to either side.
    void theHeaderStandsClearOfTheFade()
    {
        // Smallest grey level over the "Usage" title's area in a grab of the whole view, or -1
        // when no label reads "Usage"; with several such labels the last one found is used.
        const auto darkestInTitle = [](UsageView* view) {
            QLabel* title = nullptr;
            for (QLabel* label : view->findChildren<QLabel*>())
                if (label->text() == QStringLiteral("Usage"))
                    title = label;
            if (!title)
                return -1;
            const QImage image = view->grab().toImage();
            const QRect area(title->mapTo(view, QPoint()), title->size());
            int darkest = 255;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    darkest = std::min(darkest, qGray(image.pixel(x, y)));
            return darkest;
        };
        Screen without({ record(0, UsageTaskStatus::finished) }, false);
        Screen with({ record(0, UsageTaskStatus::finished) }, true);
        // Under the window's toolbar, as the main window lays it out.
        for (UsageView* view : { without.view.get(), with.view.get() }) {
            // 52 stands for the toolbar height the main window reserves above the view.
            view->setTopContentInset(52);
            // Changing the size makes the view lay out again with the new inset before grabbing.
            view->resize(view->size() + QSize(0, 1));
            QApplication::processEvents();
        }
        const int plain = darkestInTitle(without.view.get());
        QVERIFY(plain >= 0);
        // A fade drawn over the title would lighten its darkest pixel, so equal values mean the
        // title is drawn above the fade.
        QCOMPARE(darkestInTitle(with.view.get()), plain);

        QList<UsageSummaryMetricLabel*> tiles = with.view->filterBar()->findChildren<UsageSummaryMetricLabel*>();
        const QRect divider = with.view->filterDividerRect();
        int leftGap = INT_MAX;
        int rightGap = INT_MAX;
        for (auto* tile : tiles) {
            const QRect r(tile->mapTo(with.view.get(), QPoint()), tile->size());
            // QRect's right() is inclusive, hence the - 1: a tile ending at x = 100 and a divider
            // starting at x = 113 leave 12 free columns.
            if (r.right() < divider.left())
                leftGap = std::min(leftGap, divider.left() - r.right() - 1);
            else if (r.left() > divider.right())
                rightGap = std::min(rightGap, r.left() - divider.right() - 1);
        }
        QCOMPARE(leftGap, 12);
        QCOMPARE(rightGap, 12);
    }

    void aLongHistoryBuildsOnlyTheRowsInView()
    {
        QList<UsageTaskRecord> records;
        // 10000 records, so building a row for each would be far over the 12 allowed below.
        for (int i = 0; i < 10000; ++i)
            records << record(i, UsageTaskStatus::finished);
        Screen screen(records);
        const int built = screen.view->findChildren<UsageRecordRow*>().size();
        QVERIFY(built > 0 && built < 12);
        QScrollBar* bar = screen.list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        // The last row is built once it scrolls into view.
        QVERIFY(screen.row(9999));
        QCOMPARE(screen.row(9999)->content().record.id, screen.list()->records().last().id);
        // Scrolling does not keep every row passed, so the count stays at 12 or fewer.
        QVERIFY(screen.view->findChildren<UsageRecordRow*>().size() <= 12);
    }
};

// QTEST_MAIN makes a QApplication, which the shown widgets need.
QTEST_MAIN(TestUsageView)
#include "tst_usage_view.moc"
