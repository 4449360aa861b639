#pragma once

#include "support/Format.h"
#include "support/LumaroLanguage.h"

#include <QString>
#include <QStringView>
#include <exception>
#include <span>

// Interface texts are written in the code as their English originals; the English text is also the
// key of its translations. Functions that stand for a method of `LumaroLanguage` take the language
// first, as the receiver: localized(language, "Play"), format(language, "Clip %d of %d", {3, 12}).
namespace lumaro {

struct LostChanges;
struct StoreFileFailure;

// One row of a translation table.
struct TranslationEntry {
    QStringView english;
    QStringView translation;
};

class LumaroLocalization {
public:
    // The translation for `language`, or `text` itself: system and english never translate, and a
    // text missing from the table comes back unchanged.
    static QString localized(QStringView text, LumaroLanguage language);
    static QString localized(const char* utf8Text, LumaroLanguage language)
    {
        return localized(QString::fromUtf8(utf8Text), language);
    }

    // The rows of a table in their written order; empty for system and english.
    static std::span<const TranslationEntry> table(LumaroLanguage language);
};

inline QString localized(LumaroLanguage language, QStringView text)
{
    return LumaroLocalization::localized(text, language);
}
inline QString localized(LumaroLanguage language, const char* utf8Text)
{
    return LumaroLocalization::localized(utf8Text, language);
}

// Looks the format up, then fills %@ (text) and %d / %02d (whole numbers) in one pass. The
// arguments are inserted literally: a learner's or a service's text is never read as a template.
// The locales of the three languages ("en", "zh-Hans", "ja") write whole numbers alike (ASCII digits,
// no grouping), so filling in needs no locale of its own.
QString format(LumaroLanguage language, QStringView key, std::initializer_list<FormatArg> args);
QString format(LumaroLanguage language, QStringView key, const QList<FormatArg>& args);
inline QString format(LumaroLanguage language, const char* utf8Key, std::initializer_list<FormatArg> args)
{
    return format(language, QString::fromUtf8(utf8Key), args);
}

// The error's description passed through the table: the application's own messages (LumaroError,
// the credential store's errors) come back translated, any other text unchanged. A lumaro::Error
// gives description(); any other exception its what() read as UTF-8.
QString localizedErrorDescription(LumaroLanguage language, const std::exception& error);

// A key with one %@ filled with localizedErrorDescription(language, error).
QString formattedError(LumaroLanguage language, QStringView key, const std::exception& error);
inline QString formattedError(LumaroLanguage language, const char* utf8Key, const std::exception& error)
{
    return formattedError(language, QString::fromUtf8(utf8Key), error);
}

// A record-file failure of the store as a screen shows it: the operation's English lead (the
// store's messages have no translation) and the description through the table.
QString localizedStoreFileFailure(LumaroLanguage language, const StoreFileFailure& failure);

// The start's word on changes it could not take from the journal, the date as the store gives it.
QString localizedLostChanges(LumaroLanguage language, const LostChanges& lost);

// The name of a language option ("System", "English", "Chinese (Simplified)", "Japanese") in
// `language`: localizedDisplayName(japanese, chineseSimplified) is "簡体字中国語".
QString localizedDisplayName(LumaroLanguage language, LumaroLanguage option);

} // namespace lumaro
