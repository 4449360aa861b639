// Captions of the fixed-width text buttons fit their buttons in every language, so none is cut
// short with an ellipsis.
#include "ui/kit/Buttons.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTest>

using namespace lumaro;

// Registers the enum with Qt's meta-type system so it can serve as a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(lumaro::LumaroLanguage)

class ButtonCaptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The widths below depend on the font that actually resolves; if the expected family is
        // missing, another font would be measured, so every row is skipped.
        if (!QFontDatabase::families().contains(u"Inter"_qs))
            QSKIP("Inter is not installed: the measures would be another font's");
    }

    void captionsFitTheirButtons_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("width");
        QTest::addColumn<LumaroLanguage>("language");
        // Sheet, settings and confirmation buttons, all 104 wide.
        const char* keys[]
            = { "Cancel", "Save", "Create", "Import", "Done", "Delete", "Replace All", "Keep Editing", "Discard" };
        // Builds one row for each key in each of the three languages, 27 rows in all, each tagged
        // by its key and the language's raw value.
        for (LumaroLanguage language :
            { LumaroLanguage::english, LumaroLanguage::chineseSimplified, LumaroLanguage::japanese }) {
            for (const char* key : keys)
                QTest::addRow("%s, %s", key, qPrintable(rawValue(language)))
                    << QString::fromUtf8(key) << 104 << language;
        }
    }
    void captionsFitTheirButtons()
    {
        QFETCH(QString, key);
        QFETCH(int, width);
        QFETCH(LumaroLanguage, language);
        // The interface language is set before the font is built, since the style may choose its
        // font from it; it is set back to English at the end so the next row starts alike.
        LumaroStyle::setInterfaceLanguage(language);
        const QString caption = localized(language, key);
        const QFont font = LumaroStyle::font(TextStyle::callout, QFont::Medium);
        // The caption gets what is left of the width once the padding is taken from both sides:
        // 104 − 2 × horizontalPadding.
        const double room = width - 2 * LumaroButtonMetrics::horizontalPadding;
        const double needed = QFontMetricsF(font).horizontalAdvance(caption);
        // On failure, reports the translated caption, its width and the room, so the translation
        // that overflows can be found at once.
        QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 needs %2 of %3").arg(caption).arg(needed).arg(room)));
        LumaroStyle::setInterfaceLanguage(LumaroLanguage::english);
    }
};

QTEST_MAIN(ButtonCaptionsTest)
#include "tst_button_captions.moc"
