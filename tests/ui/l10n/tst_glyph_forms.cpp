// Han characters and full-width punctuation take Japanese glyph forms in a Japanese interface and
// Chinese ones otherwise, from the first paint and after a change at run time. Checked on the
// fonts that text layout actually picks for each run of glyphs. One process, one font cache: the
// order of the cases below is part of what is tested.
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "ui/kit/FollowLanguage.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/TextFontRecorder.h"
#include "ui/editor/CaptionSegmentListView.h"
#include "ui/editor/CaptionTimelineCanvas.h"
#include "ui/editor/EditorTestKit.h"
#include "ui/l10n/LanguageService.h"
#include "ui/library/ProjectShelf.h"
#include "ui/library/SearchResultRows.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

using namespace lumaro;

Q_DECLARE_METATYPE(lumaro::LumaroLanguage)

namespace {

const QString japanese = QStringLiteral("Noto Sans CJK JP");
const QString chinese = QStringLiteral("Noto Sans CJK SC");

// The families drawing the Han characters and the full-width question mark.
QString hanFamilies(const QFont& font)
{
    QTextLayout layout(QStringLiteral("直今角骨化？"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    families.removeDuplicates();
    return families.join(u',');
}

QString formsFor(LumaroLanguage language)
{
    return language == LumaroLanguage::japanese ? japanese : chinese;
}

} // namespace

class GlyphFormsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QStringList families = QFontDatabase::families();
        if (!families.contains(japanese) || !families.contains(chinese) || !families.contains(u"Inter"_qs))
            QSKIP("Inter and Noto Sans CJK are not installed");
    }

    void japaneseFromTheFirstPaint()
    {
        // Nothing has resolved a font yet: the kit takes the service's stored language at once.
        MemoryKeyValueStore defaults;
        defaults.setValue(DefaultsKey::appLanguage, QStringLiteral("japanese"));
        LanguageService service(defaults);
        lumaroFollowLanguage(service);
        QLabel label(QStringLiteral("直今角骨化？"));
        label.setFont(LumaroStyle::font(TextStyle::body));
        label.grab();
        QCOMPARE(hanFamilies(label.font()), japanese);

        // Back to Chinese at the same size and weight: the label set before is redone too.
        service.setLanguage(LumaroLanguage::chineseSimplified);
        QCOMPARE(hanFamilies(LumaroStyle::font(TextStyle::body)), chinese);
        QCOMPARE(hanFamilies(label.font()), chinese);
        service.setLanguage(LumaroLanguage::japanese);
        QCOMPARE(hanFamilies(label.font()), japanese);
    }

    void changeAtRunTime_data()
    {
        QTest::addColumn<LumaroLanguage>("first");
        QTest::addColumn<LumaroLanguage>("second");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        // Each row takes a size and weight no earlier case has drawn, so its first language is
        // the first to resolve that font in this process.
        QTest::newRow("english, then japanese") << LumaroLanguage::english << LumaroLanguage::japanese << 11 << 400;
        QTest::newRow("chinese, then japanese")
            << LumaroLanguage::chineseSimplified << LumaroLanguage::japanese << 12 << 400;
        QTest::newRow("japanese, then chinese")
            << LumaroLanguage::japanese << LumaroLanguage::chineseSimplified << 15 << 400;
        QTest::newRow("japanese, then english") << LumaroLanguage::japanese << LumaroLanguage::english << 17 << 400;
        QTest::newRow("chinese, then japanese, semibold")
            << LumaroLanguage::chineseSimplified << LumaroLanguage::japanese << 12 << 600;
        QTest::newRow("system, then japanese") << LumaroLanguage::system << LumaroLanguage::japanese << 22 << 700;
    }
    void changeAtRunTime()
    {
        QFETCH(LumaroLanguage, first);
        QFETCH(LumaroLanguage, second);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        MemoryKeyValueStore defaults;
        LanguageService service(defaults);
        lumaroFollowLanguage(service);
        service.setLanguage(first);
        QCOMPARE(hanFamilies(LumaroStyle::systemFont(pixelSize, QFont::Weight(weight))), formsFor(first));
        service.setLanguage(second);
        QCOMPARE(hanFamilies(LumaroStyle::systemFont(pixelSize, QFont::Weight(weight))), formsFor(second));
        service.setLanguage(first);
        QCOMPARE(hanFamilies(LumaroStyle::systemFont(pixelSize, QFont::Weight(weight))), formsFor(first));
    }

