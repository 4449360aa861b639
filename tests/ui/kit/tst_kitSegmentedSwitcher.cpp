/*
 * Qt Test cases for the segmented switcher: the pure geometry in LumaroSegmentedSwitcherGeometry,
 * the drag state in LumaroSegmentedSwitcherDrag and the timing in LumaroSelectionAnimation, then
 * the LumaroLiquidGlassSegmentedSwitcher widget driven by mouse and keyboard. The geometry rows
 * feed NaN, infinite, zero and negative inputs and expect a clamped index instead of a failure.
 * Widget tests build a switcher with makeSwitcher, show it, and read the capsule rectangle so that
 * clicks land at fractions of one segment's share.
 */
#include "ui/kit/SegmentedSwitcher.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace lumaro;
using G = LumaroSegmentedSwitcherGeometry;

namespace {

// NaN and infinity values are used to check that the index helpers clamp rather than produce
// out-of-range indices.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Options are the strings "option0", "option1" and so on. The title callback takes the digits
// after the six-letter prefix and looks them up in titles, so counts above five would give empty
// titles. With a count of 0 the initial selection is a null QVariant.
LumaroLiquidGlassSegmentedSwitcher* makeSwitcher(QWidget* parent, int count, int selected = 0)
{
    QVariantList options;
    for (int i = 0; i < count; ++i)
        options << QStringLiteral("option%1").arg(i);
    const QStringList titles { "All", "Projects", "Tags", "Clips", "More" };
    auto* switcher = new LumaroLiquidGlassSegmentedSwitcher(
        "Search", options, count ? options.value(selected) : QVariant(),
        [titles](const QVariant& option, LumaroLanguage) { return titles.value(option.toString().mid(6).toInt()); },
        208, 28, 62, 3, LumaroLanguage::english, parent);
    // Resizing to the size hint gives the capsule its natural width before a test measures it.
    switcher->resize(switcher->sizeHint());
    return switcher;
}

} // namespace

