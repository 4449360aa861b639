/*
 * Qt Test cases that pin down how project covers are chosen, measured and drawn. Plain helpers
 * such as artworkPalette, prototypeArtworkBands, CoverTypographyMetrics, fitCoverName and
 * allowedTypes are checked against exact values. The widgets ProjectMediaCover and
 * ProjectArtworkView are resized and then grabbed to an image, and single pixels are compared.
 * Every slot builds its own projects through project(), so the slots share no state and can run in
 * any order.
 */
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectCover.h"
#include "ui/l10n/LocalizedNames.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace lumaro;

namespace {

// Builds a project with a fixed name and the given status; the id text is passed so that palette
// rows can vary the id, and it defaults to all zeros.
ClipProject project(ProcessStatus status, const QString& idText = "00000000-0000-0000-0000-000000000000")
{
    ClipProject p;
    p.id = QUuid::fromString(idText);
    p.name = "Spirited Away";
    p.processStatus = status;
    return p;
}

// Paints the widget through grab() and reads one pixel; toPoint() rounds the position to whole
// pixels, so callers pass whole coordinates.
QColor pixel(QWidget& widget, QPointF at)
{
    return widget.grab().toImage().pixelColor(at.toPoint());
}

} // namespace

class TestKitProjectArtwork : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a status and an id text with the palette that artworkPalette is expected to
    // return for a project built by project().
    void palettes_data()
    {
        QTest::addColumn<ProcessStatus>("status");
        QTest::addColumn<QString>("id");
        QTest::addColumn<LumaroArtworkPalette>("expected");
        const QString zeros = "00000000-0000-0000-0000-000000000000";
        const QString effs = "ffffffff-ffff-ffff-ffff-ffffffffffff";
        QTest::newRow("ready") << ProcessStatus::readyToProcess << zeros << LumaroArtworkPalette::green;
        QTest::newRow("processing") << ProcessStatus::processing << zeros << LumaroArtworkPalette::teal;
        QTest::newRow("completed") << ProcessStatus::completed << zeros << LumaroArtworkPalette::blue;
        // Failed and not-ready rows give amber, graphite or teal depending only on the id, so for
        // these two statuses the id text picks the palette.
        QTest::newRow("failed zeros") << ProcessStatus::failed << zeros << LumaroArtworkPalette::amber;
        QTest::newRow("not ready zeros") << ProcessStatus::notReady << zeros << LumaroArtworkPalette::amber;
        // Upper-case text either way: a lower-case spelling of the id changes nothing.
        QTest::newRow("not ready Fs") << ProcessStatus::notReady << effs << LumaroArtworkPalette::graphite;
        QTest::newRow("sum 1717") << ProcessStatus::failed << "00000000-0000-0000-0000-000000000001"
                                  << LumaroArtworkPalette::teal;
    }
    void palettes()
    {
        QFETCH(ProcessStatus, status);
        QFETCH(QString, id);
        QFETCH(LumaroArtworkPalette, expected);
        // The id goes through QUuid::fromString inside project(), so a row can only exercise ids
        // that parse.
        QCOMPARE(artworkPalette(project(status, id)), expected);
    }

    void paletteByIdText()
    {
        QCOMPARE(artworkPaletteForIdText(u""), LumaroArtworkPalette::red);
        QCOMPARE(artworkPaletteForIdText(u"00000000-0000-0000-0000-000000000000"), LumaroArtworkPalette::amber);
    }

    void paletteColours()
    {
        // The violet palette is expected to hold exactly these three colours, ordered from light
        // to near black.
        QCOMPARE(baseColors(LumaroArtworkPalette::violet),
            (QList<QColor> { QColor::fromRgbF(0.74f, 0.63f, 0.94f), QColor::fromRgbF(0.34f, 0.25f, 0.57f),
                QColor::fromRgbF(0.03f, 0.02f, 0.07f) }));
        QCOMPARE(glowColor(LumaroArtworkPalette::neutral), QColor::fromRgbF(1.0f, 0.81f, 0.38f));
        // Walks every enumerator value from 0 up to graphite and casts each int back to the enum,
        // so each palette in that range must supply three base colours.
        for (int i = 0; i <= int(LumaroArtworkPalette::graphite); ++i)
            QCOMPARE(baseColors(LumaroArtworkPalette(i)).size(), 3);
    }

    void artworkGeometry()
    {
        // For a 100 by 200 cover the blue palette is expected to give three bands; the first band
        // is 145 wide, wider than the cover itself.
        const auto bands = prototypeArtworkBands(LumaroArtworkPalette::blue, QSizeF(100, 200));
        QCOMPARE(bands.size(), 3);
        QCOMPARE(bands[0].size, QSizeF(145, 32));
        QCOMPARE(bands[0].centre, QPointF(54, 44));
        QCOMPARE(qRound(bands[1].fill.alphaF() * 100), 28);
        QCOMPARE(bands[2].centre, QPointF(52, 148));
        const auto lines = prototypeArtworkRuledLines(QSizeF(100, 200));
        QCOMPARE(lines.size(), 5);
        // The first ruled line starts 24 down, which is 0.12 of the 200 height, and is inset 13 on
        // each side: 13 + 74 + 13 = 100.
        QCOMPARE(lines[0], QRectF(13, 24, 74, 1));
        QCOMPARE(lines[1].top(), 24 + 1 + 9.0); // spacing 0.045 h
        // At height 60 the first line sits at 0.12 × 60 = 7.2. The spacing 0.045 × 60 = 2.7 is
        // below the minimum, so 7 is used, and the next top is 7.2 + 1 + 7 = 15.2, which is 8
        // below the first.
        QCOMPARE(prototypeArtworkRuledLines(QSizeF(50, 60))[1].top() - 0.12 * 60, 8.0); // at least 7
        // Filling a 100 square from a 400 by 200 image keeps the full 200 height and the centred
        // 200 columns, from x = 100 to x = 300.
        QCOMPARE(aspectFillSourceRect(QSizeF(400, 200), QSizeF(100, 100)), QRectF(100, 0, 200, 200));
    }

    void typographyMetrics()
    {
        // At 60 by 90 the badge side of 30 is half the width, and at 40 by 60 it is 20. At 200 by
        // 300 it is 48 rather than 100, so the badge stops growing somewhere between these sizes.
        const auto narrow = CoverTypographyMetrics::forSize(60, 90);
        QCOMPARE(narrow.badgeSide, 30.0);
        // Narrow covers hide the status label and the subtitle and allow one line of name, while
        // the wide cover shows both and allows four.
        QVERIFY(!narrow.showsStatusLabel && !narrow.showsSubtitle);
        QCOMPARE(narrow.nameMaximumLines, 1);
        QCOMPARE(narrow.padding, 9.6);
        const auto wide = CoverTypographyMetrics::forSize(200, 300);
        QCOMPARE(wide.badgeSide, 48.0);
        QVERIFY(wide.showsStatusLabel && wide.showsSubtitle);
        QCOMPARE(wide.nameMaximumLines, 4);
        QCOMPARE(wide.padding, 19.0);
        QCOMPARE(wide.spacing, 10.5);
        QCOMPARE(wide.accentBarWidth, 68.0);
        QCOMPARE(CoverTypographyMetrics::forSize(40, 60).badgeSide, 20.0);
    }

    // Rows cover each pairing of media and caption type; the expected text ignores the language
    // wherever it is a fixed string.
    void subtitle_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("srt");
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<QString>("expected");
        // With both audio media and SRT captions, the audio wording wins over SRT.
        QTest::newRow("audio and srt") << true << true << LumaroLanguage::english << "Audio";
        QTest::newRow("audio in Japanese") << true << false << LumaroLanguage::japanese
                                           << localizedDisplayName(MediaFileType::audio, LumaroLanguage::japanese);
        QTest::newRow("srt only") << false << true << LumaroLanguage::chineseSimplified << "SRT";
        // project() is built with the failed status here, and with neither file type the subtitle
        // is expected to read "Failed".
        QTest::newRow("neither") << false << false << LumaroLanguage::system << "Failed";
    }
    void subtitle()
    {
        QFETCH(bool, audio);
        QFETCH(bool, srt);
        QFETCH(LumaroLanguage, language);
        QFETCH(QString, expected);
        ClipProject p = project(ProcessStatus::failed);
        if (audio)
            p.mediaFileType = MediaFileType::audio;
        if (srt)
            p.captionFileType = CaptionFileType::srt;
        QCOMPARE(coverSubtitle(p, language), expected);
        // The symbol depends only on the media type: "waveform" for audio and "play.rectangle" for
        // any other type.
        QCOMPARE(coverMediaSymbol(p.mediaFileType), audio ? QString("waveform") : QString("play.rectangle"));
    }

    void nameFit()
    {
        const QFont font = LumaroStyle::systemFont(24, QFont::Bold);
        // "Totoro" fits 200 wide on one line at the starting size of 24, so neither shrinking nor
        // splitting happens.
        const auto fits = fitCoverName("Totoro", font, 200, 4, 0.72);
        QCOMPARE(fits.fontSize, 24.0);
        QCOMPARE(fits.lines, QStringList { "Totoro" });
        // One line only: shrinks first, then cuts the end.
        const auto shrunk = fitCoverName("Spirited Away", font, 150, 1, 0.72);
        // The expected floor of 17 lies just below 24 × 0.72 = 17.28; the shrunk size must stay
        // between that floor and the starting size.
        QVERIFY(shrunk.fontSize < 24 && shrunk.fontSize >= 17);
        const auto cut = fitCoverName(QString("Very long name ").repeated(10), font, 150, 1, 0.72);
        QCOMPARE(cut.lines.size(), 1);
        QVERIFY(cut.truncated);
        // Ten repeats cannot fit on one line even at the floor size, so the size stops at 17 and
        // the line ends with an ellipsis, U+2026.
        QCOMPARE(cut.fontSize, 17.0);
        QVERIFY(cut.lines[0].endsWith(QChar(0x2026)));
        // Sixty words at width 150 fill all four allowed lines and still overflow, so the result
        // is marked truncated.
        const auto four = fitCoverName(QString("word ").repeated(60), font, 150, 4, 0.72);
        QCOMPARE(four.lines.size(), 4);
        QVERIFY(four.truncated);
    }

    void allowedTypesKeepOrderAndDropMalformed()
    {
        QCOMPARE(allowedTypes({}), QStringList {});
        // Extensions are lower-cased and prefixed with "*.", and both the input order and the
        // duplicate "lrc" are kept.
        QCOMPARE(allowedTypes({ "lrc", "SRT", "vtt", "lrc" }), (QStringList { "*.lrc", "*.srt", "*.vtt", "*.lrc" }));
        // Only bare alphanumeric extensions survive; an empty entry, a wildcard, a slash, a
        // leading dot, a space and an inner dot are each dropped.
        QCOMPARE(allowedTypes({ "", "mp3", "*", "a/b", ".wav", "x y", "tar.gz", "webm" }),
            (QStringList { "*.mp3", "*.webm" }));
        // The filter text is the label followed by the patterns, separated by spaces, inside
        // parentheses.
        QCOMPARE(fileDialogNameFilter("Captions", allowedTypes({ "lrc", "srt" })), QString("Captions (*.lrc *.srt)"));
    }

    void coverWithoutSizeIsTwoByThree()
    {
        // With no fixed size the cover keeps a 2:3 ratio, and the shadow margins are added outside
        // the cover rectangle.
        ProjectMediaCover cover(project(ProcessStatus::completed), std::nullopt, LumaroLanguage::english);
        const QMargins m = ProjectMediaCover::shadowMargins();
        QVERIFY(cover.hasHeightForWidth());
        // A cover width of 120 gives a cover height of 180, and each figure grows by its own pair
        // of margins.
        QCOMPARE(cover.heightForWidth(120 + m.left() + m.right()), 180 + m.top() + m.bottom());
        // The widget is made taller than needed, yet coverRect stays 120 by 180, so the extra
        // height is not stretched into the cover.
        cover.resize(120 + m.left() + m.right(), 400);
        QCOMPARE(cover.coverRect().size(), QSizeF(120, 180));
        // A fixed size turns off height-for-width, and the size hint becomes that size grown by
        // the shadow margins.
        ProjectMediaCover fixed(project(ProcessStatus::completed), QSizeF(60, 90), LumaroLanguage::english);
        QVERIFY(!fixed.hasHeightForWidth());
        QCOMPARE(fixed.sizeHint(), QSize(60, 90).grownBy(m));
    }

    void photoOrArtwork()
    {
        // The temporary directory deletes the photo and the junk file when the slot returns.
        QTemporaryDir dir;
        const QString photoPath = dir.filePath("cover.png");
        QImage photo(40, 40, QImage::Format_RGB32);
        photo.fill(QColor(255, 0, 0));
        QVERIFY(photo.save(photoPath));

        ProjectArtworkView withPhoto(photoPath, 8, LumaroArtworkPalette::blue);
        withPhoto.resize(100, 100);
        // At (50, 20) the solid red photo shows unchanged, above the lower half where the shading
        // starts.
        QCOMPARE(pixel(withPhoto, QPointF(50, 20)), QColor(255, 0, 0));
        // The corner radius of 8 clips the top-left pixel, so the red photo does not reach it.
        QVERIFY(pixel(withPhoto, QPointF(0, 0)) != QColor(255, 0, 0)); // rounded corner clipped

        // A missing or unreadable file is no error: the generated artwork shows instead.
        ProjectArtworkView missing(dir.filePath("gone.png"), 8, LumaroArtworkPalette::blue);
        missing.resize(100, 100);
        QVERIFY(pixel(missing, QPointF(50, 20)) != QColor(255, 0, 0));
        QFile junk(dir.filePath("junk.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();
        ProjectArtworkView unreadable(junk.fileName(), 8, LumaroArtworkPalette::blue);
        unreadable.resize(100, 100);
        // An unreadable file must draw exactly what a missing file draws, so both fall back to the
        // same generated blue artwork.
        QCOMPARE(pixel(unreadable, QPointF(50, 20)), pixel(missing, QPointF(50, 20)));

        // The lower half darkens towards the bottom.
        const QColor top = pixel(withPhoto, QPointF(50, 40));
        const QColor bottom = pixel(withPhoto, QPointF(50, 97));
        // Near the bottom, the red channel must drop below half of its value at y = 40, showing
        // the darkening of the lower half.
        QVERIFY(bottom.red() < top.red() / 2);
    }

    void titlePageOnlyWithoutPhotoPath()
    {
        QTemporaryDir dir;
        ClipProject withGonePhoto = project(ProcessStatus::failed);
        // The photo path points to a file that does not exist, yet its presence alone is expected
        // to suppress the title page.
        withGonePhoto.photoPath = dir.filePath("gone.png");
        ClipProject plain = project(ProcessStatus::failed);
        ProjectMediaCover a(withGonePhoto, QSizeF(200, 300), LumaroLanguage::english);
        ProjectMediaCover b(plain, QSizeF(200, 300), LumaroLanguage::english);
        a.resize(a.sizeHint());
        b.resize(b.sizeHint());
        // The title page draws the badge near the top-left corner; without it that spot is artwork.
        const QPointF badgeCorner = a.coverRect().topLeft() + QPointF(19 + 3, 19 + 3);
        QVERIFY(pixel(a, badgeCorner) != pixel(b, badgeCorner));
    }
};

QTEST_MAIN(TestKitProjectArtwork)
#include "tst_kitProjectArtwork.moc"