    // A line's Han characters take the forms of its own language, whatever the interface's:
    // kana makes it Japanese; a line without takes its project's; failing that the interface's
    // when Chinese or Japanese, else Chinese.
    void formsFollowTheText_data()
    {
        QTest::addColumn<LumaroLanguage>("interface");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("projectLines");
        QTest::addColumn<QString>("expected");
        const QStringList japaneseProject { QStringLiteral("今日はいい天気"), QStringLiteral("直す") };
        const QStringList chineseProject { QStringLiteral("我们明天见"), QStringLiteral("直骨写") };
        const QStringList latinProject { QStringLiteral("Good evening") };
        QTest::newRow("kana, English interface")
            << LumaroLanguage::english << QStringLiteral("骨を直す") << latinProject << japanese;
        QTest::newRow("kana, Chinese interface")
            << LumaroLanguage::chineseSimplified << QStringLiteral("骨を直す") << chineseProject << japanese;
        QTest::newRow("Han only, Japanese project, English interface")
            << LumaroLanguage::english << QStringLiteral("直骨写") << japaneseProject << japanese;
        QTest::newRow("Han only, Chinese project, Japanese interface")
            << LumaroLanguage::japanese << QStringLiteral("直骨写") << chineseProject << chinese;
        QTest::newRow("no project hint, Japanese interface")
            << LumaroLanguage::japanese << QStringLiteral("直骨写") << latinProject << japanese;
        QTest::newRow("no project hint, English interface")
            << LumaroLanguage::english << QStringLiteral("直骨写") << latinProject << chinese;
    }
    void formsFollowTheText()
    {
        QFETCH(LumaroLanguage, interface);
        QFETCH(QString, text);
        QFETCH(QStringList, projectLines);
        QFETCH(QString, expected);
        MemoryKeyValueStore defaults;
        LanguageService service(defaults);
        lumaroFollowLanguage(service);
        service.setLanguage(interface);
        const QFont font = LumaroStyle::fontForText(
            LumaroStyle::font(TextStyle::headline), text, LumaroStyle::projectHanForms(projectLines));
        QCOMPARE(hanFamilies(font), expected);
        service.setLanguage(LumaroLanguage::english);
    }


