// The study screen's chips at a scale factor of 2, where glyphs are laid out unhinted: set before the
// application is made.
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/TagChip.h"
#include "ui/study/StudyPanelRules.h"

#include <QApplication>
#include <QTest>

using namespace lumaro;

class TestChipsAtScaleTwo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theScaleIsTwo()
    {
        QVERIFY(qFuzzyCompare(qApp->devicePixelRatio(), 2.0));
    }

    // A chip at the size it asks for shows its whole title: measured as it is drawn, for every position in lists
    // of many lengths, in each language.
    void thePositionChipShowsItsWholeText_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::newRow("English") << LumaroLanguage::english;
        QTest::newRow("Simplified Chinese") << LumaroLanguage::chineseSimplified;
        QTest::newRow("Japanese") << LumaroLanguage::japanese;
    }
    void thePositionChipShowsItsWholeText()
    {
        QFETCH(LumaroLanguage, language);
        TagChip chip(QString(), Qt::black, Qt::lightGray);
        for (const int count : { 3, 12, 40, 128, 1500 }) {
            for (int position = 1; position <= count; position += position < 20 ? 1 : 37) {
                chip.setTitle(StudyPanelRules::positionChip(position, count, language));
                chip.resize(chip.sizeHint());
                QCOMPARE(chip.shownTitle(), chip.title());
            }
        }
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestChipsAtScaleTwo test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chipsAtScaleTwo.moc"
