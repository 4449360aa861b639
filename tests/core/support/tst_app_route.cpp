/*
 * Qt Test checks for app routing: route values compare equal only when both their case and their
 * attached arguments match, the playback and import action enums round-trip through their raw
 * strings, and the process-wide intent router holds only the most recent route. Every request and
 * every clear emits routeChanged, and the router reports no route once cleared.
 */
#include "support/LumaroAppRoute.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumaro;

class TestAppRoute : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void equalityComparesCaseAndData()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        QCOMPARE(LumaroAppRoute::project(a), LumaroAppRoute::project(a));
        QVERIFY(!(LumaroAppRoute::project(a) == LumaroAppRoute::project(b)));
        // Same UUID but a different route case must still be unequal, so the case takes part in
        // the comparison, not only the data.
        QVERIFY(!(LumaroAppRoute::project(a) == LumaroAppRoute::editProject(a)));
        QCOMPARE(LumaroAppRoute::playback(std::nullopt, LumaroPlaybackAction::next),
                 LumaroAppRoute::playback(std::nullopt, LumaroPlaybackAction::next));
        // A present project id and std::nullopt must differ even when the action is the same.
        QVERIFY(!(LumaroAppRoute::playback(a, LumaroPlaybackAction::next)
                  == LumaroAppRoute::playback(std::nullopt, LumaroPlaybackAction::next)));
        QVERIFY(!(LumaroAppRoute::importFile(a, LumaroImportAction::media)
                  == LumaroAppRoute::importFile(a, LumaroImportAction::photo)));
        QVERIFY(!(LumaroAppRoute::library() == LumaroAppRoute::usage()));
    }

    void actionTexts()
    {
        QCOMPARE(allCases<LumaroPlaybackAction>().size(), 5);
        QCOMPARE(rawValue(LumaroPlaybackAction::fullVersion), QStringLiteral("fullVersion"));
        QCOMPARE(fromRaw<LumaroImportAction>(u"captions"), LumaroImportAction::captions);
        // A near-miss string must fail to parse, so raw lookup is exact, not prefix or fuzzy.
        QVERIFY(!fromRaw<LumaroImportAction>(u"caption"));
        QCOMPARE(LumaroBackupType::identifier, QStringLiteral("com.quellor.lumaro.backup"));
    }

    void routerHoldsTheLatestRequestUntilCleared()
    {
        // The router is a singleton shared by the whole test process, so this test assumes nothing
        // else has left a route set before it runs.
        auto& router = LumaroIntentRouter::shared();
        QCOMPARE(&router, &LumaroIntentRouter::shared());
        QVERIFY(!router.route());
        QSignalSpy spy(&router, &LumaroIntentRouter::routeChanged);
        router.request(LumaroAppRoute::settings());
        router.request(LumaroAppRoute::newProject());
        // Each request emits once, and the later request replaces the earlier one rather than
        // queueing it.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(router.route(), LumaroAppRoute::newProject());
        router.clear();
        // Clearing counts as a change too, giving a third emission.
        QCOMPARE(spy.count(), 3);
        QVERIFY(!router.route());
    }
};

QTEST_GUILESS_MAIN(TestAppRoute)
#include "tst_app_route.moc"
