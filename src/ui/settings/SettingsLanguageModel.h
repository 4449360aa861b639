#pragma once

#include "support/LumaroLanguage.h"

#include <QObject>
#include <QString>

namespace lumaro {

class KeyValueStore;
class LanguageService;

// The interface language as the settings panel sees it: the text stored under
// "defaults.appLanguage" ("english" when nothing is stored), read afresh on every call.
class SettingsLanguageModel : public QObject {
    Q_OBJECT
public:
    // `defaults` must outlive the model; `service` may be null.
    SettingsLanguageModel(KeyValueStore& defaults, LanguageService* service, QObject* parent = nullptr);
    ~SettingsLanguageModel() override;

    // The stored raw text, "english" when absent.
    QString appLanguageCode() const;
    // The stored language; an unknown text reads as english, a stored "system" stays system.
    LumaroLanguage interfaceLanguage() const;
    // "en", "zh-Hans" or "ja".
    QString locale() const;
    // What the language menu shows as chosen: "english" where "system" is stored, else the stored text.
    QString languageSelection() const;
    // The language of languageSelection(), english when it names none.
    LumaroLanguage selectedLanguage() const;

    // Stores the raw text; when that changes the language code, posts "LumaroLanguageChanged" and
    // emits languageChanged(). Choosing the language already chosen posts nothing.
    void setLanguageSelection(const QString& raw);
    void choose(LumaroLanguage language);

Q_SIGNALS:
    // The stored language changed, here or in another window.
    void languageChanged();

private:
    KeyValueStore& m_defaults;
    LanguageService* m_service;
    bool m_posting = false;
    quint64 m_observer = 0;
};

} // namespace lumaro
