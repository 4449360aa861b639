/*
 * Tests the study panel in three ways. First, StudyPanelRules and ContentsPanelTexts as data
 * tables. Second, FittedTextLabel and ClipListDelegate measured against QFontMetrics, with
 * laidOutHeight giving the height a text really takes when wrapped at a width. Third,
 * ProjectDetailsView drawn on a test World whose canned server answers the vocabulary analysis and
 * speech requests in queue order. Those screen tests check scroll positions, the header glass, the
 * toolbar band and the drawn analysis. The CJK cases are skipped unless the Noto Sans CJK JP
 * family is installed. The shared LearningSpeechPlayer is given a recorder voice and null audio
 * players before a screen is built.
 */
#include "StudyTestKit.h"
#include "../LayoutSettle.h"

#include "captions/TimecodeFormatter.h"
#include "support/NullSpeechAudioPlayers.h"
#include "support/Uuid.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/GlassSurface.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/study/ClipListPanel.h"
#include "ui/study/LearningInsightViews.h"
#include "ui/study/LearningSpeechPlayer.h"
#include "ui/study/ProjectDetailsView.h"
#include "ui/study/StudyPanelRules.h"
#include "ui/study/StudyPlaybackPanel.h"
#include "ui/study/StudyScreenController.h"

#include <QFontDatabase>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <utility>

using namespace lumaro;
using namespace lumaro::test;
using namespace studytest;

namespace {

// The status rows pass credentialStorageVersion 2 or 3 and expect "Update API Key" for 2 and the
// normal actions for 3. The purpose is wordClips throughout.
AIProviderConfig provider(qint64 credentialVersion, const QString& name = QStringLiteral("Words"))
{
    AIProviderConfig p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.model = QStringLiteral("m");
    p.purpose = AIProviderPurpose::wordClips;
    p.credentialStorageVersion = credentialVersion;
    return p;
}

// How high a text stands in a font at a width: every line as it is laid out, with the taller
// lines of a fallback font where the font lacks the glyphs.
int laidOutHeight(const QFont& font, int width, const QString& text)
{
    // The rectangle is 1<<20 pixels high, so the height is never clipped and only the wrapping at
    // width decides it.
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

bool hasCjkFont()
{
    // The CJK tests check against this one family name and skip without it.
    return QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP"));
}

// The study screen's inputs on a test world, for one project.
ProjectDetailsView::Inputs screenInputs(World& world, const QUuid& projectID)
{
    // The language is left at its default; callers that need one set it on the returned inputs.
    ProjectDetailsView::Inputs inputs;
    inputs.store = world.store.get();
    inputs.aiProviderSettings = world.settings.get();
    inputs.projectID = projectID;
    inputs.playbackSession = world.session.get();
    return inputs;
}

} // namespace

// The study panel: its status rules and texts as tables, and the panel drawn for a screen.
class TestStudyPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void learningStatus_data()
    {
        // The rows show this order. No provider wins even while a request runs. Version 2 asks for
        // a key update, with or without an analysis, unless a generation is running. An error made
        // only of white space counts as none, while " Boom. " is shown trimmed. No error line
        // shows while generating.
        QTest::addColumn<int>("credential"); // -1: no provider
        QTest::addColumn<bool>("analysis");
        QTest::addColumn<bool>("generating");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("errorLine");
        using R = LearningStatus::Rule;
        using A = LearningStatus::Action;
        QTest::newRow("no provider, request running") << -1 << false << true << QString() << int(R::notSetUp)
                                                      << "Set up AI…" << int(A::openSettings) << QString();
        QTest::newRow("old key, no analysis") << 2 << false << false << QString() << int(R::keyToUpdate)
                                              << "Update API Key" << int(A::openSettings) << QString();
        QTest::newRow("old key with analysis") << 2 << true << false << QString() << int(R::keyToUpdate)
                                               << "Update API Key" << int(A::openSettings) << QString();
        QTest::newRow("blank error") << 3 << false << false << QStringLiteral("  \n") << int(R::generate)
                                     << "Generate vocabulary" << int(A::generate) << QString();
        QTest::newRow("failed first request") << 3 << false << false << QStringLiteral(" Boom. ") << int(R::regenerate)
                                              << "Regenerate" << int(A::generate) << QStringLiteral("Boom.");
        QTest::newRow("error while generating") << 3 << false << true << QStringLiteral("Boom.") << int(R::working)
                                                << "Cancel" << int(A::cancel) << QString();
        QTest::newRow("regenerating hides the old key")
            << 2 << true << true << QString() << int(R::working) << "Cancel" << int(A::cancel) << QString();
        QTest::newRow("current analysis")
            << 3 << true << false << QString() << int(R::regenerate) << "Regenerate" << int(A::regenerate) << QString();
    }
    void learningStatus()
    {
        QFETCH(int, credential);
        QFETCH(bool, analysis);
        QFETCH(bool, generating);
        QFETCH(QString, error);
        QFETCH(int, rule);
        QFETCH(QString, button);
        QFETCH(int, action);
        QFETCH(QString, errorLine);
        StudyPanelRules::Inputs inputs;
        // Only a non-negative credential sets a provider; -1 leaves defaultAIProvider empty.
        if (credential >= 0)
            inputs.defaultAIProvider = provider(credential);
        inputs.isGeneratingLearning = generating;
        inputs.learningGenerationError = error;
        // Only the presence of an analysis matters here, so an empty ClipLearningAnalysis stands
        // for one.
        const auto stored = analysis ? std::optional(ClipLearningAnalysis {}) : std::nullopt;
        const LearningStatus status = StudyPanelRules::learningStatusAction(stored, inputs);
        QCOMPARE(int(status.rule), rule);
        QCOMPARE(status.buttonTitle, button);
        QCOMPARE(int(status.action), action);
        QCOMPARE(StudyPanelRules::learningErrorLine(inputs).value_or(QString()), errorLine);
        // The label and symbol are checked only for the two rules whose text is fixed: the key
        // update and work in progress.
        if (status.rule == LearningStatus::Rule::keyToUpdate) {
            QCOMPARE(status.label, QStringLiteral("Current API: Words"));
            QCOMPARE(status.symbol, QStringLiteral("key"));
        }
        // The working label depends on the analysis. A first run reads "Generating vocabulary
        // analysis…", and a run that replaces a stored analysis reads "Regenerating…".
        if (status.rule == LearningStatus::Rule::working)
            QCOMPARE(status.label,
                analysis ? QStringLiteral("Regenerating…") : QStringLiteral("Generating vocabulary analysis…"));
    }

