// Integrity of the two translation tables: same keys in the same order, byte-exact key list,
// the same format specifiers in every row, the given translations as written, and each language's
// own punctuation; and every interface text the code looks up by a literal is a key.
#include "ui/l10n/LumaroLocalization.h"

#include "support/Text.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace lumaro;

namespace {

// 423 keys; FNV-1a 64 over the UTF-8 keys, each followed by a line feed, in table order.
constexpr qsizetype expectedKeyCount = 423;
// Compared as hex text in keyListIsByteExact. A changed, added, removed or reordered key changes
// this hash, so it and expectedKeyCount move together with the tables.
constexpr quint64 expectedKeyListHash = 0x5adede00851c6fa7;

// One row of givenRows: an English key and the exact text each table must return for it. The views
// refer to static u"" literals, which lets the array be constexpr.
struct GivenRow {
    QStringView english;
    QStringView zhHans;
    QStringView ja;
};

// Rows whose translations are fixed: every key with a format specifier or the product's name.
// clang-format off
constexpr GivenRow givenRows[] = {
    {u"About Lumaro", u"关于 Lumaro", u"Lumaroについて"},
    {u"Hide Lumaro", u"隐藏 Lumaro", u"Lumaroを非表示"},
    {u"Quit Lumaro", u"退出 Lumaro", u"Lumaroを終了"},
    {u"Open Lumaro", u"打开 Lumaro", u"Lumaroを開く"},
    {u"Show Lumaro", u"显示 Lumaro", u"Lumaroを表示"},
    {u"Lumaro Playback", u"Lumaro 播放", u"Lumaro再生"},
    {u"This deletes projects, copied media, captions, notes, and progress stored by Lumaro on this Mac.", u"这会删除此 Mac 上 Lumaro 存储的项目、已复制的媒体、字幕、笔记和进度。", u"この Mac の Lumaro に保存されているプロジェクト、コピー済みメディア、字幕、メモ、進捗を削除します。"},
    {u"Importing replaces the current Lumaro library on this Mac.", u"导入会替换此 Mac 上当前的 Lumaro 资料库。", u"読み込むと、この Mac の現在の Lumaro ライブラリが置き換えられます。"},
    {u"No %@ provider configured.", u"未配置 %@ 服务商。", u"%@ プロバイダが設定されていません。"},
    {u"%@ is now your default %@ provider.", u"%@ 已设为默认 %@ 服务商。", u"%@ をデフォルトの %@ プロバイダにしました。"},
    {u"%@ updated.", u"%@ 已更新。", u"%@ を更新しました。"},
    {u"%@ added.", u"%@ 已添加。", u"%@ を追加しました。"},
    {u"Testing %@…", u"正在测试 %@…", u"%@ をテスト中…"},
    {u"%@ connected successfully.", u"%@ 连接成功。", u"%@ に接続できました。"},
    {u"%@ deleted.", u"%@ 已删除。", u"%@ を削除しました。"},
    {u"Couldn’t complete this action. %@", u"无法完成操作。%@", u"この操作を完了できませんでした。%@"},
    {u"%@ at %@", u"%@ 位于 %@", u"%@（%@）"},
    {u"%@ / %@ at %@", u"%@ / %@ 位于 %@", u"%@ / %@（%@）"},
    {u"%@ - API key needs re-entry", u"%@ - 需要重新输入 API 密钥", u"%@ - API キーの再入力が必要です"},
    {u"Make Default for %@", u"设为默认 %@ 服务商", u"%@ のデフォルトにする"},
    {u"Delete %@? This removes this API provider and its saved API key from this Mac.", u"要删除 %@ 吗？这会从此 Mac 移除该 API 服务商及其保存的 API 密钥。", u"%@ を削除しますか？この API プロバイダと保存済み API キーがこの Mac から削除されます。"},
    {u"Delete %@? This removes this API provider and its saved API key from this device.", u"要删除 %@ 吗？这会从此设备移除该 API 服务商及其保存的 API 密钥。", u"%@ を削除しますか？この API プロバイダと保存済み API キーがこのデバイスから削除されます。"},
    {u"Use as default %@ provider", u"设为默认 %@ 服务商", u"デフォルトの %@ プロバイダとして使う"},
    {u"Add %@ Provider", u"添加 %@ 服务商", u"%@ プロバイダを追加"},
    {u"Edit %@ Provider", u"编辑 %@ 服务商", u"%@ プロバイダを編集"},
    {u"This will remove the project and all copied media, captions, notes, and progress from Lumaro storage.", u"这会从 Lumaro 存储中删除该项目，以及已复制的媒体、字幕、笔记和学习进度。", u"プロジェクトと、Lumaro ストレージ内のコピー済みメディア、字幕、メモ、進捗がすべて削除されます。"},
    {u"This removes \"%@\" from this project.", u"这会从此项目移除“%@”。", u"このプロジェクトから「%@」を削除します。"},
    {u"%d results for \"%@\"", u"%d 个结果匹配“%@”", u"%d件の結果が「%@」に一致"},
    {u"%d projects", u"%d 个项目", u"%d件のプロジェクト"},
    {u"%d of %d projects match \"%@\".", u"%d/%d 个项目匹配“%@”。", u"%d/%d件のプロジェクトが「%@」に一致します。"},
    {u"%d projects tagged \"%@\".", u"%d 个项目带有“%@”标签。", u"%d件のプロジェクトに「%@」タグが付いています。"},
    {u"%d tokens", u"%d 个 Token", u"%d トークン"},
    {u"%@ - %@", u"%@ - %@", u"%@ - %@"},
    {u"last %@", u"上次 %@", u"前回 %@"},
    {u"LUMARO", u"LUMARO", u"LUMARO"},
    {u"%d projects in your learning library", u"学习资料库中有 %d 个项目", u"学習ライブラリに%d件のプロジェクトがあります"},
    {u"%d projects with generated clips", u"%d 个项目已生成片段", u"クリップ生成済みのプロジェクトが%d件あります"},
    {u"%d projects ready for caption processing", u"%d 个项目可处理字幕", u"字幕処理の準備ができているプロジェクトが%d件あります"},
    {u"%d projects still waiting on source files", u"%d 个项目仍在等待源文件", u"ソースファイル待ちのプロジェクトが%d件あります"},
    {u"%d generated projects ready to study.", u"%d 个已生成项目可学习。", u"生成済みの%d件のプロジェクトを学習できます。"},
    {u"%d projects can be processed.", u"%d 个项目可处理。", u"%d件のプロジェクトを処理できます。"},
    {u"%d projects are still being prepared.", u"%d 个项目仍在准备中。", u"%d件のプロジェクトを準備中です。"},
    {u"Clip %02d", u"片段 %02d", u"クリップ %02d"},
    {u"Current API: %@", u"当前 API：%@", u"現在の API：%@"},
    {u"Current API: %@ needs an updated API key.", u"当前 API：%@ 需要更新 API 密钥。", u"現在の API：%@ の API キーを更新してください。"},
    {u"%d clips", u"%d 个片段", u"%d件のクリップ"},
    {u"Clip %d of %d", u"第 %d 个，共 %d 个", u"クリップ %d / %d"},
    {u"Couldn’t generate vocabulary analysis. %@", u"无法生成词汇分析。%@", u"単語解析を生成できませんでした。%@"},
    {u"Couldn’t generate speech audio. %@", u"无法生成语音音频。%@", u"音声を生成できませんでした。%@"},
    {u"Pronounce with %@", u"使用 %@ 朗读", u"%@ で発音"},
    {u"%d%% learned", u"已学习 %d%%", u"%d%% 学習済み"},
    {u"Caption %d needs text.", u"第 %d 条字幕需要填写文本。", u"字幕 %d にテキストが必要です。"},
    {u"Caption %d needs a start time.", u"第 %d 条字幕需要开始时间。", u"字幕 %d に開始時刻が必要です。"},
    {u"Caption %d has an invalid time range.", u"第 %d 条字幕的时间范围无效。", u"字幕 %d の時間範囲が無効です。"},
    {u"Caption %d must start after the previous caption.", u"第 %d 条字幕必须晚于上一条字幕开始。", u"字幕 %d は前の字幕より後に開始する必要があります。"},
    {u"Couldn’t update captions. %@", u"无法更新字幕。%@", u"字幕を更新できませんでした。%@"},
    {u"Caption %d", u"字幕 %d", u"字幕 %d"},
    {u"%d captions selected", u"已选择 %d 条字幕", u"%d件の字幕を選択中"},
    {u"Changes made after %@ couldn’t be recovered when Lumaro started: the change journal is damaged.", u"Lumaro 启动时无法恢复 %@ 之后的更改：更改记录已损坏。", u"Lumaro の起動時に %@ より後の変更を復元できませんでした。変更の記録が破損しています。"},
    {u"Some changes couldn’t be recovered when Lumaro started: the change journal is damaged.", u"Lumaro 启动时有部分更改无法恢复：更改记录已损坏。", u"Lumaro の起動時に一部の変更を復元できませんでした。変更の記録が破損しています。"},
};
// clang-format on

QStringList specifiers(QStringView text)
{
    // The specifiers the tables may use are %02d, %@, %d and the escaped percent %%. The pattern
    // is compiled once, as a function-local static. For "%d%% learned" the result is ["%d", "%%"].
    static const QRegularExpression pattern(QStringLiteral("%(?:02d|@|d|%)"));
    QStringList out;
    // globalMatch scans left to right without overlapping, so the list keeps the order in which
    // the specifiers appear. Callers compare whole lists, so a translation must use the same
    // specifiers in the same order, e.g. "%@ at %@" against "%@（%@）".
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        out.append(it.next().captured());
    return out;
}

// Removes every recognised specifier. Any % left afterwards is one the tables do not allow: "%1$@"
// or "%s" keep their %.
QString withoutSpecifiers(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral("%(?:02d|@|d|%)"));
    return text.toString().remove(pattern);
}

