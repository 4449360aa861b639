// The current interface language: read from the defaults on every call, stored and signalled on a
// change, with Qt's own translations following Chinese and Japanese.
#include "ui/l10n/LanguageService.h"

#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumaro;

// Lets the enum be used as a data column and read from a signal's recorded arguments through
// QVariant::value.
Q_DECLARE_METATYPE(lumaro::LumaroLanguage)

namespace {

// True when the compiled catalogue, the given name plus .qm, is present in Qt's own translations
// directory.
bool qtCatalogueInstalled(const QString& catalogue)
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u'/' + catalogue + u".qm"_qs);
}

// Asks for a stock button text in the context Qt's platform theme uses; it comes back as the
// English source until a Qt translator for that context is installed.
QString stockCancel()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

class LanguageServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Stored values map as follows: no value, unknown text, a different letter case and a
    // non-string value all read as English, while "system" is kept as its own choice and is not
    // folded into English.
    void storedValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<LumaroLanguage>("expected");
        QTest::newRow("nothing stored") << QVariant() << LumaroLanguage::english;
        QTest::newRow("system stays system") << QVariant(u"system"_qs) << LumaroLanguage::system;
        QTest::newRow("japanese") << QVariant(u"japanese"_qs) << LumaroLanguage::japanese;
        QTest::newRow("chinese") << QVariant(u"chineseSimplified"_qs) << LumaroLanguage::chineseSimplified;
        QTest::newRow("unknown text") << QVariant(u"klingon"_qs) << LumaroLanguage::english;
        QTest::newRow("other case") << QVariant(u"Japanese"_qs) << LumaroLanguage::english;
        QTest::newRow("not text") << QVariant(42) << LumaroLanguage::english;
    }

    void storedValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(LumaroLanguage, expected);
        MemoryKeyValueStore defaults;
        // An invalid QVariant means the key is left unset, which is not the same as storing an
        // empty value.
        if (stored.isValid())
            defaults.setValue(DefaultsKey::appLanguage, stored);
        LanguageService service(defaults);
        QCOMPARE(service.language(), expected);
    }

    // The service caches nothing: each call to language() reads the store again, so a write by
    // another party, or removal of the key, shows on the very next call.
    void readsTheStoreEveryTime()
    {
        MemoryKeyValueStore defaults;
        LanguageService service(defaults);
        QCOMPARE(service.language(), LumaroLanguage::english);
        // Another writer (the settings window of an older build, a second service) changes the value.
        defaults.setValue(DefaultsKey::appLanguage, u"japanese"_qs);
        QCOMPARE(service.language(), LumaroLanguage::japanese);
        // Removing the key brings back the English default, the same result as a store that never
        // held a value.
        defaults.remove(DefaultsKey::appLanguage);
        QCOMPARE(service.language(), LumaroLanguage::english);
    }

    // setLanguage writes the language's raw name to the store and emits languageChanged with the
    // new value, but only on a real change; the second call with Japanese below emits nothing.
    void setLanguageStoresAndSignals()
    {
        MemoryKeyValueStore defaults;
        LanguageService service(defaults);
        QSignalSpy changed(&service, &LanguageService::languageChanged);

        service.setLanguage(LumaroLanguage::japanese);
        QCOMPARE(defaults.string(DefaultsKey::appLanguage), std::optional<QString>(u"japanese"_qs));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<LumaroLanguage>(), LumaroLanguage::japanese);

        service.setLanguage(LumaroLanguage::japanese);
        QCOMPARE(changed.size(), 1);

        service.setLanguage(LumaroLanguage::system);
        QCOMPARE(defaults.string(DefaultsKey::appLanguage), std::optional<QString>(u"system"_qs));
        QCOMPARE(changed.size(), 2);
    }

    // Unreadable stored text reads as English, so setting English replaces the text with a proper
    // value. No signal is sent, because the language read is English both before and after.
    void unknownStoredTextIsReplacedQuietly()
    {
        MemoryKeyValueStore defaults;
        defaults.setValue(DefaultsKey::appLanguage, u"klingon"_qs);
        LanguageService service(defaults);
        QSignalSpy changed(&service, &LanguageService::languageChanged);
        service.setLanguage(LumaroLanguage::english);
        QCOMPARE(defaults.string(DefaultsKey::appLanguage), std::optional<QString>(u"english"_qs));
        QCOMPARE(changed.size(), 0); // the language read was english before and after
    }

    // The inner scope destroys the first store before the file is opened again, so the value read
    // back must have been written to the settings file and not merely held in memory.
    void persistsInTheSettingsFile()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"Lumaro.ini"_qs);
        {
            auto defaults = SettingsKeyValueStore::atPath(ini);
            LanguageService(*defaults).setLanguage(LumaroLanguage::chineseSimplified);
        }
        auto reopened = SettingsKeyValueStore::atPath(ini);
        QCOMPARE(LanguageService(*reopened).language(), LumaroLanguage::chineseSimplified);
    }

    // Catalogue names are fixed for each language, and English and System have none. The install
    // checks after this need Qt's catalogues on disk and are skipped without them.
    void qtTranslationsFollowTheLanguage()
    {
        QCOMPARE(LanguageService::qtTranslationCatalogue(LumaroLanguage::chineseSimplified), u"qtbase_zh_CN"_qs);
        QCOMPARE(LanguageService::qtTranslationCatalogue(LumaroLanguage::japanese), u"qtbase_ja"_qs);
        QVERIFY(LanguageService::qtTranslationCatalogue(LumaroLanguage::system).isEmpty());
        QVERIFY(LanguageService::qtTranslationCatalogue(LumaroLanguage::english).isEmpty());
        if (!qtCatalogueInstalled(u"qtbase_zh_CN"_qs) || !qtCatalogueInstalled(u"qtbase_ja"_qs))
            QSKIP("Qt's translations are not installed (package qt6-translations-l10n)");

        MemoryKeyValueStore defaults;
        defaults.setValue(DefaultsKey::appLanguage, u"chineseSimplified"_qs);
        {
            LanguageService service(defaults);
            // Creating the service installs no translator; only applyQtTranslations does, and it
            // picks the catalogue for the stored Chinese.
            QCOMPARE(stockCancel(), u"Cancel"_qs);
            service.applyQtTranslations();
            QCOMPARE(service.installedQtTranslation(), u"qtbase_zh_CN"_qs);
            QCOMPARE(stockCancel(), u"取消"_qs);

            // Once translations have been applied, each setLanguage swaps the installed catalogue.
            // Moving to System removes it, and stock texts read in English again.
            service.setLanguage(LumaroLanguage::japanese);
            QCOMPARE(service.installedQtTranslation(), u"qtbase_ja"_qs);
            QCOMPARE(stockCancel(), u"キャンセル"_qs);

            service.setLanguage(LumaroLanguage::system);
            QVERIFY(service.installedQtTranslation().isEmpty());
            QCOMPARE(stockCancel(), u"Cancel"_qs);

            // Leaves Japanese installed, so the check after the scope shows that the translator
            // goes away when the service is destroyed and not through a change of language.
            service.setLanguage(LumaroLanguage::japanese);
        }
        // A service that goes away takes its translator with it.
        QCOMPARE(stockCancel(), u"Cancel"_qs);
    }
};

QTEST_GUILESS_MAIN(LanguageServiceTest)
#include "tst_language_service.moc"
