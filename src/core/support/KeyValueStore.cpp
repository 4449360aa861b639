/*
 * Implements the defaults layer two ways: an INI file read and written through QSettings, saved to
 * disk after each change, and a hash in memory. The typed reads in the base class work on whatever
 * value() the concrete store returns.
 */
#include "support/KeyValueStore.h"

#include <QSettings>
#include <QStandardPaths>

namespace lumaro {

std::optional<QString> KeyValueStore::string(const QString& key) const
{
    const auto v = value(key);
    // The check is on the stored type, so no toString() conversion is tried: a value held as
    // another type, such as a number, gives nothing.
    if (!v || v->typeId() != QMetaType::QString)
        return std::nullopt;
    return v->toString();
}

std::optional<QByteArray> KeyValueStore::bytes(const QString& key) const
{
    const auto v = value(key);
    if (!v || v->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v->toByteArray();
}

// The standard file is <generic config folder>/<suite>/defaults.ini, so suite "Lumaro" reads and
// writes .../Lumaro/defaults.ini.
SettingsKeyValueStore::SettingsKeyValueStore(const QString& suite)
    : m_settings(std::make_unique<QSettings>(
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + suite + u"/defaults.ini",
          QSettings::IniFormat))
{
}

SettingsKeyValueStore::SettingsKeyValueStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

std::unique_ptr<SettingsKeyValueStore> SettingsKeyValueStore::atPath(const QString& iniPath)
{
    return std::unique_ptr<SettingsKeyValueStore>(
        new SettingsKeyValueStore(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)));
}

SettingsKeyValueStore::~SettingsKeyValueStore() = default;

std::optional<QVariant> SettingsKeyValueStore::value(const QString& key) const
{
    // contains() tells a missing key apart from a stored value that is itself empty.
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key);
}

void SettingsKeyValueStore::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    // Written to the file at once, so each setValue or remove costs one file write.
    m_settings->sync();
}

void SettingsKeyValueStore::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

QString SettingsKeyValueStore::fileName() const
{
    return m_settings->fileName();
}

std::optional<QVariant> MemoryKeyValueStore::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace lumaro
