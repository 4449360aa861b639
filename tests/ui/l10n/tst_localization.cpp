// Lookup with fallback, formatting, error texts and display names in the interface language.
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"

#include "ai/CredentialStore.h"
#include "model/AIProviderConfig.h"
#include "model/ProjectEnums.h"
#include "store/LostChanges.h"
#include "support/LumaroError.h"

#include <QTest>
#include <stdexcept>

using namespace lumaro;

Q_DECLARE_METATYPE(lumaro::LumaroLanguage)

namespace {

// Short aliases that keep the data rows readable; throughout these tables system_ gives the same
// results as English.
constexpr auto system_ = LumaroLanguage::system;
constexpr auto english = LumaroLanguage::english;
constexpr auto zh = LumaroLanguage::chineseSimplified;
constexpr auto ja = LumaroLanguage::japanese;

// Turns a row's variant list into format arguments: strings stay text and every other value is
// taken as a 64-bit integer, so { 2, 9, "歌" } becomes two numbers and one string.
QList<FormatArg> toArgs(const QVariantList& values)
{
    QList<FormatArg> args;
    for (const QVariant& v : values) {
        if (v.typeId() == QMetaType::QString)
            args.append(v.toString());
        else
            args.append(v.toLongLong());
    }
    return args;
}

} // namespace

class LocalizationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Lookup matches the key exactly, so apostrophe style, letter case, the dots in place of an
    // ellipsis and trailing spaces all count. A miss returns the key unchanged in every language,
    // and System and English return the key itself.
    void lookup_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("english") << english << u"Play"_qs << u"Play"_qs;
        QTest::newRow("system is english") << system_ << u"Play"_qs << u"Play"_qs;
        QTest::newRow("zh") << zh << u"Play"_qs << u"播放"_qs;
        QTest::newRow("ja") << ja << u"Play"_qs << u"再生"_qs;
        QTest::newRow("key with quotes") << ja << u"%d results for \"%@\""_qs << u"%d件の結果が「%@」に一致"_qs;
        QTest::newRow("curly apostrophe") << zh << u"Couldn’t process clips."_qs << u"无法处理片段。"_qs;
        // Near misses are other texts: they come back as given.
        QTest::newRow("straight apostrophe") << zh << u"Couldn't process clips."_qs << u"Couldn't process clips."_qs;
        QTest::newRow("other case") << ja << u"play"_qs << u"play"_qs;
        QTest::newRow("three dots") << ja << u"Testing %@..."_qs << u"Testing %@..."_qs;
        QTest::newRow("trailing space") << zh << u"Play "_qs << u"Play "_qs;
        // One row per language for a key that no table holds, tagged "missing in" plus the
        // language's raw value; each must return the key as given.
        for (LumaroLanguage language : { system_, english, zh, ja }) {
            const QByteArray tag = "missing in " + rawValue(language).toUtf8();
            QTest::newRow(tag.constData()) << language << u"AI provider request failed (HTTP 500)."_qs
                                           << u"AI provider request failed (HTTP 500)."_qs;
        }
        // An empty key gives an empty result, not some entry of the table.
        QTest::newRow("empty") << zh << QString() << QString();
    }

    // The member function and the two free overloads, one taking QString and one taking a UTF-8 C
    // string, must all give the same text.
    void lookup()
    {
        QFETCH(LumaroLanguage, language);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LumaroLocalization::localized(text, language), expected);
        QCOMPARE(localized(language, text), expected);
        QCOMPARE(localized(language, text.toUtf8().constData()), expected);
    }

    void lookupResultIsIndependent()
    {
        // The table's text is handed out without a copy; changing the result must not touch the table.
        QString first = localized(zh, "Play");
        // Appending makes this string detach from any data it shares; the lookup after it shows
        // that the stored entry still reads unchanged.
        first.append(u'!');
        QCOMPARE(localized(zh, "Play"), u"播放"_qs);
    }

    // Rows cover several cases: translations that reorder or reword around the numbers; %02d,
    // which pads 7 to 07 but leaves 123 whole; %%, which gives a single percent sign; numbers
    // printed without group separators, as 1234567 is; and %@ filled with text alongside %d
    // numbers.
    void format_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("expected");

        const QVariantList threeOfTwelve { 3, 12 };
        QTest::newRow("order en") << english << u"Clip %d of %d"_qs << threeOfTwelve << u"Clip 3 of 12"_qs;
        QTest::newRow("order system") << system_ << u"Clip %d of %d"_qs << threeOfTwelve << u"Clip 3 of 12"_qs;
        QTest::newRow("order zh") << zh << u"Clip %d of %d"_qs << threeOfTwelve << u"第 3 个，共 12 个"_qs;
        QTest::newRow("order ja") << ja << u"Clip %d of %d"_qs << threeOfTwelve << u"クリップ 3 / 12"_qs;
        QTest::newRow("two digits en") << english << u"Clip %02d"_qs << QVariantList { 7 } << u"Clip 07"_qs;
        QTest::newRow("two digits zh") << zh << u"Clip %02d"_qs << QVariantList { 7 } << u"片段 07"_qs;
        QTest::newRow("two digits wide") << ja << u"Clip %02d"_qs << QVariantList { 123 } << u"クリップ 123"_qs;
        QTest::newRow("percent en") << english << u"%d%% learned"_qs << QVariantList { 40 } << u"40% learned"_qs;
        QTest::newRow("percent zh") << zh << u"%d%% learned"_qs << QVariantList { 40 } << u"已学习 40%"_qs;
        QTest::newRow("percent ja") << ja << u"%d%% learned"_qs << QVariantList { 40 } << u"40% 学習済み"_qs;
        QTest::newRow("no grouping") << ja << u"%d tokens"_qs << QVariantList { 1234567 } << u"1234567 トークン"_qs;
        QTest::newRow("text and number") << zh << u"%d of %d projects match \"%@\"."_qs
                                         << QVariantList { 2, 9, u"歌"_qs } << u"2/9 个项目匹配“歌”。"_qs;
        // A learner's text is never a template.
        QTest::newRow("literal argument")
            << zh << u"%@ deleted."_qs << QVariantList { u"50%% %@ %d"_qs } << u"50%% %@ %d 已删除。"_qs;
        // Substitution is a single pass, so an argument that itself holds %@ or m%d is inserted as
        // it stands; the Japanese text also moves the third argument into full-width brackets.
        QTest::newRow("literal two") << ja << u"%@ / %@ at %@"_qs
                                     << QVariantList { u"%@"_qs, u"m%d"_qs, u"https://x"_qs }
                                     << u"%@ / m%d（https://x）"_qs;
        // A key without a translation is still formatted through its own placeholders, so 5 fills
        // %d.
        QTest::newRow("missing key formats as given") << zh << u"Rows: %d"_qs << QVariantList { 5 } << u"Rows: 5"_qs;
    }

    void format()
    {
        QFETCH(LumaroLanguage, language);
        QFETCH(QString, key);
        QFETCH(QVariantList, args);
        QFETCH(QString, expected);
        QCOMPARE(lumaro::format(language, key, toArgs(args)), expected);
    }

    void formatTakesLiterals()
    {
        // Plain C string keys and braced argument lists are taken directly, with no QString or
        // FormatArg written out.
        QCOMPARE(lumaro::format(ja, "Clip %d of %d", { 3, 12 }), u"クリップ 3 / 12"_qs);
        QCOMPARE(lumaro::format(zh, "Pronounce with %@", { u"Cherry"_qs }), u"使用 Cherry 朗读"_qs);
    }

    void errorDescription_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << english << u"Couldn’t process clips."_qs;
        QTest::newRow("system") << system_ << u"Couldn’t process clips."_qs;
        QTest::newRow("zh") << zh << u"无法处理片段。"_qs;
        QTest::newRow("ja") << ja << u"クリップを処理できませんでした。"_qs;
    }

    void errorDescription()
    {
        QFETCH(LumaroLanguage, language);
        QFETCH(QString, expected);
        // failedToProcessClips maps to its translation in Chinese and Japanese; System gives the
        // English description, as English does.
        QCOMPARE(localizedErrorDescription(language, LumaroError(LumaroError::Kind::failedToProcessClips)), expected);
    }

    void everyOwnErrorMessageIsTranslated()
    {
        // Walks the kinds numbered 0 up to failedToGenerateSpeech. In both Chinese and Japanese,
        // each kind's text must differ from its English description, and a failure reports the
        // untranslated description.
        for (int k = 0; k <= int(LumaroError::Kind::failedToGenerateSpeech); ++k) {
            const LumaroError error { LumaroError::Kind(k) };
            for (LumaroLanguage language : { zh, ja })
                QVERIFY2(
                    localizedErrorDescription(language, error) != error.description(), qPrintable(error.description()));
        }
        // Credential errors of three kinds are checked in Japanese only, one of each, against
        // their English descriptions.
        for (const auto& error : { KeychainCredentialError::unexpectedStatus(-25300),
                 KeychainCredentialError::interactionNotAllowed(), KeychainCredentialError::invalidData() }) {
            QVERIFY2(localizedErrorDescription(ja, error) != error.description(), qPrintable(error.description()));
        }
    }

    void foreignErrorsStayAsTheyAre()
    {
        // Errors that carry a service's or the system's own text are not translated. The HTTP
        // message loses its surrounding spaces, and a std::runtime_error or a DecodingError passes
        // its message through as it is.
        const auto failed = LumaroError::aiProviderRequestFailed(401, u"  Invalid key  "_qs);
        QCOMPARE(localizedErrorDescription(zh, failed), u"AI provider request failed (HTTP 401): Invalid key"_qs);
        QCOMPARE(localizedErrorDescription(ja, std::runtime_error("Disk full")), u"Disk full"_qs);
        QCOMPARE(
            localizedErrorDescription(zh, DecodingError(u"Caption file is empty."_qs)), u"Caption file is empty."_qs);
    }

    void formattedError_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // The %@ in the translated opening is filled with the error's own localized description,
        // so opening and error both appear in the chosen language.
        const QString update = u"Couldn’t update captions. %@"_qs;
        const int empty = int(LumaroError::Kind::emptyCaptionFile);
        QTest::newRow("en") << english << update << empty << u"Couldn’t update captions. The caption file is empty."_qs;
        QTest::newRow("zh") << zh << update << empty << u"无法更新字幕。字幕文件为空。"_qs;
        QTest::newRow("ja") << ja << update << empty << u"字幕を更新できませんでした。字幕ファイルが空です。"_qs;
        // An error that only repeats the opening is said once.
        const QString analysis = u"Couldn’t generate vocabulary analysis. %@"_qs;
        // Here the error's description would only repeat the opening, so the %@ and the space
        // before it are dropped and the translated opening appears once.
        const int failed = int(LumaroError::Kind::failedToAnalyzeClip);
        QTest::newRow("en, repeated") << english << analysis << failed << u"Couldn’t generate vocabulary analysis."_qs;
        QTest::newRow("zh, repeated") << zh << analysis << failed << u"无法生成词汇分析。"_qs;
        QTest::newRow("ja, repeated") << ja << analysis << failed << u"単語解析を生成できませんでした。"_qs;
    }

    void formattedError()
    {
        QFETCH(LumaroLanguage, language);
        QFETCH(QString, format);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        QCOMPARE(lumaro::formattedError(language, format, LumaroError(LumaroError::Kind(kind))), expected);
    }

    void formattedErrorInsertsLiterally()
    {
        // A service's message that looks like a template stays as it came.
        const auto failed = LumaroError::aiProviderRequestFailed(400, u"bad %@ at 100%% %d"_qs);
        // The translated opening takes the error's text in place of %@, but the %@, %% and %d
        // inside that text stay literal, and the provider's part remains in English.
        QCOMPARE(lumaro::formattedError(zh, "Couldn’t complete this action. %@", failed),
            u"无法完成操作。AI provider request failed (HTTP 400): bad %@ at 100%% %d"_qs);
    }

    // The start's word on changes it could not take, with the newest change it took (in local time,
    // as in every language) or without one; in English it is the store's own text, byte for byte.
    void lostChanges_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en, dated") << english << true
                                   << u"Changes made after 2026-12-15 02:59:53 couldn’t be recovered when Lumaro "
                                      "started: the change journal is damaged."_qs;
        QTest::newRow("zh, dated") << zh << true
                                   << u"Lumaro 启动时无法恢复 2026-12-15 02:59:53 之后的更改：更改记录已损坏。"_qs;
        QTest::newRow("ja, dated")
            << ja << true
            << u"Lumaro の起動時に 2026-12-15 02:59:53 より後の変更を復元できませんでした。変更の記録が破損しています。"_qs;
        QTest::newRow("en, undated")
            << english << false
            << u"Some changes couldn’t be recovered when Lumaro started: the change journal is damaged."_qs;
        QTest::newRow("zh, undated") << zh << false << u"Lumaro 启动时有部分更改无法恢复：更改记录已损坏。"_qs;
        QTest::newRow("ja, undated")
            << ja << false << u"Lumaro の起動時に一部の変更を復元できませんでした。変更の記録が破損しています。"_qs;
    }

    void lostChanges()
    {
        QFETCH(LumaroLanguage, language);
        QFETCH(bool, dated);
        QFETCH(QString, expected);
        LostChanges lost;
        // The newest change is set from a local time with milliseconds and stored in UTC; the
        // message shows it in local time to the second, so the 640 ms do not appear.
        if (dated)
            lost.newest = QDateTime(QDate(2026, 12, 15), QTime(2, 59, 53, 640), Qt::LocalTime).toUTC();
        QCOMPARE(localizedLostChanges(language, lost), expected);
        // In English the localized text must equal the store's own LostChanges::message exactly.
        if (language == english)
            QCOMPARE(lost.message(), expected);
    }

    // Names of the language options: Chinese and Japanese each name themselves in their own
    // script, other combinations use the interface language, and System reads as English.
    void languageOptionNames_data()
    {
        QTest::addColumn<LumaroLanguage>("language");
        QTest::addColumn<LumaroLanguage>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh-Hans in ja") << ja << zh << u"簡体字中国語"_qs;
        QTest::newRow("zh-Hans in en") << english << zh << u"Chinese (Simplified)"_qs;
        QTest::newRow("zh-Hans in system") << system_ << zh << u"Chinese (Simplified)"_qs;
        QTest::newRow("zh-Hans in zh") << zh << zh << u"简体中文"_qs;
        QTest::newRow("system in en") << english << system_ << u"System"_qs;
        QTest::newRow("english in en") << english << english << u"English"_qs;
        QTest::newRow("japanese in en") << english << ja << u"Japanese"_qs;
        QTest::newRow("japanese in ja") << ja << ja << u"日本語"_qs;
        QTest::newRow("english in zh") << zh << english << u"英语"_qs;
    }

    void languageOptionNames()
    {
        QFETCH(LumaroLanguage, language);
        QFETCH(LumaroLanguage, option);
        QFETCH(QString, expected);
        QCOMPARE(localizedDisplayName(language, option), expected);
    }

    void enumerationNames()
    {
        const QStringList statusNames { u"Not Ready"_qs, u"Ready to Process"_qs, u"Processing"_qs, u"Completed"_qs,
            u"Failed"_qs };
        const QStringList shortLabels { u"setup"_qs, u"ready"_qs, u"processing"_qs, u"complete"_qs, u"failed"_qs };
        // allCases gives the statuses in enum order and the English lists are compared by index,
        // so the lists must follow the enum's order and have as many entries.
        const auto statuses = allCases<ProcessStatus>();
        QCOMPARE(statuses.size(), statusNames.size());
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            QCOMPARE(localizedDisplayName(statuses[i], english), statusNames[i]);
            QCOMPARE(localizedShortLabel(statuses[i], system_), shortLabels[i]);
            // Chinese and Japanese display names and short labels must equal a plain lookup of the
            // English text and must differ from it, so each status has an entry in both tables.
            for (LumaroLanguage language : { zh, ja }) {
                QCOMPARE(localizedDisplayName(statuses[i], language), localized(language, statusNames[i]));
                QVERIFY(localizedDisplayName(statuses[i], language) != statusNames[i]);
                QCOMPARE(localizedShortLabel(statuses[i], language), localized(language, shortLabels[i]));
                QVERIFY(localizedShortLabel(statuses[i], language) != shortLabels[i]);
            }
        }
        // Spot checks pin actual translations for a status, a short label, media types and
        // provider purposes, and the English names used for System.
        QCOMPARE(localizedDisplayName(ProcessStatus::completed, ja), u"完了"_qs);
        QCOMPARE(localizedShortLabel(ProcessStatus::notReady, zh), u"待设置"_qs);
        QCOMPARE(localizedDisplayName(MediaFileType::audio, english), u"Audio"_qs);
        QCOMPARE(localizedDisplayName(MediaFileType::video, zh), u"视频"_qs);
        QCOMPARE(localizedDisplayName(MediaFileType::audio, ja), u"オーディオ"_qs);
        QCOMPARE(localizedDisplayName(AIProviderPurpose::wordClips, system_), u"Vocabulary analysis"_qs);
        QCOMPARE(localizedDisplayName(AIProviderPurpose::textToSpeech, english), u"Text-to-speech"_qs);
        QCOMPARE(localizedDisplayName(AIProviderPurpose::wordClips, zh), u"词汇分析"_qs);
        QCOMPARE(localizedDisplayName(AIProviderPurpose::textToSpeech, ja), u"音声合成"_qs);
    }
};

QTEST_GUILESS_MAIN(LocalizationTest)
#include "tst_localization.moc"
