/*
 * Data-driven Qt tests for three locale-aware text helpers: substring search, ordering comparison
 * and case-insensitive equality. Each test slot reads one row of its matching _data table through
 * QFETCH, builds a QLocale from the row's locale name, and compares the helper's result with the
 * expected column. The rows fix which differences are folded away (case, accents, character width,
 * ß against ss, the Turkish dotted and dotless I) and which are kept (kana voicing, hiragana
 * against katakana, simplified against traditional characters, and accents or blanks in the
 * equality check).
 */
#include "support/LocaleText.h"

#include <QTest>

using namespace lumaro;

class TestLocaleText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contains_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        // Case folding must reach non-ASCII letters: the upper-case query "CAFÉ" is found in "Café
        // Talk".
        QTest::newRow("en case") << "en_US"
                                 << "Café Talk"
                                 << "CAFÉ" << true;
        QTest::newRow("en accent ignored") << "en_US"
                                           << "Café Talk"
                                           << "cafe" << true;
        QTest::newRow("en accent in query") << "en_US"
                                            << "Cafe Talk"
                                            << "café" << true;
        QTest::newRow("en miss") << "en_US"
                                 << "Café Talk"
                                 << "tea" << false;
        // An empty query counts as found in any text.
        QTest::newRow("en empty query") << "en_US"
                                        << "anything"
                                        << "" << true;
        // Even the C locale folds accents, so "Résumé" contains "resume".
        QTest::newRow("C locale") << "C"
                                  << "Résumé"
                                  << "resume" << true;
        // German sharp s matches the two letters "ss" whatever their case, and the capital ẞ folds
        // to ß.
        QTest::newRow("de sharp s") << "de_DE"
                                    << "Straße"
                                    << "strasse" << true;
        QTest::newRow("de SS query") << "de_DE"
                                     << "Straße"
                                     << "STRASSE" << true;
        QTest::newRow("de capital sharp s") << "de_DE"
                                            << "STRAẞE"
                                            << "straße" << true;
        // Accents are ignored and the match may end inside a word, so "kol" finds "Köln".
        QTest::newRow("de umlaut") << "de_DE"
                                   << "Grüße aus Köln"
                                   << "kol" << true;
        QTest::newRow("de umlaut upper") << "de_DE"
                                         << "ÜBUNG"
                                         << "ubung" << true;
        QTest::newRow("fr accents") << "fr_FR"
                                    << "Élève à l’école"
                                    << "eleve a l’ecole" << true;
        QTest::newRow("fr cedilla") << "fr_FR"
                                    << "Leçon"
                                    << "lecon" << true;
        // The text spells each accent as a base letter plus a combining mark, and the query uses
        // precomposed letters; the match must not depend on which of the two forms is used.
        QTest::newRow("fr decomposed text") << "fr_FR"
                                            << "E\u0301te\u0301"
                                            << "été" << true;
        QTest::newRow("zh plain") << "zh_CN"
                                  << "我们去看电影"
                                  << "电影" << true;
        // Simplified 电 and traditional 電 are distinct characters and are not folded together.
        QTest::newRow("zh miss") << "zh_CN"
                                 << "我们去看电影"
                                 << "電影" << false;
        // Full-width Latin letters and digits match their ASCII forms.
        QTest::newRow("zh full-width latin") << "zh_CN"
                                             << "ＡＢＣ课程"
                                             << "abc" << true;
        QTest::newRow("ja full-width digits") << "ja_JP"
                                              << "第１２課"
                                              << "12" << true;
        // Half-width katakana match full-width katakana, including a base letter followed by a
        // separate voicing mark.
        QTest::newRow("ja half-width katakana") << "ja_JP"
                                                << "ｶﾀｶﾅ"
                                                << "カタカナ" << true;
        QTest::newRow("ja half-width voiced") << "ja_JP"
                                              << "ｶﾞｯｺｳ"
                                              << "ガッコウ" << true;
        // Voicing is not treated as an ignorable accent: が and か stay distinct, as hiragana and
        // katakana do in the next row.
        QTest::newRow("ja voicing kept") << "ja_JP"
                                         << "がっこう"
                                         << "かっこう" << false;
        QTest::newRow("ja hiragana is not katakana") << "ja_JP"
                                                     << "ひらがな"
                                                     << "ヒラガナ" << false;
        QTest::newRow("ja kanji") << "ja_JP"
                                  << "日本語の勉強"
                                  << "勉強" << true;
        QTest::newRow("tr dotted capital") << "tr_TR"
                                           << "İstanbul"
                                           << "istanbul" << true;
        QTest::newRow("tr dotless") << "tr_TR"
                                    << "ILIK"
                                    << "ılık" << true;
    }
    void contains()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, expected);
        // Each row picks its own locale, since QLocale is built from the row's name string.
        QCOMPARE(localizedStandardContains(text, query, QLocale(locale)), expected);
    }

    void standardCompare_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        // Digit runs compare by numeric value, so 2 sorts before 10; a character-by-character
        // comparison would put "10" first.
        QTest::newRow("numbers by value") << "en_US"
                                          << "Lesson 2"
                                          << "Lesson 10" << -1;
        // Strings that differ only in case compare equal, giving sign 0.
        QTest::newRow("case ignored") << "en_US"
                                      << "song"
                                      << "Song" << 0;
        QTest::newRow("C locale numbers") << "C"
                                          << "Track 9"
                                          << "track 10" << -1;
        QTest::newRow("letters") << "en_US"
                                 << "apple"
                                 << "Banana" << -1;
        // In German, Ä sorts with A and so before B.
        QTest::newRow("de umlaut sorts with a") << "de_DE"
                                                << "Äpfel"
                                                << "Birnen" << -1;
        // The unaccented form sorts before the accented one.
        QTest::newRow("fr accent after plain") << "fr_FR"
                                               << "cote"
                                               << "côte" << -1;
        // Chinese is expected in pinyin order, where 阿 (a) precedes 波 (bo).
        QTest::newRow("zh pinyin order") << "zh_CN"
                                         << "阿"
                                         << "波" << -1;
        QTest::newRow("ja kana order") << "ja_JP"
                                       << "あ"
                                       << "か" << -1;
    }
    void standardCompare()
    {
        QFETCH(QString, locale);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int result = localizedStandardCompare(a, b, QLocale(locale));
        // Only the sign of the result is checked; (r > 0) - (r < 0) maps any int to -1, 0 or 1,
        // e.g. -7 gives 0 - 1 = -1.
        QCOMPARE((result > 0) - (result < 0), sign);
        // Swapping the arguments must flip the sign, so every ordering is checked in both
        // directions and an equal pair must stay 0.
        const int reverse = localizedStandardCompare(b, a, QLocale(locale));
        QCOMPARE((reverse > 0) - (reverse < 0), -sign);
    }

    void caseInsensitiveEquals_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("case") << "Song"
                              << "sONG" << true;
        // Unlike localizedStandardContains, this check does not fold accents, and leading blanks
        // make the strings differ.
        QTest::newRow("accents count") << "cafe"
                                       << "café" << false;
        QTest::newRow("blanks count") << " song"
                                      << "song" << false;
        QTest::newRow("different") << "song"
                                   << "songs" << false;
        QTest::newRow("german") << "STRASSE"
                                << "strasse" << true;
        QTest::newRow("chinese") << "电影"
                                 << "电影" << true;
    }
    void caseInsensitiveEquals()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        // Every row uses en_US; only the strings vary in this table.
        QCOMPARE(localizedCaseInsensitiveEquals(a, b, QLocale("en_US")), equal);
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestLocaleText)
#include "tst_locale_text.moc"