    void aBlankProviderNameUsesTheDefaultName()
    {
        StudyPanelRules::Inputs inputs;
        inputs.defaultAIProvider = provider(2, QStringLiteral("  "));
        // The expected text is built from displayName itself, so the test holds whatever default
        // name displayName gives for "  ".
        QCOMPARE(StudyPanelRules::currentAPIProviderText(inputs),
            std::optional(QStringLiteral("Current API: ") + inputs.defaultAIProvider->displayName()));
    }

    void layoutNumbers()
    {
        // The rule values are as follows. Without a header the inset is 28, plus the header height
        // when one is passed: 28 + 120 = 148. With the flag set it is a fixed 12. updatedHeight
        // keeps 120 for a value of 120.4, takes 121, and keeps 120 when no value is given. The
        // full version's minimum height is 400 for 500 and 360 for 300.
        QCOMPARE(StudyPanelRules::contentTopInset(false, 0), 28.0);
        QCOMPARE(StudyPanelRules::contentTopInset(true, 120), 12.0);
        QCOMPARE(StudyPanelRules::contentTopInset(false, 120), 148.0);
        QCOMPARE(StudyPanelRules::updatedHeight(120, 120.4), 120.0);
        QCOMPARE(StudyPanelRules::updatedHeight(120, 121), 121.0);
        QCOMPARE(StudyPanelRules::updatedHeight(120, std::nullopt), 120.0);
        QCOMPARE(StudyPanelRules::fullVersionMinimumHeight(500), 400.0);
        QCOMPARE(StudyPanelRules::fullVersionMinimumHeight(300), 360.0);
    }

    void chipsAndTexts()
    {
        // Position 3 reads "Clip 3 of 12", and position 0 reads "Clip 1 of 12", not 0.
        QCOMPARE(StudyPanelRules::positionChip(3, 12, LumaroLanguage::english), QStringLiteral("Clip 3 of 12"));
        QCOMPARE(StudyPanelRules::positionChip(0, 12, LumaroLanguage::english), QStringLiteral("Clip 1 of 12"));
        ClipEntry clip;
        clip.startTime = 65.5;
        clip.endTime = 70.25;
        QCOMPARE(StudyPanelRules::timeChip(clip), QStringLiteral("01:05.50 - 01:10.25"));
        // Hours show only from 3600 seconds on: 65.5 reads 01:05.50, and 3600 reads 01:00:00.00.
        clip.startTime = 3600;
        clip.endTime = 3605;
        QCOMPARE(StudyPanelRules::timeChip(clip), QStringLiteral("01:00:00.00 - 01:00:05.00"));
        ClipProject project;
        project.captionFileType = CaptionFileType::srt;
        // A project with no media file and an SRT caption type yields three chips in this order.
        QCOMPARE(StudyPanelRules::projectChips(project, LumaroLanguage::english),
            (QStringList { QStringLiteral("Not Ready"), QStringLiteral("Media needed"), QStringLiteral("SRT") }));
        LearningWordItem item;
        item.originalText = QStringLiteral("ran");
        QCOMPARE(StudyPanelRules::headword(item), QStringLiteral("ran"));
        // Once a normalized form is set, the headword uses it instead of the original text.
        item.normalizedForm = QStringLiteral("run");
        QCOMPARE(StudyPanelRules::headword(item), QStringLiteral("run"));
        QCOMPARE(StudyPanelRules::exampleLine({ {}, QStringLiteral("I run."), {} }), QStringLiteral("I run."));
        // An empty meaning gives the sentence alone; a meaning is joined after it with " - ".
        QCOMPARE(StudyPanelRules::exampleLine({ {}, QStringLiteral("I run."), QStringLiteral("Je cours.") }),
            QStringLiteral("I run. - Je cours."));
        QCOMPARE(StudyPanelRules::pronounceTip(std::nullopt, LumaroLanguage::english),
            QStringLiteral("Pronounce with system voice"));
        QCOMPARE(StudyPanelRules::pronounceTip(provider(3, QStringLiteral("Voice")), LumaroLanguage::english),
            QStringLiteral("Pronounce with Voice"));
    }

