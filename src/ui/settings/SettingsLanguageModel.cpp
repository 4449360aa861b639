/*
 * Reads and writes the interface language kept in a key-value store, and keeps windows in step
 * through the command center's language-changed notification. Every getter reads the store afresh.
 * setLanguageSelection applies the language to the optional service, stores the raw text, and
 * posts and emits only when the effective code changed. m_posting lets the observer skip this
 * model's own post, so the signal fires once.
 */
#include "ui/settings/SettingsLanguageModel.h"

#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"
#include "ui/l10n/LanguageService.h"

namespace lumaro {

SettingsLanguageModel::SettingsLanguageModel(KeyValueStore& defaults, LanguageService* service, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_service(service)
{
    // Another window may change the language too; follow it without posting again.
    m_observer = CommandCenter::defaultCenter().addObserver(
        CommandName::lumaroLanguageChanged, this, [this](const CommandNotification&) {
            if (!m_posting)
                Q_EMIT languageChanged();
        });
}

SettingsLanguageModel::~SettingsLanguageModel()
{
    // Removing the observer keeps its lambda, which captures this, from running after the model is
    // gone.
    CommandCenter::defaultCenter().removeObserver(m_observer);
}

QString SettingsLanguageModel::appLanguageCode() const
{
    return m_defaults.string(DefaultsKey::appLanguage).value_or(QStringLiteral("english"));
}

LumaroLanguage SettingsLanguageModel::interfaceLanguage() const
{
    return fromRaw<LumaroLanguage>(appLanguageCode()).value_or(LumaroLanguage::english);
}

QString SettingsLanguageModel::locale() const
{
    return localeIdentifier(interfaceLanguage());
}

QString SettingsLanguageModel::languageSelection() const
{
    const QString code = appLanguageCode();
    // A stored "system" shows as English in the menu, while interfaceLanguage still reads it as
    // system.
    return code == QLatin1String("system") ? QStringLiteral("english") : code;
}

LumaroLanguage SettingsLanguageModel::selectedLanguage() const
{
    return fromRaw<LumaroLanguage>(languageSelection()).value_or(LumaroLanguage::english);
}

void SettingsLanguageModel::setLanguageSelection(const QString& raw)
{
    // Nothing stored reads as "english": choosing English then changes nothing that shows.
    const bool changed = appLanguageCode() != raw;
    const auto language = fromRaw<LumaroLanguage>(raw);
    if (m_service && language)
        m_service->setLanguage(*language); // also keeps Qt's own translations in step
    // Compares against the optional stored value, not the defaulted code. With nothing stored,
    // choosing "english" still writes it, yet posts nothing.
    if (m_defaults.string(DefaultsKey::appLanguage) != raw)
        m_defaults.setValue(DefaultsKey::appLanguage, raw);
    if (!changed)
        return;
    // Raised around the post so that the observer, if it runs during it, emits nothing; the signal
    // follows once below.
    m_posting = true;
    CommandCenter::defaultCenter().post(CommandName::lumaroLanguageChanged);
    m_posting = false;
    Q_EMIT languageChanged();
}

void SettingsLanguageModel::choose(LumaroLanguage language)
{
    setLanguageSelection(rawValue(language));
}

} // namespace lumaro
