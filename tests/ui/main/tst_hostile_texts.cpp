// Every screen that shows outside text, fed texts that are hard to lay out, at sizes from the window's
// minimum to 2560 x 1440, with and without the player bar and return card, in the three interface
// languages: no crash, a layout that settles in a bounded number of passes, no label that cuts its
// text without an ellipsis, and no widget whose layout keeps the window from answering.
#include "ui/LayoutSettle.h"

#include "support/DefaultsKey.h"
#include "support/LoopbackHttpServer.h"
#include "support/StillContentView.h"
#include "ui/editor/CaptionEditorWindowView.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/main/ContentView.h"
#include "ui/settings/AIProviderSheets.h"
#include "ui/settings/LanguagePopupMenu.h"
#include "ui/settings/SettingsView.h"
#include "ui/study/ProjectDetailsView.h"
#include "ui/study/LearningAnalysisRequests.h"
#include "ui/study/StudyPlaybackPanel.h"
#include "ui/study/StudyScreenController.h"
#include "ui/study/StudyTestKit.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <ctime>
#include <utility>

using namespace lumaro;
using namespace lumaro::test;
using namespace studytest;

namespace {

// The window's minimum is 1128 x 752.
const QList<QSize> windowSizes { QSize(1128, 752), QSize(2560, 1440), QSize(1128, 1440), QSize(1440, 900),
    QSize(2560, 752) };

QString hostile(const QString& kind)
{
    if (kind == QLatin1String("Japanese without breaks"))
        return QStringLiteral("日曜日の朝はいつもより早く起きて近くの公園を散歩してから朝ご飯を食べました").repeated(6).left(200);
    if (kind == QLatin1String("one long word"))
        return QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitaenswitwenrentenkasse").left(60);
    if (kind == QLatin1String("2000 characters"))
        return QStringLiteral("The early train leaves from platform five, unless the guard says otherwise. ")
            .repeated(27)
            .left(2000);
    if (kind == QLatin1String("emoji"))
        return QStringLiteral("👩‍👩‍👧‍👦🏳️‍🌈👍🏽🇯🇵").repeated(12);
    if (kind == QLatin1String("right to left"))
        return QStringLiteral("مرحبا بكم في محطة القطار، القطار التالي يغادر من الرصيف الخامس שלום עולם");
    if (kind == QLatin1String("combining marks"))
        return QStringLiteral("Z̷̢̛a̸͔͒l̴̰̔g̶̱̈o̵͚͝ t̴̡̀e̷̞͋x̸̯̾t̷̫̓ ") + QString(40, QChar(0x0301)).prepend(QLatin1Char('e'));
    if (kind == QLatin1String("only spaces"))
        return QString(80, QLatin1Char(' '));
    if (kind == QLatin1String("only line breaks"))
        return QString(30, QLatin1Char('\n'));
    return QStringLiteral("今日はTokyo駅からShinkansenで大阪へ行きます、然后我们在Starbucks喝咖啡ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

const QStringList textKinds { QStringLiteral("Japanese without breaks"), QStringLiteral("one long word"),
    QStringLiteral("2000 characters"), QStringLiteral("emoji"), QStringLiteral("right to left"),
    QStringLiteral("combining marks"), QStringLiteral("only spaces"), QStringLiteral("only line breaks"),
    QStringLiteral("mixed CJK and Latin") };

const char* languageKey(LumaroLanguage language)
{
    switch (language) {
    case LumaroLanguage::chineseSimplified:
        return "chineseSimplified";
    case LumaroLanguage::japanese:
        return "japanese";
    default:
        return "english";
    }
}

// An answer whose chips hold the text in every field.
QByteArray hostileAnswer(const QString& text)
{
    QJsonArray items;
    for (int i = 0; i < 2; ++i) {
        QJsonObject item = learningItem(text, text);
        item.insert(QStringLiteral("meaning"), text);
        item.insert(QStringLiteral("usageNote"), text);
        item.insert(QStringLiteral("examples"),
            QJsonArray { QJsonObject { { QStringLiteral("text"), text }, { QStringLiteral("meaning"), text } } });
        items << item;
    }
    return chatAnswer(items);
}

// How long the widgets took to lay themselves out (a resize, a layout request): the longest one, with what
// its children took within it (a window's layout holds its whole page), and the widget that took the longest
// on its own. Each such event is delivered from here, inside a clock of the thread's own time: the
// work of the layout, whatever else keeps the machine busy.
class LayoutClock : public QObject {
public:
    // The window answers within 200 ms at every step.
    static constexpr qint64 budgetMs = 200;

    LayoutClock() { qApp->installEventFilter(this); }
    ~LayoutClock() override { qApp->removeEventFilter(this); }

    qint64 longestNs() const { return m_longestNs; }
    QString longest() const
    {
        return QStringLiteral("%1 took %2 ms; on its own the longest, %3: %4 ms")
            .arg(m_longestWidget)
            .arg(m_longestNs / 1e6, 0, 'f', 1)
            .arg(m_slowestWidget)
            .arg(m_slowestOwnNs / 1e6, 0, 'f', 1);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Resize && type != QEvent::LayoutRequest) || !watched->isWidgetType()
            || event == m_delivering)
            return false;
        // Named before: its layout may delete it.
        const QString name = QString::fromLatin1(watched->metaObject()->className())
            + (watched->objectName().isEmpty() ? QString() : QLatin1Char('#') + watched->objectName())
            + (type == QEvent::Resize ? QStringLiteral(" (resize)") : QStringLiteral(" (layout)"));
        QEvent* const outer = std::exchange(m_delivering, event);
        const qint64 childrenBefore = std::exchange(m_childrenNs, 0);
        const qint64 start = threadTimeNs();
        QCoreApplication::sendEvent(watched, event);
        const qint64 took = threadTimeNs() - start;
        const qint64 own = took - m_childrenNs;
        m_childrenNs = childrenBefore + took;
        m_delivering = outer;
        if (took > m_longestNs) {
            m_longestNs = took;
            m_longestWidget = name;
        }
        if (own > m_slowestOwnNs) {
            m_slowestOwnNs = own;
            m_slowestWidget = name;
        }
        return true;
    }

private:
    static qint64 threadTimeNs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    QEvent* m_delivering = nullptr;
    qint64 m_childrenNs = 0;
    qint64 m_longestNs = 0;
    QString m_longestWidget;
    qint64 m_slowestOwnNs = 0;
    QString m_slowestWidget;
};

} // namespace