class TestKitSegmentedSwitcher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trackWidth_data()
    {
        QTest::addColumn<double>("measured");
        QTest::addColumn<bool>("hasMeasured");
        QTest::addColumn<double>("expected");
        // Without a measurement, and when the measurement is zero, the fallback of 208 is used;
        // only a positive measured width replaces it.
        QTest::newRow("before layout") << 0.0 << false << 208.0;
        QTest::newRow("zero ignored") << 0.0 << true << 208.0;
        QTest::newRow("measured") << 240.0 << true << 240.0;
    }
    void trackWidth()
    {
        QFETCH(double, measured);
        QFETCH(bool, hasMeasured);
        QFETCH(double, expected);
        // Passing std::nullopt models the state before layout, when no width has been measured
        // yet.
        QCOMPARE(G::trackWidth(hasMeasured ? std::optional(measured) : std::nullopt, 208), expected);
    }

    void indexForLocation_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("segmentWidth");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("left padding") << 2.0 << 80.0 << 3 << 0;
        // The index is x divided by the segment width: 100 / 80 = 1.25 gives 1, and 160 / 80 = 2
        // exactly gives 2.
        QTest::newRow("middle") << 100.0 << 80.0 << 3 << 1;
        QTest::newRow("boundary") << 160.0 << 80.0 << 3 << 2;
        // Positions left of the control or past its right edge clamp to the first or last option
        // instead of failing.
        QTest::newRow("beyond right edge") << 900.0 << 80.0 << 3 << 2;
        QTest::newRow("left of control") << -30.0 << 80.0 << 3 << 0;
        QTest::newRow("far left") << -500.0 << 80.0 << 3 << 0;
        // Zero options, and zero, negative, NaN or infinite widths, all give 0, while an infinite
        // or enormous x still clamps to the last option.
        QTest::newRow("no options") << 50.0 << 208.0 << 0 << 0;
        QTest::newRow("zero width") << 50.0 << 0.0 << 3 << 0;
        QTest::newRow("negative width") << 50.0 << -80.0 << 3 << 0;
        QTest::newRow("nan width") << 50.0 << notANumber << 3 << 0;
        QTest::newRow("infinite width") << 50.0 << inf << 3 << 0;
        QTest::newRow("nan x") << notANumber << 80.0 << 3 << 0;
        QTest::newRow("infinite x") << inf << 80.0 << 3 << 2;
        QTest::newRow("huge x") << 1e300 << 1e-300 << 3 << 2;
    }
    void indexForLocation()
    {
        QFETCH(double, x);
        QFETCH(double, segmentWidth);
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(G::optionIndexForLocation(x, segmentWidth, count), expected);
    }

    void indexForTranslation_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("segmentWidth");
        QTest::addColumn<int>("expected");
        // The index is the start plus the translation in segments, rounded half away from zero.
        // For example, 119 / 80 = 1.49 rounds to 1, giving 2, while 120 / 80 = 1.5 rounds to 2,
        // giving 3, which clamps to 2.
        QTest::newRow("right 119") << 119.0 << 1 << 80.0 << 2;
        QTest::newRow("right 120 clamps") << 120.0 << 1 << 80.0 << 2;
        // -40 / 80 = -0.5 rounds to -1, moving from option 1 to 0, while -39 stays under half a
        // segment and keeps option 1.
        QTest::newRow("left 40 rounds away") << -40.0 << 1 << 80.0 << 0;
        QTest::newRow("left 39") << -39.0 << 1 << 80.0 << 1;
        // Without a start index, a translation of one full segment gives 1, so the missing start
        // counts as 0.
        QTest::newRow("no start index") << 80.0 << -1 << 80.0 << 1;
        QTest::newRow("zero width") << 80.0 << 2 << 0.0 << 0;
        QTest::newRow("nan width") << 80.0 << 2 << notANumber << 0;
        QTest::newRow("nan translation") << notANumber << 2 << 80.0 << 0;
    }
    void indexForTranslation()
    {
        QFETCH(double, t);
        QFETCH(int, start);
        QFETCH(double, segmentWidth);
        QFETCH(int, expected);
        QCOMPARE(G::optionIndexForTranslation(t, start < 0 ? std::nullopt : std::optional(start), segmentWidth, 3),
            expected);
    }

    void targetIndex()
    {
        // Under the threshold the pointer's own segment, from it on whole steps from the start.
        QCOMPARE(G::targetIndex(170, 2.5, 0, 3, 80, 3), 2);
        // A translation of 3 reaches the threshold, so the index becomes the start of 0 plus
        // round(3 / 80) = 0.
        QCOMPARE(G::targetIndex(170, 3, 0, 3, 80, 3), 0);
        QCOMPARE(G::targetIndex(170, -3, 1, 3, 80, 3), 1);
    }

    void dividers_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<bool>>("visible");
        // Divider i sits between segments i and i + 1 and hides when either neighbour is selected,
        // so selecting 1 hides dividers 0 and 1.
        QTest::newRow("first") << 0 << QList<bool> { false, true, true };
        QTest::newRow("second") << 1 << QList<bool> { false, false, true };
        QTest::newRow("last") << 3 << QList<bool> { true, true, false };
        QTest::newRow("none") << -1 << QList<bool> { true, true, true };
    }
    void dividers()
    {
        QFETCH(int, selected);
        QFETCH(QList<bool>, visible);
        for (int i = 0; i < visible.size(); ++i)
            QCOMPARE(G::dividerVisible(i, selected), visible[i]);
    }

    void layout()
    {
        // Widths 20, 70 and 30 become segments of 90, 98 and 90. Each segment starts 4 after the
        // previous 1-wide divider, each divider sits 4 after the previous segment, and the height
        // is 28 plus 4 above and 4 below.
        const auto layout = G::layout({ 20, 70, 30 }, 62, 28);
        QCOMPARE(layout.segments.size(), 3);
        QCOMPARE(layout.dividers.size(), 2);
        QCOMPARE(layout.segments[0], QRectF(4, 4, 90, 28));
        QCOMPARE(layout.dividers[0], QRectF(98, 8, 1, 20));
        QCOMPARE(layout.segments[1], QRectF(103, 4, 98, 28));
        QCOMPARE(layout.segments[2], QRectF(210, 4, 90, 28));
        QCOMPARE(layout.size, QSizeF(304, 36));
        // With no segments only the outer insets remain: 4 + 4 wide and 28 + 8 high.
        QCOMPARE(G::layout({}, 62, 28).size, QSizeF(8, 36));
    }

    void dragStateMachine()
    {
        // Three options over 240 (share 80): a slide from x = 100 to the right by 119.
        LumaroSegmentedSwitcherDrag drag;
        // The press at x = 100 fixes the start index at 100 / 80 = 1 and reports no change yet.
        QCOMPARE(drag.changed({ 100, 10 }, { 100, 10 }, 3, 80, 3, 1), std::nullopt);
        QCOMPARE(drag.dragStartIndex, 1);
        QCOMPARE(drag.changed({ 100, 10 }, { 102, 10 }, 3, 80, 3, 1), std::nullopt);
        QVERIFY(!drag.isDraggingAcrossOptions);
        // Moving to x = 219 is a translation of 119, past the threshold, so the index becomes 1 +
        // round(119 / 80) = 2 and the drag counts as moving across options.
        QCOMPARE(drag.changed({ 100, 10 }, { 219, 10 }, 3, 80, 3, 1), std::optional(2));
        QVERIFY(drag.isDraggingAcrossOptions);
        // Already on the target: no further change while sliding.
        QCOMPARE(drag.changed({ 100, 10 }, { 225, 10 }, 3, 80, 3, 2), std::nullopt);
        // Back inside the threshold before release: the segment under the release point wins.
        QCOMPARE(drag.ended({ 100, 10 }, { 101, 10 }, 3, 80, 3), std::optional(1));
        // Ending the drag clears both the start index and the across-options flag, so the object
        // can be reused for the next press.
        QVERIFY(!drag.dragStartIndex && !drag.isDraggingAcrossOptions);
        // A press too short to report a change still fixes its start at the end.
        LumaroSegmentedSwitcherDrag tap;
        QCOMPARE(tap.ended({ 170, 0 }, { 170, 0 }, 3, 80, 3), std::optional(2));
        LumaroSegmentedSwitcherDrag empty;
        // With zero options nothing can be selected, so ending any drag reports no index.
        QCOMPARE(empty.ended({ 5, 0 }, { 50, 0 }, 3, 208, 0), std::nullopt);
    }

    void selectionAnimation()
    {
        // With reduce motion on, a plain 120 ms curve replaces the spring.
        const auto reduced = LumaroSelectionAnimation::forReduceMotion(true);
        QVERIFY(!reduced.isSpring);
        QCOMPARE(reduced.durationMs, 120);
        const auto spring = LumaroSelectionAnimation::forReduceMotion(false);
        QVERIFY(spring.isSpring);
        QVERIFY(spring.durationMs > 220 && spring.durationMs < 400);
        QCOMPARE(spring.progress(0), 0.0);
        QCOMPARE(spring.progress(1), 1.0);
        // At its own duration the spring is within 0.002 of its target, which is why that duration
        // is taken as the end point.
        QVERIFY(std::abs(LumaroSelectionAnimation::springProgress(spring.durationMs / 1000.0) - 1) < 0.002);
        // Damping 0.83 overshoots a little before settling.
        double peak = 0;
        // Sampling every millisecond of the run finds the peak, which must exceed 1 by less than
        // two per cent.
        for (int ms = 0; ms <= spring.durationMs; ++ms)
            peak = std::max(peak, LumaroSelectionAnimation::springProgress(ms / 1000.0));
        QVERIFY(peak > 1 && peak < 1.02);
        QVERIFY(reduced.progress(0.5) > 0.5); // ease-out runs ahead
    }

    void clickSelectsWithAnimation()
    {
        QWidget window;
        auto* switcher = makeSwitcher(&window, 4);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy changed(switcher, &LumaroLiquidGlassSegmentedSwitcher::selectionChanged);
        QSignalSpy activated(switcher, &LumaroLiquidGlassSegmentedSwitcher::activated);
        // The measured track width is read only after the window is exposed, and it must equal the
        // capsule width that the clicks below are based on.
        const QRectF capsule = switcher->capsuleRect();
        QCOMPARE(*switcher->measuredTrackWidth(), capsule.width());
        const double share = capsule.width() / 4;
        // A click at 2.5 shares lands in the middle of the third segment, selecting index 2 with
        // one change signal and starting an animation.
        QTest::mouseClick(switcher, Qt::LeftButton, {}, (capsule.topLeft() + QPointF(2.5 * share, 10)).toPoint());
        QCOMPARE(switcher->selectedIndex(), 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toString(), QString("option2"));
        QVERIFY(switcher->isAnimating());
        // QTRY_VERIFY polls until the animation ends, after which pill and divider opacities must
        // sit at their final values.
        QTRY_VERIFY(!switcher->isAnimating());
        QCOMPARE(switcher->pillOpacity(2), 1.0);
        QCOMPARE(switcher->pillOpacity(0), 0.0);
        QCOMPARE(switcher->dividerOpacity(0), 1.0);
        QCOMPARE(switcher->dividerOpacity(1), 0.0);
        QCOMPARE(switcher->dividerOpacity(2), 0.0);
        // Clicking the selected option again is still a pick, but no change.
        QTest::mouseClick(switcher, Qt::LeftButton, {}, (capsule.topLeft() + QPointF(2.5 * share, 10)).toPoint());
        QCOMPARE(changed.size(), 1);
        // activated fires on every pick, including a repeat of the current option, while
        // selectionChanged fires only when the value changes.
        QCOMPARE(activated.size(), 2);
    }

    void slideFollowsPointerWithoutAnimation()
    {
        QWidget window;
        auto* switcher = makeSwitcher(&window, 4);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRectF capsule = switcher->capsuleRect();
        const double share = capsule.width() / 4;
        const QPointF origin = capsule.topLeft() + QPointF(0.5 * share, 12);
        QSignalSpy changed(switcher, &LumaroLiquidGlassSegmentedSwitcher::selectionChanged);
        QTest::mousePress(switcher, Qt::LeftButton, {}, origin.toPoint());
        // A move of 0.6 share rounds to one segment, selecting index 1 at once with no animation.
        QTest::mouseMove(switcher, (origin + QPointF(share * 0.6, 0)).toPoint());
        QCOMPARE(switcher->selectedIndex(), 1);
        QVERIFY(!switcher->isAnimating()); // the pill jumps with the pointer
        QTest::mouseMove(switcher, (origin + QPointF(share * 2.2, 0)).toPoint());
        QCOMPARE(switcher->selectedIndex(), 2);
        // Nine shares past the start clamps to the last index, 3; the release there keeps it, and
        // the three changes are 1, 2 and 3.
        QTest::mouseMove(switcher, (origin + QPointF(share * 9, 0)).toPoint());
        QCOMPARE(switcher->selectedIndex(), 3);
        QTest::mouseRelease(switcher, Qt::LeftButton, {}, (origin + QPointF(share * 9, 0)).toPoint());
        QCOMPARE(switcher->selectedIndex(), 3);
        QCOMPARE(changed.size(), 3);
    }

    void emptySwitcherSelectsNothing()
    {
        QWidget window;
        auto* switcher = makeSwitcher(&window, 0);
        window.show();
        QSignalSpy activated(switcher, &LumaroLiquidGlassSegmentedSwitcher::activated);
        // With no options, a click at the centre neither emits activated nor sets a selection,
        // which stays at -1.
        QTest::mouseClick(switcher, Qt::LeftButton, {}, switcher->capsuleRect().center().toPoint());
        QCOMPARE(activated.size(), 0);
        QCOMPARE(switcher->selectedIndex(), -1);
    }

    void accessibleNameFollowsLanguage()
    {
        QWidget window;
        auto* switcher = makeSwitcher(&window, 2);
        QCOMPARE(switcher->accessibleName(), QString("Search"));
        switcher->setLanguage(LumaroLanguage::japanese);
        // After setLanguage the accessible name is the localized form of the title given at
        // construction.
        QCOMPARE(switcher->accessibleName(), localized(LumaroLanguage::japanese, "Search"));
    }

    void keyboardAndOutsideChanges()
    {
        QWidget window;
        // The switcher starts on option 1 and needs focus before it receives the key presses.
        auto* switcher = makeSwitcher(&window, 3, 1);
        window.show();
        switcher->setFocus();
        QTest::keyClick(switcher, Qt::Key_Right);
        QCOMPARE(switcher->selectedIndex(), 2);
        // Right arrow on the last option does not wrap around; the selection stays at 2.
        QTest::keyClick(switcher, Qt::Key_Right);
        QCOMPARE(switcher->selectedIndex(), 2);
        // A selection set from outside jumps straight to its final state, with no animation
        // running.
        switcher->setSelection("option0");
        QVERIFY(!switcher->isAnimating());
        QCOMPARE(switcher->pillOpacity(0), 1.0);
    }
};

QTEST_MAIN(TestKitSegmentedSwitcher)
#include "tst_kitSegmentedSwitcher.moc"
