#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

namespace lumaro {

// The user-defaults layer: small values under string keys. One store per "suite".
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const { return value(key).has_value(); }

    // Typed reads: no value, or a value of another type, gives nothing.
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> bytes(const QString& key) const;
};

// An INI file under the XDG config folder; `suite` names the file ("Lumaro" for the standard one).
class SettingsKeyValueStore : public KeyValueStore {
public:
    explicit SettingsKeyValueStore(const QString& suite = QStringLiteral("Lumaro"));
    // A store on an explicit file (tests, snapshot mode).
    static std::unique_ptr<SettingsKeyValueStore> atPath(const QString& iniPath);
    ~SettingsKeyValueStore() override;

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QString fileName() const;

private:
    SettingsKeyValueStore(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> m_settings;
};

// In memory, for tests.
class MemoryKeyValueStore : public KeyValueStore {
public:
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace lumaro