// The two languages that have tables; English and system have none, which englishHasNoTable
// checks.
const LumaroLanguage translated[] = { LumaroLanguage::chineseSimplified, LumaroLanguage::japanese };

// The C++ text of a string literal's body (escapes as the compiler reads them).
QString literalText(QStringView body)
{
    // Walks the literal body character by character. A backslash consumes the next character.
    QString text;
    for (qsizetype i = 0; i < body.size(); ++i) {
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (body[i] != u'\\' || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        // \n and \t become the control characters; any other escaped character, such as \" or \\,
        // stands for itself. So the body Say \"hi\" yields Say "hi".
        const QChar escaped = body[++i];
        text += escaped == u'n' ? QChar(u'\n') : escaped == u't' ? QChar(u'\t') : escaped;
    }
    return text;
}

// Every text that the code hands to localized, format or formattedError as a literal (adjacent
// literals joined), with where it stands.
QList<std::pair<QString, QString>> literalKeysInSources()
{
    // The call, an optional language argument, then one or more adjacent literals.
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:localized|format|formattedError)\s*\(\s*(?:[^,;"(){}]{1,80}(?:\(\))?,\s*)?(?:QStringLiteral\(\s*)?((?:u8?"(?:[^"\\]|\\.)*"\s*|"(?:[^"\\]|\\.)*"\s*)+))re"));
    // Captures the body between the quotes of each literal in the matched run, so a u or u8 prefix
    // does not become part of the key.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QList<std::pair<QString, QString>> found;
    // Walks every .cpp and .h file, subfolders included, in the src folder two levels above the
    // test data folder.
    QDirIterator files(QStringLiteral(LUMARO_TEST_DATA "/../../src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        // A file that cannot be opened is skipped, not reported.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The sources are read as UTF-8, so a curly apostrophe or ellipsis in a literal compares
        // equal to the same character in a key.
        const QString source = QString::fromUtf8(file.readAll());
        // Each match is one lookup call. Group 1 holds its run of adjacent literals, e.g.
        // localized(language, "Couldn’t " "save.") gives the run "Couldn’t " "save.".
        for (auto m = call.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            QString key;
            // Joins the run's literals into one key, as the compiler joins adjacent literals: the
            // run above becomes Couldn’t save.
            for (auto part = literal.globalMatch(match.capturedView(1)); part.hasNext();)
                key += literalText(part.next().capturedView(1));
            // The line number is one plus the count of line feeds before the match.
            const qsizetype line = source.left(match.capturedStart()).count(u'\n') + 1;
            // The location is the bare file name and line, e.g. LibraryPage.cpp:42, used in the
            // failure list.
            found.append({key, QFileInfo(path).fileName() + u':' + QString::number(line)});
        }
    }
    return found;
}

} // namespace

// Each slot checks one property of the Simplified Chinese and Japanese tables through
// LumaroLocalization::table and localized. Runs without widgets.
class TranslationTablesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void englishHasNoTable()
    {
        // English and system are served without a table, so both lookups must return empty ranges.
        QVERIFY(LumaroLocalization::table(LumaroLanguage::english).empty());
        QVERIFY(LumaroLocalization::table(LumaroLanguage::system).empty());
    }

    void sameKeysInSameOrder()
    {
        // Both tables are read fresh for each test; rows are compared by index, so order matters
        // as much as content.
        const auto zh = LumaroLocalization::table(LumaroLanguage::chineseSimplified);
        const auto ja = LumaroLocalization::table(LumaroLanguage::japanese);
        QCOMPARE(qsizetype(zh.size()), expectedKeyCount);
        QCOMPARE(qsizetype(ja.size()), expectedKeyCount);
        // Row i of the Japanese table must carry the same English key as row i of the Chinese one.
        for (size_t i = 0; i < zh.size(); ++i)
            QCOMPARE(ja[i].english.toString(), zh[i].english.toString());
    }

    void keyListIsByteExact()
    {
        const auto zh = LumaroLocalization::table(LumaroLanguage::chineseSimplified);
        QByteArray all;
        // The views refer to the table's own strings, so the set holds no copies.
        QSet<QStringView> seen;
        for (const TranslationEntry& row : zh) {
            // A duplicate key fails at its second occurrence, and the message names that key.
            QVERIFY2(!seen.contains(row.english), qPrintable(row.english.toString()));
            seen.insert(row.english);
            // Each key is encoded as UTF-8 and followed by a line feed, as the hash was defined,
            // so a changed character, an added key or a swapped pair all change the digest.
            all += row.english.toUtf8() + '\n';
        }
        // Both sides are compared as hex text so that a failure prints both values readably.
        QCOMPARE(hex16(fnv1a64(all)), hex16(expectedKeyListHash));

        // Spots that are easy to get wrong when typed.
        QCOMPARE(zh.front().english.toString(), QStringLiteral("About Lumaro"));
        QCOMPARE(zh.back().english.toString(),
            QStringLiteral("This project has no media file. Import one to play its clips."));
        // The second key uses three ASCII dots, while "Testing %@…" further down uses the single
        // ellipsis U+2026. The spot checks hold each form apart.
        QCOMPARE(zh[1].english.toString(), QStringLiteral("Check for Updates..."));
        QVERIFY(seen.contains(u"Couldn\u2019t process clips."));
        QVERIFY(seen.contains(u"Re-enter this provider\u2019s API key in Settings."));
        QVERIFY(seen.contains(u"Testing %@\u2026"));
        QVERIFY(seen.contains(u"%d of %d projects match \"%@\"."));
    }

    void everyRowKeepsItsSpecifiers()
    {
        // Runs over both translated tables. The location text "english -> translation" names the
        // failing row.
        for (LumaroLanguage language : translated) {
            for (const TranslationEntry& row : LumaroLocalization::table(language)) {
                const QByteArray where = row.english.toUtf8() + " -> " + row.translation.toUtf8();
                // An empty translation fails here even when the English key has no specifiers.
                QVERIFY2(!row.translation.isEmpty(), where.constData());
                QVERIFY2(specifiers(row.translation) == specifiers(row.english), where.constData());
                // No stray or positional specifier (%1$@, %s) hides in a translation.
                QVERIFY2(!withoutSpecifiers(row.translation).contains(u'%'), where.constData());
            }
        }
    }

    void ownPunctuation()
    {
        // Each translation must use its own language's punctuation instead of ASCII ? ! ( ) ;. The
        // Japanese "%@（%@）" passes because it uses full-width brackets.
        for (LumaroLanguage language : translated) {
            for (const TranslationEntry& row : LumaroLocalization::table(language)) {
                const QByteArray where = row.english.toUtf8() + " -> " + row.translation.toUtf8();
                const QStringView t = row.translation;
                for (QChar c : { u'?', u'!', u'(', u')', u';' })
                    QVERIFY2(!t.contains(c), where.constData());
                // The three-dot test comes before the full-stop test because "..." also ends in
                // ".". "Check for Updates..." must end in "…", not in "。".
                if (row.english.endsWith(u"...") || row.english.endsWith(u'\u2026'))
                    QVERIFY2(t.endsWith(u'\u2026'), where.constData());
                else if (row.english.endsWith(u'.'))
                    QVERIFY2(t.endsWith(u'\u3002'), where.constData());
                else if (row.english.endsWith(u'?'))
                    QVERIFY2(t.endsWith(u'\uff1f'), where.constData());
            }
        }
    }

    void statusNamesAreNotPartsOfEachOther()
    {
        // The library finds projects by a part of their status name: searching one status must
        // not also find another whose name contains it (準備未完了 holds 完了, "Completed").
        const char* statuses[] = { "Not Ready", "Ready to Process", "Processing", "Completed", "Failed" };
        // English is included, so the English names must not contain one another either. Five
        // names give 20 ordered pairs per language.
        for (LumaroLanguage language :
            { LumaroLanguage::english, LumaroLanguage::chineseSimplified, LumaroLanguage::japanese }) {
            for (const char* a : statuses) {
                for (const char* b : statuses) {
                    const QString nameA = LumaroLocalization::localized(a, language);
                    const QString nameB = LumaroLocalization::localized(b, language);
                    // qstrcmp compares the source strings, so a name is only ever tested against
                    // the other four, never against itself.
                    if (qstrcmp(a, b) != 0)
                        QVERIFY2(!nameA.contains(nameB, Qt::CaseInsensitive), qPrintable(nameA + u" ⊃ "_qs + nameB));
                }
            }
        }
    }

    // A text missing from the tables would silently show English.
    void everyLiteralLookedUpIsAKey()
    {
        // Reads the whole src tree once and reuses the result for both languages.
        const auto found = literalKeysInSources();
        // The scan itself still finds the calls (a broken pattern would find none and pass).
        QVERIFY2(found.size() > 200, qPrintable(QString::number(found.size())));
        // Each language's keys are checked on their own. The tables are meant to hold the same
        // keys, but this test does not depend on that.
        for (const LumaroLanguage language : {LumaroLanguage::chineseSimplified, LumaroLanguage::japanese}) {
            QSet<QStringView> keys;
            for (const TranslationEntry& entry : LumaroLocalization::table(language))
                keys.insert(entry.english);
            QStringList missing;
            // Every lookup is reported at its location, so the same missing key shows once per
            // call site.
            for (const auto& [key, where] : found) {
                if (!keys.contains(key))
                    missing << where + QStringLiteral(": \"") + key + u'"';
            }
            // All missing lookups are listed in one failure, one per line.
            QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        }
    }

    void givenTranslationsAsWritten_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("zhHans");
        QTest::addColumn<QString>("ja");
        // Each row is named by its English text, so a failing row reads as the key itself.
        for (const GivenRow& row : givenRows)
            QTest::newRow(row.english.toUtf8().constData())
                << row.english.toString() << row.zhHans.toString() << row.ja.toString();
        // One more row for a text whose translation is not given by the table above.
        QTest::newRow("language option in Japanese")
            << QStringLiteral("Chinese (Simplified)") << QStringLiteral("简体中文") << QStringLiteral("簡体字中国語");
    }

    void givenTranslationsAsWritten()
    {
        QFETCH(QString, english);
        QFETCH(QString, zhHans);
        QFETCH(QString, ja);
        // localized must return the written text exactly, character for character, in both
        // languages.
        QCOMPARE(LumaroLocalization::localized(english, LumaroLanguage::chineseSimplified), zhHans);
        QCOMPARE(LumaroLocalization::localized(english, LumaroLanguage::japanese), ja);
    }
};

// The tables need no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TranslationTablesTest)
#include "tst_translation_tables.moc"