    // Screens draw each line in its project's forms: the library's cards, the search's rows and
    // the caption editor's rows, inline editor and timeline bars.
    void screensDrawLinesInTheirProjectsForms_data()
    {
        QTest::addColumn<LumaroLanguage>("interface");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Japanese project, English interface")
            << LumaroLanguage::english << QStringList { QStringLiteral("今日はいい天気"), QStringLiteral("直骨写") }
            << japanese;
        QTest::newRow("Chinese project, Japanese interface")
            << LumaroLanguage::japanese << QStringList { QStringLiteral("我们明天见"), QStringLiteral("直骨写") }
            << chinese;
    }
    void screensDrawLinesInTheirProjectsForms()
    {
        QFETCH(LumaroLanguage, interface);
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        MemoryKeyValueStore defaults;
        LanguageService service(defaults);
        service.setLanguage(interface);
        const QString line = lines.last(); // Han characters only: the project decides
        // The forms each recorded piece of `line` was drawn in, by the widget that drew it.
        auto formsDrawn = [&](QWidget* widget) {
            QStringList forms;
            for (const auto& item : test::TextFontRecorder::itemsOf(widget)) {
                if (!item.text.isEmpty() && line.contains(item.text.trimmed()) && item.text.contains(u'骨'))
                    forms << hanFamilies(item.font);
            }
            forms.removeDuplicates();
            return forms.join(u';');
        };

        ClipProject project;
        project.id = QUuid::createUuid();
        project.name = line;
        for (const QString& text : lines) {
            ClipEntry clip;
            clip.id = QUuid::createUuid();
            clip.text = text;
            project.clips << clip;
        }
        ProjectCard card(project, interface, {}, {}, {});
        QCOMPARE(formsDrawn(&card), expected);

        LumaroSearchResults results;
        results.clips << LumaroClipSearchResult { std::make_shared<const ClipProject>(project), 1 };
        SearchResultList clips(SearchResultList::Kind::clips, results, {}, interface, {});
        clips.resize(600, 120);
        clips.show(); // rows are painted where they are seen
        QVERIFY(QTest::qWaitForWindowExposed(&clips));
        QCOMPARE(formsDrawn(&clips), expected);
        results.projects << LumaroProjectSearchResult { std::make_shared<const ClipProject>(project) };
        SearchResultList projects(SearchResultList::Kind::projects, results, {}, interface, {});
        projects.resize(600, 120);
        projects.show();
        QVERIFY(QTest::qWaitForWindowExposed(&projects));
        QCOMPARE(formsDrawn(&projects), expected);

        editortest::Fixture f;
        editortest::Editor e(f, QStringLiteral("1-8 9-16")); // bars wide enough to show their text
        QList<CaptionDraftSegment> segments = e.controller.segments();
        for (qsizetype i = 0; i < segments.size(); ++i)
            segments[i].text = lines[i];
        e.controller.setSegmentsFromTimeline(segments);
        CaptionSegmentRows rows(&e.controller, QStringLiteral("token"));
        rows.resize(256, 400);
        rows.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows));
        QCOMPARE(formsDrawn(&rows), expected);
        CaptionTimelineCanvas timeline(&e.controller, QStringLiteral("token"));
        timeline.resize(900, 260);
        timeline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&timeline));
        QTRY_COMPARE(timeline.interaction().segments.size(), segments.size());
        QCOMPARE(formsDrawn(&timeline), expected);
        e.controller.clickSegment(segments.last().id, Qt::NoModifier);
        QTRY_VERIFY(rows.editor());
        QCOMPARE(hanFamilies(rows.editor()->textInput()->font()), expected);

        // A line whose text is edited changes the draft's forms: kana written in, or the only kana taken out.
        const bool wasJapanese = expected == japanese;
        CaptionDraftSegment first = e.controller.segments().first();
        first.text = wasJapanese ? QStringLiteral("我们明天见") : QStringLiteral("今日はいい天気");
        e.controller.setSegmentsFromTimeline({ first, e.controller.segments().last() });
        const QString flipped = wasJapanese ? chinese : japanese;
        QVERIFY(flipped != expected);
        QTRY_COMPARE(formsDrawn(&rows), flipped);
        QTRY_COMPARE(formsDrawn(&timeline), flipped);
        service.setLanguage(LumaroLanguage::english);
    }

    void latinTextIsTheSameInEveryLanguage()
    {
        // Only the fallback order differs: Latin text keeps Inter and its measure.
        MemoryKeyValueStore defaults;
        LanguageService service(defaults);
        const QString text = QStringLiteral("Replace All");
        const double english
            = QFontMetricsF(LumaroStyle::font(TextStyle::callout, QFont::Medium)).horizontalAdvance(text);
        service.setLanguage(LumaroLanguage::japanese);
        const QFont font = LumaroStyle::font(TextStyle::callout, QFont::Medium);
        QCOMPARE(QFontMetricsF(font).horizontalAdvance(text), english);
        QCOMPARE(QFontInfo(font).family(), u"Inter"_qs);
        service.setLanguage(LumaroLanguage::english);
    }
};

QTEST_MAIN(GlyphFormsTest)
#include "tst_glyph_forms.moc"