class TestHostileTexts : public QObject {
    Q_OBJECT

    // Lays `window` out at each size and checks what is shown after each.
    static void sweepSizes(QWidget* window, LayoutSettleGuard& guard, const QString& where,
        const std::function<QWidget*()>& shown, const QList<QSize>& sizes = windowSizes)
    {
        for (const QSize size : sizes) {
            guard.reset();
            const LayoutClock clock;
            window->resize(size);
            const bool settled = guard.settle();
            const QString at = QStringLiteral("%1 at %2x%3").arg(where).arg(size.width()).arg(size.height());
            // The timing row: the longest layout of one widget at this size, within its budget (slower under the
            // sanitizers).
            qInfo("%s: %s", qPrintable(at), qPrintable(clock.longest()));
            QVERIFY2(clock.longestNs() <= LayoutClock::budgetMs * 1000000 * waitScale(),
                qPrintable(at + QStringLiteral(": over the budget of %1 ms: ").arg(LayoutClock::budgetMs * waitScale())
                    + clock.longest()));
            QVERIFY2(guard.runaway().isEmpty(),
                qPrintable(at + QStringLiteral(": no end of layouts: ") + guard.runaway().join(QLatin1String(", "))));
            QVERIFY2(settled, qPrintable(at + QStringLiteral(": the layout did not settle")));
            // To look at them: LUMARO_HOSTILE_PNG_DIR=folder writes each laid-out screen there.
            if (const QString folder = qEnvironmentVariable("LUMARO_HOSTILE_PNG_DIR"); !folder.isEmpty())
                window->grab().save(QStringLiteral("%1/%2 %3.png")
                                        .arg(folder, QString::fromLatin1(QTest::currentDataTag()), at)
                                        .replace(QLatin1Char('\n'), QLatin1Char(' ')));
            QWidget* page = shown();
            QVERIFY2(page, qPrintable(at + QStringLiteral(": nothing shown")));
            const QStringList bare = labelsCutBare(page);
            QVERIFY2(bare.isEmpty(), qPrintable(at + QStringLiteral(": ") + bare.join(QLatin1String("; "))));
        }
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void screens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<QString>("screen");
        const QList<LumaroLanguage> languages { LumaroLanguage::english, LumaroLanguage::chineseSimplified,
            LumaroLanguage::japanese };
        // Each text on every screen, the interface language turning from one text to the next.
        for (qsizetype i = 0; i < textKinds.size(); ++i) {
            const LumaroLanguage language = languages[i % languages.size()];
            for (const char* screen : { "main window", "settings", "caption editor" })
                QTest::addRow("%s, %s, %s", screen, qPrintable(textKinds[i]), languageKey(language))
                    << hostile(textKinds[i]) << language << QString::fromLatin1(screen);
        }
    }
    void screens()
    {
        QFETCH(QString, text);
        QFETCH(LumaroLanguage, language);
        QFETCH(QString, screen);
        LumaroStyle::setInterfaceLanguage(language);
        const auto english = qScopeGuard([] { LumaroStyle::setInterfaceLanguage(LumaroLanguage::english); });
        World w;
        w.defaults.setValue(DefaultsKey::appLanguage, QString::fromLatin1(languageKey(language)));
        // A project named and tagged with the text, whose clips read it (and a part of it), noted and
        // translated with it; a provider whose chips hold it; another project to play.
        const QUuid id = w.store->createProject(text.isEmpty() ? QStringLiteral("x") : text);
        w.store->importMedia(w.wav, id);
        w.store->waitForImports();
        for (int i = 0; i < 3; ++i)
            w.store->addManualClip(id, 1 + 3 * i, 3 + 3 * i, i == 1 ? text.left(20) : text, text, text, ClipStatus::new_);
        w.store->updateProjectTags(id, { text.left(40), QStringLiteral("news") });
        const QUuid other = w.project({ QStringLiteral("Good evening."), QStringLiteral("See you soon.") });
        const QString model = text.trimmed().isEmpty() ? QStringLiteral("m") : text.left(60);
        w.addWordsProvider(model);
        try {
            w.settings->addProvider(text.left(80), w.server.baseUrl() + QStringLiteral("/") + text.left(30), model,
                AIProviderPurpose::textToSpeech, text.left(20), { TextToSpeechLanguage::japanese },
                QStringLiteral("sk-voice-123456"), true);
        } catch (...) {
            // A name or voice the store refuses: the row shows the other provider only.
        }
        w.server.setFallback(CannedResponse::json(200, hostileAnswer(text)));
        LayoutSettleGuard guard;

        if (screen == QLatin1String("settings")) {
            std::shared_ptr<KeyValueStore> defaults(&w.defaults, [](KeyValueStore*) {});
            SettingsView view(w.store.get(), defaults, nullptr, [] {}, true);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            sweepSizes(&view, guard, screen, [&] { return &view; },
                { QSize(SettingsView::panelWidth, SettingsView::panelHeight), QSize(2560, 1440),
                    QSize(SettingsView::panelWidth, 1440) });
            return;
        }
        if (screen == QLatin1String("caption editor")) {
            CaptionEditorWindowView::Environment environment;
            environment.language = language;
            environment.mediaPlayerFactory = &w.players;
            CaptionEditorWindowView view(w.store.get(), id, environment);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            sweepSizes(&view, guard, screen, [&] { return &view; });
            return;
        }

        test::StillContentView view(w.store.get(), &w.defaults, &w.players);
        view.resize(windowSizes.first());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto page = [&] { return view.currentPage(); };
        const auto visit = [&](const QString& where) {
            // The study screen with its analysis (header, chips, meanings, examples) and its clip list.
            view.open(id, std::nullopt, ReturnDestination::library);
            auto* study = qobject_cast<ProjectDetailsView*>(view.currentPage());
            QVERIFY(study);
            // The analysis, or its failure (a service's answer of blanks, or in another script than asked for).
            QTRY_VERIFY_WITH_TIMEOUT(
                !w.server.requests().isEmpty() || !guard.runaway().isEmpty(), test::mustHappenWithin(20000));
            QTRY_VERIFY_WITH_TIMEOUT(
                !study->controller().learning().isGenerating(study->controller().selectedClip())
                    || !guard.runaway().isEmpty(),
                test::mustHappenWithin(20000));
            sweepSizes(&view, guard, where + QStringLiteral(", study"), page);
            if (QTest::currentTestFailed())
                return;
            // Scrolled: the content passes under the header's glass and the top fade.
            QScrollBar* bar = study->studyPanel()->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum() / 2);
            QVERIFY(guard.settle());
            if (const QString folder = qEnvironmentVariable("LUMARO_HOSTILE_PNG_DIR"); !folder.isEmpty())
                view.grab().save(QStringLiteral("%1/%2 %3, study scrolled.png")
                                     .arg(folder, QString::fromLatin1(QTest::currentDataTag()), where));
            view.showLibrary();
            sweepSizes(&view, guard, where + QStringLiteral(", library"), page);
            if (QTest::currentTestFailed())
                return;
            view.presentSearch();
            view.setSearchText(text.trimmed().isEmpty() ? QStringLiteral("Good") : text.trimmed().left(8));
            sweepSizes(&view, guard, where + QStringLiteral(", search"), page);
            if (QTest::currentTestFailed())
                return;
            view.presentUsage();
            sweepSizes(&view, guard, where + QStringLiteral(", usage"), page);
        };
        visit(QStringLiteral("alone"));
        if (QTest::currentTestFailed())
            return;
        // Another project in the playback session: the player bar and the card that returns to it.
        const ClipProject playing = *w.store->project(other);
        view.playbackSession().activateClip(playing.clips[0], playing, false);
        visit(QStringLiteral("while another plays"));
        view.playbackSession().playback().pause();
    }
};

QTEST_MAIN(TestHostileTexts)
#include "tst_hostile_texts.moc"