    void contentsPanelTexts_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("hasMedia");
        QTest::addColumn<int>("learned");
        QTest::addColumn<int>("clips");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("metadata");
        // The percentage is rounded to the nearest whole number. For example, 1 of 3 gives 33, 2
        // of 3 gives 67, 1 of 8 (12.5) gives 13, and no clips gives 0. The artist column follows
        // the rows as written: a blank first tag with "Later" behind it still gives "No media".
        QTest::newRow("no clips") << QStringList() << false << 0 << 0 << "No media"
                                  << "Not Ready - 0 clips - 0% learned";
        QTest::newRow("one of three") << QStringList { QStringLiteral("Piano") } << true << 1 << 3 << "Piano"
                                      << "Not Ready - 3 clips - 33% learned";
        QTest::newRow("two of three") << QStringList { QStringLiteral(" "), QStringLiteral("Later") } << false << 2 << 3
                                      << "No media"
                                      << "Not Ready - 3 clips - 67% learned";
        QTest::newRow("one of eight") << QStringList() << true << 1 << 8 << "Audio"
                                      << "Not Ready - 8 clips - 13% learned";
    }
    void contentsPanelTexts()
    {
        QFETCH(QStringList, tags);
        QFETCH(bool, hasMedia);
        QFETCH(int, learned);
        QFETCH(int, clips);
        QFETCH(QString, artist);
        QFETCH(QString, metadata);
        ClipProject project;
        project.tags = tags;
        if (hasMedia)
            project.mediaFileType = MediaFileType::audio;
        for (int i = 0; i < clips; ++i) {
            ClipEntry clip;
            // The first learned clips are marked learned and the rest new_, so only the count
            // matters.
            clip.status = i < learned ? ClipStatus::learned : ClipStatus::new_;
            project.clips << clip;
        }
        QCOMPARE(ContentsPanelTexts::projectArtist(project, LumaroLanguage::english), artist);
        QCOMPARE(ContentsPanelTexts::projectMetadataLine(project, false, LumaroLanguage::english), metadata);
        // With the full media flag set, the clip count and progress are replaced by "Full media
        // file".
        QCOMPARE(ContentsPanelTexts::projectMetadataLine(project, true, LumaroLanguage::english),
            QStringLiteral("Not Ready - Full media file"));
    }

    void rowTitlesShowFromTheirStart_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("lines");
        QTest::newRow("short") << QStringLiteral("Two coffees, please.") << 1;
        QTest::newRow("two lines") << QStringLiteral("The early train leaves from platform five.") << 2;
        QTest::newRow("longer than two") << QStringLiteral(
            "Could you tell me when the next bus arrives at this stop, and whether it goes all the "
            "way to the harbour?") << 2;
        QTest::newRow("line breaks") << QStringLiteral("First half\nsecond half of the line") << 1;
    }
    void rowTitlesShowFromTheirStart()
    {
        QFETCH(QString, title);
        QFETCH(int, lines);
        // Titles are cut to at most 2 lines at 200 px in the delegate's own title font.
        const QFont font = ClipListDelegate::titleFont();
        const int width = 200;
        const QStringList shown = ClipListDelegate::shownLines(title, font, width, 2);
        if (title.contains(QLatin1Char('\n')))
            lines = QFontMetrics(font).horizontalAdvance(QString(title).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                    <= width
                ? 1
                : 2;
        QCOMPARE(shown.size(), lines);
        const QString flat = QString(title).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The first shown line must start the title: no leading words are dropped.
        QVERIFY2(flat.startsWith(shown[0]), qPrintable(shown[0]));
        for (const QString& line : shown)
            QVERIFY(QFontMetrics(font).horizontalAdvance(line) <= width);
        const QString joined = shown.join(QLatin1Char(' '));
        // The ellipsis character (U+2026) must end the lines exactly when they do not hold the
        // whole title.
        if (joined == flat)
            QVERIFY(!joined.endsWith(QChar(0x2026)));
        else
            QVERIFY2(joined.endsWith(QChar(0x2026)), qPrintable(joined));
    }

    void fittedTextShrinksBeforeItCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<double>("minimumScale");
        QTest::addColumn<double>("widthFactor"); // of the text's width on one line at full size
        QTest::addColumn<QString>("expect"); // full, shrunk, cut
        // widthFactor scales the text's full-size one-line width. 1.1 fits at once. 0.6 with four
        // lines wraps at full size. One line at 0.93 must shrink (but not below 0.85). One line at
        // 0.6 does not fit even at 0.85 and is cut. Six copies at 0.05 are cut.
        const QString line = QStringLiteral("The early train leaves from platform five.");
        QTest::newRow("fits") << line << 4 << 0.72 << 1.1 << "full";
        QTest::newRow("two lines at full size") << line << 4 << 0.72 << 0.6 << "full";
        QTest::newRow("one line shrinks") << QStringLiteral("PLAT-form fyv") << 1 << 0.85 << 0.93 << "shrunk";
        QTest::newRow("one line cut") << QStringLiteral("PLAT-form fyv") << 1 << 0.85 << 0.6 << "cut";
        QTest::newRow("long line cut") << line.repeated(6) << 4 << 0.72 << 0.05 << "cut";
    }
    void fittedTextShrinksBeforeItCuts()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(double, minimumScale);
        QFETCH(double, widthFactor);
        QFETCH(QString, expect);
        const QFont base = LumaroStyle::systemFont(34, QFont::Bold);
        const int width = int(QFontMetrics(base).horizontalAdvance(text) * widthFactor);
        FittedTextLabel label(text, base, maxLines, minimumScale);
        label.resize(width, label.heightForWidth(width));
        label.show();
        const QFont fitted = label.fittedFont(width);
        QVERIFY(fitted.pixelSize() <= 34);
        // The lowest size is rounded up. For example, 0.72 gives ceil(24.48) = 25 px, and 0.85
        // gives ceil(28.9) = 29 px.
        QVERIFY(fitted.pixelSize() >= int(std::ceil(34 * minimumScale)));
        // The label's own font is the fitted one, so what it draws matches what fittedFont
        // measured.
        QCOMPARE(label.font().pixelSize(), fitted.pixelSize());
        QCOMPARE(label.fullText(), text);
        // It draws the lines it measured.
        const QString joined = label.text().split(QLatin1Char('\n')).join(QLatin1Char(' '));
        if (expect == QLatin1String("full")) {
            QCOMPARE(fitted.pixelSize(), 34);
            QCOMPARE(joined, text);
        } else if (expect == QLatin1String("shrunk")) {
            QVERIFY(fitted.pixelSize() < 34);
            QCOMPARE(joined, text);
        } else {
            // A cut text is drawn at the lowest size and ends in an ellipsis. It has fewer line
            // breaks than maxLines, so at most maxLines lines.
            QCOMPARE(fitted.pixelSize(), int(std::ceil(34 * minimumScale)));
            QVERIFY(label.text().endsWith(QChar(0x2026)));
            QVERIFY(label.text().count(QLatin1Char('\n')) < maxLines);
        }
        // As high as its lines, no higher.
        const int lines = laidOutHeight(fitted, width, label.text());
        QVERIFY2(label.heightForWidth(width) >= lines, qPrintable(QString::number(label.heightForWidth(width))));
        QVERIFY(label.heightForWidth(width) <= lines + 1);
        // Plain text format keeps a text containing tags from being read as markup.
        QCOMPARE(label.textFormat(), Qt::PlainText);
    }

    // A note is one paragraph of the interface's direction: its wrapped line that starts with an Arabic word
    // stands at the left like the others (its words in the order of a left-to-right paragraph).
    void aWrappedLineThatStartsInArabicStaysAtTheLeft()
    {
        const QString note = QStringLiteral("Greetings مرحبا everybody");
        const QFont font = LumaroStyle::font(TextStyle::body);
        const QFontMetrics metrics(font);
        // The width is the wider of the two Latin words plus 4 px, so each word takes a line of
        // its own and the label has three lines.
        const int width = std::max(metrics.horizontalAdvance(QStringLiteral("Greetings")),
                              metrics.horizontalAdvance(QStringLiteral("everybody")))
            + 4;
        // A maxLines of 0 is passed here, and the three lines must all be drawn.
        FittedTextLabel label(note, font, 0);
        QPalette palette = label.palette();
        // Black on white lets any pixel with a grey value under 128 count as ink.
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        label.setPalette(palette);
        label.setAutoFillBackground(true);
        label.resize(width, label.heightForWidth(width));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QStringList lines = label.text().split(u'\n');
        QCOMPARE(lines.size(), 3);
        // The middle line must begin with the first letter of the Arabic word, so no word moved to
        // another line.
        QVERIFY(lines[1].startsWith(QChar(0x0645)));
        const QImage shown = label.grab().toImage();
        const double ratio = shown.devicePixelRatio();
        // The ink of each line band: the second starts at the left edge as the first does.
        const auto inkLeft = [&](int line) {
            const int lineHeight = label.height() / 3;
            int left = shown.width();
            for (int y = int(line * lineHeight * ratio); y < int((line + 1) * lineHeight * ratio); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    if (qGray(shown.pixel(x, y)) < 128) {
                        left = std::min(left, x);
                        break;
                    }
            return left / ratio;
        };
        QVERIFY(inkLeft(0) < 4);
        QVERIFY2(inkLeft(1) < 4, qPrintable(QStringLiteral("the Arabic line starts at %1 of %2").arg(inkLeft(1)).arg(width)));
    }

    void aFittedLabelInALayoutIsAsHighAsItsWidthNeeds()
    {
        // A text that takes all four lines at full size in the layout's width, and would shrink in
        // the narrower width of its own size hint (so the hint is lower than what it needs).
        const QFont base = LumaroStyle::systemFont(34, QFont::Bold);
        const int width = 900;
        QString text = QStringLiteral("Words");
        // Words are added until the text at 900 px is four times as high as a single word, which
        // means four lines.
        while (laidOutHeight(base, width, text) < 4 * laidOutHeight(base, width, QStringLiteral("Words")))
            text += QStringLiteral(" more words");
        const int fourLines = laidOutHeight(base, width, text);
        QWidget box;
        auto* layout = new QVBoxLayout(&box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        box.resize(width, 400);
        box.show();
        // Made while its parent is shown, as the study panel's header makes its line.
        auto* label = new FittedTextLabel(text, base, 4, 0.72, &box);
        layout->insertWidget(0, label);
        label->show();
        // This is the precondition of the test: the size hint alone would give too low a height.
        QVERIFY(label->sizeHint().height() < fourLines);
        QTRY_COMPARE(label->width(), width);
        QTRY_COMPARE(label->height(), fourLines);
        QCOMPARE(label->y(), 0);
        QCOMPARE(label->text().split(QLatin1Char('\n')).join(QLatin1Char(' ')), text);
        QCOMPARE(label->font().pixelSize(), 34);

        // Another text in the same label: fitted and laid out again.
        label->setFullText(QStringLiteral("Short."));
        QCOMPARE(label->fullText(), QStringLiteral("Short."));
        QCOMPARE(label->text(), QStringLiteral("Short."));
        // A one-line text gets one line spacing plus the one spare pixel that heightForWidth
        // allows.
        QTRY_COMPARE(label->height(), QFontMetrics(base).lineSpacing() + 1);
        // Three copies of the four-line text do not fit in four lines even after shrinking, so the
        // label shrinks, cuts and changes its height again.
        label->setFullText(text.repeated(3));
        QTRY_COMPARE(label->height(), label->heightForWidth(width));
        QVERIFY(label->font().pixelSize() < 34);
        QVERIFY(label->text().endsWith(QChar(0x2026)));
    }

    void fittedTextIsAsHighAsItsLaidOutLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<double>("minimumScale");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines"); // drawn
        // In the last column, 2 or 3 means the text wraps to that many lines, and 4 means it is
        // cut at maxLines.
        const QString prompt = QStringLiteral("メディアと字幕を読み込むと、再生リストが作成されます。");
        const QString japanese
            = QStringLiteral("次のバスがこの停留所にいつ着くのか、そして港まで行くのか教えてください。");
        const QString chinese = QStringLiteral("早班火车从五号站台出发，除非列车员另有通知，末班车从六号站台出发。");
        QTest::newRow("Japanese import prompt") << prompt << 26 << 3 << 0.78 << 640 << 2;
        QTest::newRow("Japanese line, three lines") << japanese << 34 << 4 << 0.72 << 520 << 3;
        QTest::newRow("Chinese line, three lines") << chinese << 34 << 4 << 0.72 << 520 << 3;
        QTest::newRow("Japanese line cut") << japanese.repeated(4) << 34 << 4 << 0.72 << 520 << 4;
        QTest::newRow("Japanese on one line") << QStringLiteral("再生中") << 10 << 1 << 1.0 << 200 << 1;
        QTest::newRow("Latin descenders on three lines")
            << QStringLiteral("Jumpy gypsy quilts, jaunty piglets, and a quiet yappy puppy go by.") << 34 << 4 << 0.72
            << 520 << 3;
    }
    void fittedTextIsAsHighAsItsLaidOutLines()
    {
        if (!hasCjkFont())
            QSKIP("Noto Sans CJK not installed");
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(int, maxLines);
        QFETCH(double, minimumScale);
        QFETCH(int, width);
        QFETCH(int, lines);
        FittedTextLabel label(text, LumaroStyle::systemFont(pixelSize, QFont::Bold), maxLines, minimumScale);
        label.resize(width, label.heightForWidth(width));
        label.show();
        const QFont fitted = label.fittedFont(width);
        // Its lines come from a fallback font with taller lines than the font's own.
        const int needed = laidOutHeight(fitted, width, label.text());
        // The line count comes from dividing the total height by the height of the first character
        // alone. With a fallback font whose lines are taller, the font's own line spacing would
        // give the wrong count.
        QCOMPARE(needed / laidOutHeight(fitted, width, label.text().left(1)), lines);
        QVERIFY2(label.heightForWidth(width) >= needed,
            qPrintable(QStringLiteral("%1 < %2").arg(label.heightForWidth(width)).arg(needed)));
        QVERIFY(label.heightForWidth(width) <= needed + 1);
        // Resizing to heightForWidth before show must leave that height in place.
        QCOMPARE(label.height(), label.heightForWidth(width));
    }

    void aJapaneseImportPromptStandsWhollyAboveTheChips()
    {
        if (!hasCjkFont())
            QSKIP("Noto Sans CJK not installed");
        // The interface language is global, so the scope guard sets English back even when a check
        // fails.
        LumaroStyle::setInterfaceLanguage(LumaroLanguage::japanese);
        const auto english = qScopeGuard([] { LumaroStyle::setInterfaceLanguage(LumaroLanguage::english); });
        World world;
        ProjectDetailsView::Inputs inputs = screenInputs(world, world.project({}, false));
        inputs.language = LumaroLanguage::japanese;
        ProjectDetailsView view(inputs);
        view.resize(1000, 700);
        view.show();
        auto* prompt = view.studyPanel()->headerPanel()->findChild<FittedTextLabel*>(QStringLiteral("importPrompt"));
        QVERIFY(prompt);
        QCOMPARE(prompt->fullText(), QStringLiteral("メディアと字幕を読み込むと、再生リストが作成されます。"));
        // The prompt is fitted only once the header has laid it out, so this waits until it has a
        // real width.
        QTRY_VERIFY(prompt->isVisible() && prompt->width() > 100);
        // Wrapped to its width once laid out at it.
        QTRY_VERIFY(prompt->height() >= laidOutHeight(prompt->font(), prompt->width(), prompt->text()));
        // Wrapped, not cut.
        QCOMPARE(QString(prompt->text()).remove(QLatin1Char('\n')), prompt->fullText());
        const int needed = laidOutHeight(prompt->font(), prompt->width(), prompt->text());
        // This proves the prompt really wraps at this width; otherwise the height check below
        // would pass on one line.
        QVERIFY2(needed > QFontMetrics(prompt->font()).lineSpacing() + 1, "one line at this width");
        QVERIFY2(prompt->height() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(prompt->height()).arg(needed)));
    }

    void aChangeToTheShownClipKeepsItsScrollPosition()
    {
        World world;
        RecordingSpeechOutput voice;
        LearningSpeechPlayer::shared().setSpeechOutput(&voice);
        // The shared player outlives this test, so the guard takes the recorder voice away again
        // on any exit.
        const auto noVoice = qScopeGuard([] { LearningSpeechPlayer::shared().setSpeechOutput(nullptr); });
        LearningSpeechPlayer::shared().setAudioPlayerFactory(test::nullSpeechAudioPlayers());
        const QUuid id = world.project(
            { QStringLiteral("Good evening, everyone, and welcome back."), QStringLiteral("See you tomorrow.") });
        world.addWordsProvider();
        world.addSpeechProvider();
        QJsonArray items;
        // Five items, each with one example, make the first clip's analysis tall enough to scroll
        // by more than 300 px.
        for (const char* word : { "good", "evening", "everyone", "welcome", "back" }) {
            QJsonObject item = learningItem(QString::fromLatin1(word));
            item.insert(QStringLiteral("examples"),
                QJsonArray { QJsonObject { { QStringLiteral("text"), QStringLiteral("An example.") },
                    { QStringLiteral("meaning"), QString() } } });
            items << item;
        }
        // This first answer serves the analysis the screen asks for as soon as it opens.
        world.server.enqueue(CannedResponse::json(200, chatAnswer(items)));

        ProjectDetailsView::Inputs inputs = screenInputs(world, id);
        ProjectDetailsView view(inputs);
        view.resize(1000, 600);
        view.show();
        // A pressed button takes the focus (in an active window).
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        StudyPlaybackPanel* panel = view.studyPanel();
        QTRY_VERIFY(panel->detailsView());
        QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 300);
        // The second chip, just under the header, once the content is laid out (it stays where it
        // is from one turn of the event loop to the next).
        const auto chipTop
            = [panel](int i) { return panel->detailsView()->panels()[i]->mapTo(panel->scrollContent(), QPoint()).y(); };
        int lastTop = -1;
        // std::exchange stores the new top and returns the old one. The check passes only when
        // chip 1's top is the same on two tries in a row, which means the layout has stopped
        // moving. Starting at -1 makes the first try fail.
        QTRY_VERIFY(std::exchange(lastTop, chipTop(1)) == chipTop(1));
        // Chip 1 is placed 200 px below the top of the view. Each check of stays then demands both
        // the same bar value and the same 200 px offset.
        bar->setValue(chipTop(1) - 200);
        const int kept = bar->value();
        QVERIFY(kept > 0);
        // Generous: time for the position to jump, which it must not (the answers come later).
        const auto stays = [&](const char* when) {
            QTest::qWait(300);
            QVERIFY2(bar->value() == kept,
                qPrintable(QStringLiteral("%1: %2, was %3").arg(when).arg(bar->value()).arg(kept)));
            QCOMPARE(chipTop(1) - bar->value(), 200);
        };

        // Its speaker: a spinner while the audio is fetched, then the failure under the chips.
        world.server.enqueue(CannedResponse::json(500, R"({"error":{"message":"The voice is busy."}})").withDelay(800));
        QWidget* speaker = panel->detailsView()->panels()[1]->pronounceButton();
        QTest::mouseClick(speaker, Qt::LeftButton, {}, speaker->rect().center());
        // The panels are looked up again because the details view may rebuild them.
        QTRY_VERIFY(panel->detailsView()->panels()[1]->pronounceButton()->isActive());
        stays("fetching");
        QTRY_VERIFY(panel->scrollContent()->findChild<QLabel*>(QStringLiteral("speechError")));
        QVERIFY(!panel->detailsView()->panels()[1]->pronounceButton()->isActive());
        stays("failed");

        // Regenerating the analysis.
        world.server.enqueue(CannedResponse::json(200, chatAnswer(items)).withDelay(800));
        QCOMPARE(panel->statusButton()->text(), QStringLiteral("Regenerate"));
        QTest::mouseClick(panel->statusButton(), Qt::LeftButton, {}, panel->statusButton()->rect().center());
        // The button turns to Cancel during the click itself, before the 800 ms answer.
        QCOMPARE(panel->statusButton()->text(), QStringLiteral("Cancel"));
        // Layouts that run before the new content's widgets are shown (a busy machine's order of
        // the queued work) find it as tall as it will be.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(bar->value(), kept);
        stays("regenerating");
        QTRY_COMPARE(panel->statusButton()->text(), QStringLiteral("Regenerate"));
        stays("regenerated");

        // From the bottom, where the status and its button are, Regenerate keeps the bottom in view.
        bar->setValue(bar->maximum());
        const auto atBottom = [&](const char* when) {
            const QRect button(panel->statusButton()->mapTo(panel->scrollArea()->viewport(), QPoint()),
                panel->statusButton()->size());
            QVERIFY2(bar->value() > 0 && panel->scrollArea()->viewport()->rect().contains(button),
                qPrintable(QStringLiteral("%1: %2 of %3").arg(when).arg(bar->value()).arg(bar->maximum())));
        };
        atBottom("before");
        world.server.enqueue(CannedResponse::json(200, chatAnswer(items)).withDelay(800));
        QTest::mouseClick(panel->statusButton(), Qt::LeftButton, {}, panel->statusButton()->rect().center());
        QCOMPARE(panel->statusButton()->text(), QStringLiteral("Cancel"));
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        atBottom("laid out early");
        // A wait that passes proves nothing by itself, so the same bottom check follows it.
        QTest::qWait(300); // generous: time for a jump, which must not come
        atBottom("regenerating");
        QTRY_COMPARE(panel->statusButton()->text(), QStringLiteral("Regenerate"));
        QTest::qWait(300); // as above
        atBottom("regenerated");

        // Another clip starts at the top, however long both are.
        world.server.enqueue(CannedResponse::json(200, chatAnswer(items)));
        const auto clips = world.store->project(id)->clips;
        view.controller().selectClip(clips[1]);
        QTRY_VERIFY(panel->detailsView());
        // This waits until the second clip's content is tall enough to hold the kept position, so
        // setValue is not clamped.
        QTRY_VERIFY(bar->maximum() > kept);
        bar->setValue(kept);
        QCOMPARE(bar->value(), kept);
        view.controller().selectClip(clips[0]);
        // Checked at once, not under QTRY: the first clip's analysis is already there, so the view
        // is back without a fetch and the bar sits at 0 straight away.
        QVERIFY(panel->detailsView());
        QCOMPARE(bar->value(), 0);
        QTest::qWait(300); // generous: time to move away from the top, which it must not
        QCOMPARE(bar->value(), 0);
        world.session->playback().pause();
    }


    void fittedLabelsSettleInAScrollArea_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<double>("minimumScale");
        const QString japanese = QStringLiteral("日曜日の朝はいつもより早く起きて近くの公園を散歩してから朝ご飯を食べました。");
        // Each label is repeated three times in one column. The rows differ in maxLines and in how
        // far the label may shrink: 1.0 means never.
        QTest::newRow("word chip") << japanese << 2 << 1.0;
        QTest::newRow("header line") << japanese.repeated(3) << 4 << 0.72;
        QTest::newRow("Latin") << QStringLiteral("The early train leaves from platform five. ").repeated(5) << 3 << 1.0;
    }
    void fittedLabelsSettleInAScrollArea()
    {
        // Labels whose height follows their width, in a resizable scroll area that shows its bar only
        // when the content needs it: at some heights the content fits at the full width and not at the
        // width left beside the bar.
        QFETCH(QString, line);
        QFETCH(int, maxLines);
        QFETCH(double, minimumScale);
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        // Only the vertical bar may appear, so the width left to the labels changes only when it
        // shows.
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (int i = 0; i < 3; ++i) {
            auto* label = new FittedTextLabel(line, LumaroStyle::systemFont(28, QFont::Bold), maxLines, minimumScale);
            column->addWidget(label);
        }
        column->addStretch(1);
        scroll.setWidget(content);
        scroll.resize(400, 300);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        LayoutSettleGuard guard;
        for (const int width : { 260, 400, 610 }) {
            // The height the content needs at this width, give or take a scroll bar.
            const int needed = content->heightForWidth(width);
            // The heights run from 60 below to 60 above what the content needs, in steps of 3 px.
            // This spans the heights where the bar is needed only because it narrows the labels.
            for (int height = needed - 60; height <= needed + 60; height += 3) {
                // The guard is reset at each size, so a layout loop is blamed on the size that
                // caused it.
                guard.reset();
                scroll.resize(width, height);
                const bool settled = guard.settle();
                const QString at = QStringLiteral("%1x%2: ").arg(width).arg(height);
                // runaway lists what kept laying out; it must be empty, and settle must report
                // that layouts stopped.
                QVERIFY2(guard.runaway().isEmpty(), qPrintable(at + guard.runaway().join(QLatin1String(", "))));
                QVERIFY2(settled, qPrintable(at + QStringLiteral("does not settle")));
                // Every label is as high as its width needs, and shows whole lines or an ellipsis.
                for (auto* label : content->findChildren<FittedTextLabel*>()) {
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                        qPrintable(at + QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
                }
                // labelsCutBare lists labels whose text is cut without an ellipsis; none may
                // exist.
                const QStringList bare = labelsCutBare(content);
                QVERIFY2(bare.isEmpty(), qPrintable(at + bare.join(QLatin1String("; "))));
                // Hints are the label's own, whatever its size.
                auto* label = content->findChild<FittedTextLabel*>();
                const QRect geometry = label->geometry();
                const QSize hint = label->sizeHint();
                const QSize minimum = label->minimumSizeHint();
                // The size hints are read before and after halving the width. The geometry is then
                // put back, so the next size starts from the settled layout.
                label->resize(label->width() / 2, label->height());
                QCOMPARE(label->minimumSizeHint(), minimum);
                QCOMPARE(label->sizeHint(), hint);
                label->setGeometry(geometry);
            }
        }
    }

    void theHeaderGlassShowsOnlyABlurOfWhatLiesBeneath()
    {
        // Sharp red text under the header's backdrop: what shows there is its blurred copy alone.
        QWidget host;
        host.resize(400, 120);
        // The text is repeated enough times to cover the whole 400 by 120 host, so a sharp red
        // pixel would show anywhere under the backdrop.
        auto* text = new QLabel(QStringLiteral("The early train leaves from platform five. ").repeated(8), &host);
        QFont font = text->font();
        font.setPixelSize(16);
        text->setFont(font);
        text->setWordWrap(true);
        QPalette red = text->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        text->setPalette(red);
        text->setGeometry(host.rect());
        auto* backdrop = new GlassBackdrop(&host);
        backdrop->setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Capturing the text gives the backdrop an image of what lies under it; hasBackdrop
        // confirms that the capture took.
        backdrop->capture(text, text->rect());
        QVERIFY(backdrop->hasBackdrop());
        // RGB32 gives every pixel the same format, so pixelColor compares colours without alpha.
        const QImage image = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int sharp = 0;
        // A 16 px margin is skipped on each side, so only the inside of the backdrop is counted.
        for (int y = 16; y < image.height() - 16; ++y) {
            for (int x = 16; x < image.width() - 16; ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as sharp red only if its red is above 200 while its green and
                // blue are below 60. Blurred text mixed with the background fails these limits.
                sharp += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        }
        QCOMPARE(sharp, 0);
    }

    void contentScrolledUnderTheToolbarIsCoveredWhole()
    {
        World world;
        QStringList words;
        for (int i = 0; i < 8; ++i)
            words << QStringLiteral("word%1").arg(i);
        // All eight words are in one clip, and the analysis gives a chip for each, so the content
        // scrolls by more than 300 px.
        const QUuid id = world.project({ words.join(QLatin1Char(' ')) });
        world.addWordsProvider();
        QJsonArray items;
        for (const QString& word : words)
            items << learningItem(word, word);
        world.server.enqueue(CannedResponse::json(200, chatAnswer(items)));
        ProjectDetailsView view(screenInputs(world, id));
        view.resize(1000, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        StudyPlaybackPanel* panel = view.studyPanel();
        QTRY_VERIFY(panel->detailsView());
        QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 300);
        // Chips pass under the toolbar's band at the top of the panel.
        for (int value = 0; value <= bar->maximum(); value += 37) {
            bar->setValue(value);
            const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The toolbar height is scaled to image pixels. For example, an image twice the
            // panel's height gives a band twice as tall.
            const int band = ProjectDetailsView::windowToolbarHeight * image.height() / panel->height();
            // The top-centre pixel is taken as the band's fill; any pixel of the band that differs
            // counts as content showing through.
            const QRgb fill = image.pixel(image.width() / 2, 0);
            int shown = 0;
            // The rightmost 20 pixels of each row are left out of the count.
            for (int y = 0; y < band; ++y)
                for (int x = 0; x < image.width() - 20; ++x)
                    shown += image.pixel(x, y) != fill;
            QVERIFY2(shown == 0, qPrintable(QStringLiteral("at %1: %2 pixels").arg(value).arg(shown)));
        }
        world.session->playback().pause();
    }

    void thePanelDrawsTheAnalysisAndItsStatus()
    {
        World world;
        RecordingSpeechOutput voice;
        LearningSpeechPlayer::shared().setSpeechOutput(&voice);
        LearningSpeechPlayer::shared().setAudioPlayerFactory(test::nullSpeechAudioPlayers());
        const QUuid id = world.project({ QStringLiteral("Good evening, everyone.") });
        const ClipEntry clip = world.store->project(id)->clips[0];
        // The clip gets a blank string and a note containing tags. The blank one is left out
        // below, and the tags must stay plain text.
        world.store->updateClip(clip.id, id, clip.startTime, clip.endTime, clip.text, QStringLiteral("  "),
            QStringLiteral("A greeting <b>note</b>"), clip.status);
        world.addWordsProvider();
        // The first item has a reading and one example. The second has neither, so only the first
        // shows a reading chip and an examples title.
        QJsonObject withExamples = learningItem(QStringLiteral("evening"), QStringLiteral("ˈiːvnɪŋ"));
        withExamples.insert(QStringLiteral("examples"),
            QJsonArray { QJsonObject { { QStringLiteral("text"), QStringLiteral("Good evening.") },
                { QStringLiteral("meaning"), QString() } } });
        world.server.enqueue(
            CannedResponse::json(200, chatAnswer({ withExamples, learningItem(QStringLiteral("everyone")) })));

        ProjectDetailsView::Inputs inputs = screenInputs(world, id);
        ProjectDetailsView view(inputs);
        view.resize(1000, 700);
        view.show();
        StudyPlaybackPanel* panel = view.studyPanel();
        // Requested at once: the status shows the work and its Cancel.
        QVERIFY(panel->statusButton());
        // The analysis is requested when the view opens, so the status shows Cancel and its
        // progress before the answer is handled.
        QCOMPARE(panel->statusButton()->text(), QStringLiteral("Cancel"));
        QVERIFY(panel->scrollContent()->findChild<QWidget*>(QStringLiteral("statusProgress")));
        QTRY_VERIFY(panel->detailsView());
        // The answer has been handled once the details view exists, and the status turns to
        // Regenerate.
        QCOMPARE(panel->statusButton()->text(), QStringLiteral("Regenerate"));
        QCOMPARE(panel->detailsView()->panels().size(), 2);
        auto* first = panel->detailsView()->panels()[0];
        // (What a label draws may be cut while the layout settles; its text is the whole.)
        QCOMPARE(first->findChild<FittedTextLabel*>(QStringLiteral("headword"))->fullText(), QStringLiteral("evening"));
        QCOMPARE(
            first->findChild<FittedTextLabel*>(QStringLiteral("readingChip"))->fullText(), QStringLiteral("ˈiːvnɪŋ"));
        QTRY_COMPARE(first->findChild<QLabel*>(QStringLiteral("headword"))->text(), QStringLiteral("evening"));
        QVERIFY(first->findChild<QLabel*>(QStringLiteral("examplesTitle")));
        QVERIFY(!panel->detailsView()->panels()[1]->findChild<QLabel*>(QStringLiteral("readingChip")));
        // No speech provider is added here, so the tip names the system voice, and the click below
        // is recorded by the voice at once.
        QCOMPARE(first->pronounceButton()->toolTip(), QStringLiteral("Pronounce with system voice"));
        // Outside text is never read as markup.
        for (QLabel* label : panel->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        auto* texts = panel->scrollContent()->findChild<QWidget*>(QStringLiteral("supplementalText"));
        QVERIFY(texts);
        // Only one text block is drawn: the note.
        QCOMPARE(texts->findChildren<StudyTextBlock*>().size(), 1); // the blank translation is left out
        // Each chip's speaker is named with its word, and is worked by keys like any button.
        const QString firstName = first->pronounceButton()->accessibleName();
        // The accessible name starts with the tool tip and contains the word, so a screen reader
        // tells the speakers apart.
        QVERIFY2(firstName.contains(QStringLiteral("evening")) && firstName.startsWith(first->pronounceButton()->toolTip()),
            qPrintable(firstName));
        QVERIFY(panel->detailsView()->panels()[1]->pronounceButton()->accessibleName().contains(QStringLiteral("everyone")));
        QVERIFY(first->pronounceButton()->focusPolicy() & Qt::TabFocus);
        // Pronouncing with the system voice.
        first->pronounceButton()->click();
        QCOMPARE(voice.spoken.size(), 1);
        QCOMPARE(voice.spoken[0].text, QStringLiteral("evening"));
        // The header's glass blurs what scrolls beneath it.
        QTRY_VERIFY(panel->headerBackdrop()->isVisible() && panel->headerBackdrop()->hasBackdrop());
        // The backdrop covers exactly the header's surface, moved to the header's place in the
        // panel.
        QCOMPARE(panel->headerBackdrop()->geometry(),
            panel->headerPanel()->surfaceRect().toRect().translated(panel->headerPanel()->pos()));
        // The full version shows the cover, no header.
        view.controller().selectFullVersion();
        QVERIFY(!panel->headerPanel()->isVisible());
        QVERIFY(!panel->headerBackdrop()->isVisible());
        // Without a header, the content inset is the fixed 12 the rules give.
        QCOMPARE(panel->contentTopInset(), 12.0);
        world.session->playback().pause();
        // The shared player keeps this voice pointer after the test, so it is set back to null
        // here.
        LearningSpeechPlayer::shared().setSpeechOutput(nullptr);
    }
};

QTEST_MAIN(TestStudyPanel)
#include "tst_study_panel.moc"
