/*
 * Checks the command layer around playback. This covers the fixed list of command names,
 * CommandCenter's observer registry, the resolver that decides whether the focused playback
 * surface (the main one or a caption editor found by project id) can take a command, and the
 * user-info maps that carry targets and state reports. CommandCenter is checked for synchronous,
 * ordered delivery, for removal by destroying the context or by token, and for how changes made
 * during a post take effect. State is built as (hasPlaybackSession, canPlayPause, isPlaying), as
 * the aggregate and report checks show. Each _data table feeds its matching method through QFETCH,
 * so column names and types must agree.
 */
#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/CommandUserInfo.h"
#include "playback/PlaybackCommandRouting.h"
#include "playback/ProjectClipSelectionRequest.h"
#include "playback/StatusItemClick.h"

#include <QSet>
#include <QTest>

using namespace lumaro;

namespace {
using State = LumaroPlaybackSurfaceState;
using Focus = LumaroPlaybackFocusTarget;
// Two fixed project ids. editorA is also used to check how ids are written and read, including
// lower-case text and braces.
const QUuid editorA = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid editorB = QUuid::fromString(QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"));

// Wraps user info in a play/pause notification, because the target readers take a whole
// notification.
CommandNotification playPause(std::optional<QVariantMap> info)
{
    return { CommandName::lumaroPlayPauseRequested, std::move(info) };
}
} // namespace

// Registering these types lets them serve as QTest column types and be fetched with QFETCH.
Q_DECLARE_METATYPE(LumaroPlaybackSurfaceState)
Q_DECLARE_METATYPE(LumaroPlaybackFocusTarget)

class TestCommandRouting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTwentyTwoNames()
    {
        const QStringList names = CommandName::all();
        // Exactly 22 names. Building a set of the same size proves there are no duplicates.
        QCOMPARE(names.size(), 22);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 22);
        QCOMPARE(names.first(), QStringLiteral("LumaroNewProjectRequested"));
        QCOMPARE(names.last(), QStringLiteral("LumaroLanguageChanged"));
        QCOMPARE(CommandName::lumaroPlayPauseRequested, QStringLiteral("LumaroPlayPauseRequested"));
        QCOMPARE(CommandName::lumaroCaptionEditorPlaybackChanged, QStringLiteral("LumaroCaptionEditorPlaybackChanged"));
        // Every name starts with the common prefix and ends in either Requested or Changed.
        for (const auto& name : names) {
            QVERIFY(name.startsWith(QLatin1String("Lumaro")));
            QVERIFY(name.endsWith(QLatin1String("Requested")) || name.endsWith(QLatin1String("Changed")));
        }
    }

    void centreDeliversSynchronouslyInOrder()
    {
        CommandCenter center;
        QStringList calls;
        QObject context;
        std::optional<QVariantMap> seen;
        // A null context means the observer stays until its token is removed.
        center.addObserver(CommandName::lumaroNextClipRequested, nullptr, [&](const CommandNotification& n) {
            calls << QStringLiteral("first");
            seen = n.userInfo;
        });
        center.addObserver(CommandName::lumaroNextClipRequested, &context,
            [&](const CommandNotification&) { calls << QStringLiteral("second"); });
        center.addObserver(CommandName::lumaroPreviousClipRequested, nullptr,
            [&](const CommandNotification&) { calls << QStringLiteral("other name"); });
        // Posting without user info gives observers an empty optional, not an empty map, as the
        // check on seen shows.
        center.post(CommandName::lumaroNextClipRequested);
        // Delivered before post returns, in the order the observers were added.
        QCOMPARE(calls, (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
        QVERIFY(!seen.has_value());

        // User info reaches observers unchanged.
        center.post(CommandName::lumaroNextClipRequested, QVariantMap { { QStringLiteral("k"), 1 } });
        QCOMPARE(seen->value(QStringLiteral("k")).toInt(), 1);
    }

    void observersGoWithTheirContextOrToken()
    {
        CommandCenter center;
        int count = 0;
        auto context = std::make_unique<QObject>();
        // This observer is bound to a heap QObject so that destroying it can be tested.
        center.addObserver(
            CommandName::lumaroReplayClipRequested, context.get(), [&](const CommandNotification&) { ++count; });
        const auto token = center.addObserver(
            CommandName::lumaroReplayClipRequested, nullptr, [&](const CommandNotification&) { ++count; });
        center.post(CommandName::lumaroReplayClipRequested);
        QCOMPARE(count, 2);
        // Destroying the context drops its observer, so the next post reaches only the token-based
        // one and count goes from 2 to 3.
        context.reset();
        center.post(CommandName::lumaroReplayClipRequested);
        QCOMPARE(count, 3);
        // Removing the last observer by token leaves none for this name, so count stays at 3.
        center.removeObserver(token);
        center.post(CommandName::lumaroReplayClipRequested);
        QCOMPARE(count, 3);
        QCOMPARE(center.observerCount(CommandName::lumaroReplayClipRequested), 0);
    }

    void changesDuringAPost()
    {
        CommandCenter center;
        QStringList calls;
        // 0 is a placeholder. The lambda captures by reference, so it reads the real token when it
        // runs.
        CommandCenter::Token second = 0;
        // During this post, observer "a" removes "b" and adds "late". Only "a" runs, which shows
        // two things: a removal takes effect within the current post, and an observer added during
        // a post is not called in that post.
        center.addObserver(CommandName::lumaroSettingsRequested, nullptr, [&](const CommandNotification&) {
            calls << QStringLiteral("a");
            center.removeObserver(second);
            center.addObserver(CommandName::lumaroSettingsRequested, nullptr,
                [&](const CommandNotification&) { calls << QStringLiteral("late"); });
        });
        second = center.addObserver(CommandName::lumaroSettingsRequested, nullptr,
            [&](const CommandNotification&) { calls << QStringLiteral("b"); });
        center.post(CommandName::lumaroSettingsRequested);
        QCOMPARE(calls, QStringList { QStringLiteral("a") });
    }

    void preferredTarget_data()
    {
        QTest::addColumn<Focus>("focus");
        QTest::addColumn<State>("main");
        QTest::addColumn<bool>("editorAControllable");
        QTest::addColumn<std::optional<State>>("editorAState");
        QTest::addColumn<bool>("expectTarget");

        // A default State is inactive, with all three flags false.
        const State none;
        // With the main focus, main is the target when it can play/pause or is playing.
        QTest::newRow("main can play") << Focus::main() << State(true, true, false) << false << std::optional<State>()
                                       << true;
        QTest::newRow("main only playing")
            << Focus::main() << State(false, false, true) << false << std::optional<State>() << true;
        // A session alone is not enough, and there is no fallback to an editor that could play.
        QTest::newRow("main session only") << Focus::main() << State(true, false, false) << true
                                           << std::optional<State>(State(true, true, true)) << false;
        // An editor in the controllable set is a target even without any reported state.
        QTest::newRow("editor controllable")
            << Focus::captionEditor(editorA) << none << true << std::optional<State>() << true;
        // The focused editor has neither state nor control, so there is no target. Main's active
        // state does not help.
        QTest::newRow("editor unknown") << Focus::captionEditor(editorA) << State(true, true, true) << false
                                        << std::optional<State>() << false;
        // Editor states follow the same rule as main: playing or able to play/pause is enough.
        QTest::newRow("editor only playing") << Focus::captionEditor(editorA) << none << false
                                             << std::optional<State>(State(false, false, true)) << true;
        QTest::newRow("editor can play") << Focus::captionEditor(editorA) << none << false
                                         << std::optional<State>(State(false, true, false)) << true;
        // A session alone, without the ability to play/pause, gives no target.
        QTest::newRow("editor idle") << Focus::captionEditor(editorA) << none << false
                                     << std::optional<State>(State(true, false, false)) << false;
        // Focus is on editor B, so editor A's control and state do not carry over.
        QTest::newRow("other editor") << Focus::captionEditor(editorB) << none << true
                                      << std::optional<State>(State(true, true, true)) << false;
    }
    void preferredTarget()
    {
        QFETCH(Focus, focus);
        QFETCH(State, main);
        QFETCH(bool, editorAControllable);
        QFETCH(std::optional<State>, editorAState);
        QFETCH(bool, expectTarget);
        QHash<QUuid, State> editors;
        if (editorAState)
            editors.insert(editorA, *editorAState);
        QSet<QUuid> controllable;
        if (editorAControllable)
            controllable.insert(editorA);
        // When there is a target, it is always the focus itself, never another surface.
        const auto target = LumaroPlaybackCommandResolver::preferredTarget(focus, main, editors, controllable);
        QCOMPARE(target.has_value(), expectTarget);
        if (target)
            QVERIFY(*target == focus);
        // canControl must agree with preferredTarget in every row.
        QCOMPARE(LumaroPlaybackCommandResolver::canControl(focus, main, editors, controllable), expectTarget);
    }

    void aggregate()
    {
        // The aggregate counts playing as able to play/pause, even without a session.
        const LumaroPlaybackAggregateState onlyPlaying(State(false, false, true), {});
        QVERIFY(onlyPlaying.canPlayPause);
        QVERIFY(onlyPlaying.isPlaying);
        QVERIFY(!onlyPlaying.hasPlaybackSession);

        // Across the main and editor states, the flags combine: one editor has a session and
        // another can play, so both aggregate flags are true. Nothing is playing, so isPlaying is
        // false.
        const LumaroPlaybackAggregateState editors(State(), { State(true, false, false), State(false, true, false) });
        QVERIFY(editors.hasPlaybackSession);
        QVERIFY(editors.canPlayPause);
        QVERIFY(!editors.isPlaying);
        // A default State and State::inactive() are the same.
        QVERIFY(LumaroPlaybackAggregateState(State(), {}) == LumaroPlaybackAggregateState(State::inactive(), {}));
        QVERIFY(State::inactive() == State(false, false, false));
    }

    void targetUserInfoRoundTrip()
    {
        const LumaroPlaybackCommandTarget mainTarget(LumaroPlaybackCommandTarget::main);
        // A main target writes only the target key.
        const QVariantMap mainInfo = mainTarget.userInfo();
        QCOMPARE(mainInfo.size(), 1);
        QCOMPARE(mainInfo.value(QStringLiteral("playbackCommandTarget")).toString(), QStringLiteral("main"));

        const LumaroPlaybackCommandTarget editor(LumaroPlaybackCommandTarget::captionEditor);
        // An editor target also writes projectID, as upper-case hyphenated text without braces.
        const QVariantMap editorInfo = editor.userInfo(editorB);
        QCOMPARE(editorInfo.value(QStringLiteral("playbackCommandTarget")).toString(), QStringLiteral("captionEditor"));
        QCOMPARE(editorInfo.value(QStringLiteral("projectID")).toString(),
            QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
        // Reading the map back gives the same target. It matches only the editor with that project
        // id and is not a main request.
        QVERIFY(LumaroPlaybackCommandTarget::target(playPause(editorInfo)) == editor);
        QVERIFY(LumaroPlaybackCommandTarget::isCaptionEditorRequest(playPause(editorInfo), editorB));
        QVERIFY(!LumaroPlaybackCommandTarget::isCaptionEditorRequest(playPause(editorInfo), editorA));
        QVERIFY(!LumaroPlaybackCommandTarget::isMainRequest(playPause(editorInfo)));
    }

    void readingTheTarget_data()
    {
        QTest::addColumn<std::optional<QVariantMap>>("info");
        // An empty QString means no target could be read.
        QTest::addColumn<QString>("target"); // "" = none
        QTest::addColumn<bool>("isMain");
        QTest::addColumn<bool>("isEditorA");

        const QString key = QStringLiteral("playbackCommandTarget");
        const QString pid = QStringLiteral("projectID");
        // With no info, an empty map or a non-text target value, no target is read, yet the
        // notification counts as a main request. Main is the default.
        QTest::newRow("no user info") << std::optional<QVariantMap>() << QString() << true << false;
        QTest::newRow("empty") << std::optional<QVariantMap>(QVariantMap {}) << QString() << true << false;
        QTest::newRow("not text") << std::optional<QVariantMap>(QVariantMap { { key, 7 } }) << QString() << true
                                  << false;
        QTest::newRow("main") << std::optional<QVariantMap>(QVariantMap { { key, QStringLiteral("main") } })
                              << QStringLiteral("main") << true << false;
        // Text that names no known target gives no target and does not count as main. Matching is
        // exact, so "Main" is rejected.
        QTest::newRow("unknown text") << std::optional<QVariantMap>(QVariantMap { { key, QStringLiteral("Main") } })
                                      << QString() << false << false;
        // A lower-case id text and a QUuid value both match editorA.
        QTest::newRow("editor, lower-case id") << std::optional<QVariantMap>(QVariantMap {
            { key, QStringLiteral("captionEditor") }, { pid, editorA.toString(QUuid::WithoutBraces).toLower() } })
                                               << QStringLiteral("captionEditor") << false << true;
        QTest::newRow("editor, UUID value")
            << std::optional<QVariantMap>(QVariantMap { { key, QStringLiteral("captionEditor") }, { pid, editorA } })
            << QStringLiteral("captionEditor") << false << true;
        // Without an id, or with a braced id text, the editor target is still read but matches no
        // editor.
        QTest::newRow("editor, no id") << std::optional<QVariantMap>(
            QVariantMap { { key, QStringLiteral("captionEditor") } })
                                       << QStringLiteral("captionEditor") << false << false;
        QTest::newRow("editor, bad id") << std::optional<QVariantMap>(
            QVariantMap { { key, QStringLiteral("captionEditor") }, { pid, editorA.toString(QUuid::WithBraces) } })
                                        << QStringLiteral("captionEditor") << false << false;
        // A projectID alone, without a target key, still counts as main.
        QTest::newRow("id without target")
            << std::optional<QVariantMap>(QVariantMap { { pid, editorA.toString(QUuid::WithoutBraces) } }) << QString()
            << true << false;
    }
    void readingTheTarget()
    {
        QFETCH(std::optional<QVariantMap>, info);
        QFETCH(QString, target);
        QFETCH(bool, isMain);
        QFETCH(bool, isEditorA);
        const auto read = LumaroPlaybackCommandTarget::target(playPause(info));
        // rawValue gives the same texts that userInfo writes for the target key.
        QCOMPARE(read ? read->rawValue() : QString(), target);
        QCOMPARE(LumaroPlaybackCommandTarget::isMainRequest(playPause(info)), isMain);
        QCOMPARE(LumaroPlaybackCommandTarget::isCaptionEditorRequest(playPause(info), editorA), isEditorA);
    }

    void stateReportsAndTheirReadingRules()
    {
        ActiveProjectReport report;
        report.hasActiveProject = true;
        report.projectID = editorA;
        report.hasExistingMediaFile = true;
        report.playback = State(true, false, true);
        // The playback project id deliberately differs from the active project id, so the round
        // trip must keep the two apart.
        report.playbackProjectID = editorB;
        const QVariantMap info = report.userInfo();
        // The project id is written as text without braces.
        QCOMPARE(
            info.value(QStringLiteral("projectID")).toString(), QStringLiteral("11111111-2222-3333-4444-555555555555"));
        QCOMPARE(info.value(QStringLiteral("isPlaybackPlaying")).toBool(), true);
        // Every field survives a round trip through the map.
        QVERIFY(ActiveProjectReport::fromUserInfo(info) == report);

        // Missing Bools read as false, a missing "canPlayPause" as "hasPlaybackSession".
        const auto sparse
            = ActiveProjectReport::fromUserInfo(QVariantMap { { QStringLiteral("hasPlaybackSession"), true } });
        QVERIFY(!sparse.hasActiveProject);
        QVERIFY(!sparse.projectID);
        // hasPlaybackSession true with no canPlayPause key reads as State(true, true, false).
        QVERIFY(sparse.playback == State(true, true, false));
        // Missing user info gives a default-filled report.
        QVERIFY(ActiveProjectReport::fromUserInfo(std::nullopt) == ActiveProjectReport {});
        // The text "true" and the integer 1 are not read as Bools, so both flags stay false.
        const auto wrongType = ActiveProjectReport::fromUserInfo(
            QVariantMap { { QStringLiteral("hasPlaybackSession"), QVariant(QStringLiteral("true")) },
                { QStringLiteral("canPlayPause"), QVariant(1) } });
        QVERIFY(wrongType.playback == State());

        const CaptionEditorPlaybackReport editor { editorA, State(true, true, false) };
        QVERIFY(CaptionEditorPlaybackReport::fromUserInfo(editor.userInfo()) == editor);
        // An empty map gives an inactive playback state.
        QVERIFY(CaptionEditorPlaybackReport::fromUserInfo(QVariantMap {}).playback == State::inactive());

        const OpenCaptionEditorRequest open { editorB, true };
        const auto back = OpenCaptionEditorRequest::fromUserInfo(open.userInfo());
        QVERIFY(back && back->projectID == editorB && back->openInNewFullScreen);
        // A projectID that is not a UUID gives no request.
        QVERIFY(!OpenCaptionEditorRequest::fromUserInfo(
            QVariantMap { { QStringLiteral("projectID"), QStringLiteral("x") } }));
    }

    void statusItem_data()
    {
        QTest::addColumn<std::optional<StatusItemEvent>>("event");
        QTest::addColumn<bool>("showsMenu");
        QTest::newRow("no event") << std::optional<StatusItemEvent>() << false;
        // Only a right-button release shows the menu. A press, a left-button release or no event
        // at all does not.
        QTest::newRow("right up") << std::optional<StatusItemEvent>({ QEvent::MouseButtonRelease, Qt::RightButton })
                                  << true;
        QTest::newRow("right down") << std::optional<StatusItemEvent>({ QEvent::MouseButtonPress, Qt::RightButton })
                                    << false;
        QTest::newRow("left up") << std::optional<StatusItemEvent>({ QEvent::MouseButtonRelease, Qt::LeftButton })
                                 << false;
    }
    void statusItem()
    {
        QFETCH(std::optional<StatusItemEvent>, event);
        QFETCH(bool, showsMenu);
        QCOMPARE(LumaroMenuItems::statusItemClickAction(event) == LumaroStatusItemClickAction::showMenu, showsMenu);
        // The symbol name depends only on whether playback is playing.
        QCOMPARE(LumaroMenuItems::playbackStatusSymbolName(true), QStringLiteral("pause.circle.fill"));
        QCOMPARE(LumaroMenuItems::playbackStatusSymbolName(false), QStringLiteral("play.circle"));
    }

    void selectionRequestsAreEachTheirOwn()
    {
        // Two requests built without an id are unequal even for the same projects. Built with the
        // same explicit id, they compare equal.
        const ProjectClipSelectionRequest first(editorA, editorB);
        const ProjectClipSelectionRequest second(editorA, editorB);
        QVERIFY(!(first == second));
        QVERIFY(first == first);
        const QUuid id = QUuid::createUuid();
        QVERIFY(ProjectClipSelectionRequest(editorA, editorB, id) == ProjectClipSelectionRequest(editorA, editorB, id));
    }

    void mainStudyCommandContext()
    {
        QObject window;
        QObject other;
        QObject button;
        // Available only when the first flag is set and the second and third arguments are either
        // the same object or both null. A null second argument against a set third one is
        // unavailable.
        QVERIFY(LumaroMainStudyCommandContext::isAvailable(true, nullptr, nullptr, nullptr));
        QVERIFY(LumaroMainStudyCommandContext::isAvailable(true, &window, &window, &button));
        QVERIFY(!LumaroMainStudyCommandContext::isAvailable(false, &window, &window, nullptr));
        QVERIFY(!LumaroMainStudyCommandContext::isAvailable(true, &other, &window, nullptr));
        QVERIFY(!LumaroMainStudyCommandContext::isAvailable(true, nullptr, &window, nullptr));
    }
};

// Runs without a GUI application object. The .moc include supplies the Q_OBJECT code.
QTEST_GUILESS_MAIN(TestCommandRouting)
#include "tst_command_routing.moc"
