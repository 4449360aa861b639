/*
 * Looks interface texts up in per-language hash tables and builds the formatting, error,
 * store-failure and language-name texts on top of that lookup. Each table is built lazily from the
 * static rows of LumaroLocalization::table and keyed by views into those rows, so lookups and
 * results copy no text. Every other function here ends in localized(), then fills arguments with
 * formatText where it has any.
 */
#include "ui/l10n/LumaroLocalization.h"

#include "store/LostChanges.h"
#include "store/StoreFileFailure.h"
#include "support/Error.h"

#include <QHash>

namespace lumaro {

namespace {

using TranslationMap = QHash<QStringView, QStringView>;

// Views point into the table's static rows, so the map holds no text of its own; for a repeated
// English key insert replaces the value, so the last row wins.
TranslationMap buildMap(std::span<const TranslationEntry> entries)
{
    TranslationMap map;
    map.reserve(qsizetype(entries.size()));
    for (const TranslationEntry& entry : entries)
        map.insert(entry.english, entry.translation);
    return map;
}

// Built on first use, once for the run; a run in English never builds either.
const TranslationMap& zhHans()
{
    // A function-local static: built once on first Chinese lookup, and C++ makes that first build
    // safe to race.
    static const TranslationMap map = buildMap(LumaroLocalization::table(LumaroLanguage::chineseSimplified));
    return map;
}

const TranslationMap& ja()
{
    static const TranslationMap map = buildMap(LumaroLocalization::table(LumaroLanguage::japanese));
    return map;
}

// The table's texts are static data: hand them out without a copy.
QString staticText(QStringView text)
{
    // fromRawData wraps the table's storage without copying; this relies on the rows living for
    // the whole run.
    return QString::fromRawData(text.data(), text.size());
}

} // namespace

QString LumaroLocalization::localized(QStringView text, LumaroLanguage language)
{
    const TranslationMap* map = nullptr;
    switch (language) {
    case LumaroLanguage::chineseSimplified:
        map = &zhHans();
        break;
    case LumaroLanguage::japanese:
        map = &ja();
        break;
    case LumaroLanguage::system:
    case LumaroLanguage::english:
        break;
    }
    // No map for system or english, and a missing key, both fall through to a copy of the input.
    if (map) {
        const auto it = map->constFind(text);
        if (it != map->constEnd())
            return staticText(it.value());
    }
    return text.toString();
}

QString format(LumaroLanguage language, QStringView key, std::initializer_list<FormatArg> args)
{
    return formatText(LumaroLocalization::localized(key, language), args);
}

QString format(LumaroLanguage language, QStringView key, const QList<FormatArg>& args)
{
    return formatText(LumaroLocalization::localized(key, language), args);
}

QString localizedErrorDescription(LumaroLanguage language, const std::exception& error)
{
    const auto* own = dynamic_cast<const Error*>(&error);
    // Error's own description is preferred; other exceptions give what() read as UTF-8.
    const QString description = own ? own->description() : QString::fromUtf8(error.what());
    return LumaroLocalization::localized(description, language);
}

QString formattedError(LumaroLanguage language, QStringView key, const std::exception& error)
{
    const QString description = localizedErrorDescription(language, error);
    // An error that only repeats the message's own opening ("Couldn’t generate vocabulary
    // analysis.") is said once, not twice.
    const QString opening = LumaroLocalization::localized(key, language).remove(QStringLiteral("%@")).trimmed();
    if (description.trimmed() == opening)
        return opening;
    return format(language, key, { description });
}

QString localizedStoreFileFailure(LumaroLanguage language, const StoreFileFailure& failure)
{
    // The lead stays English; only the description goes through the table.
    return StoreFileFailure::lead(failure.operation) + LumaroLocalization::localized(failure.description, language);
}

QString localizedLostChanges(LumaroLanguage language, const LostChanges& lost)
{
    // Without a newest date the message cannot name a time, so the dateless sentence is used.
    if (!lost.newest)
        return localized(
            language, "Some changes couldn’t be recovered when Lumaro started: the change journal is damaged.");
    return format(language,
        "Changes made after %@ couldn’t be recovered when Lumaro started: the change journal is damaged.",
        { lost.dateText() });
}

QString localizedDisplayName(LumaroLanguage language, LumaroLanguage option)
{
    // "English" is the starting name and stays for english or any value the switch does not list.
    QStringView name = u"English";
    switch (option) {
    case LumaroLanguage::system:
        name = u"System";
        break;
    case LumaroLanguage::english:
        break;
    case LumaroLanguage::chineseSimplified:
        name = u"Chinese (Simplified)";
        break;
    case LumaroLanguage::japanese:
        name = u"Japanese";
        break;
    }
    return LumaroLocalization::localized(name, language);
}

} // namespace lumaro
