#pragma once

#include "support/LumaroLanguage.h"

#include <QObject>
#include <QString>
#include <memory>

class QTranslator;

namespace lumaro {

class KeyValueStore;

// The interface language of the views. The stored value under "defaults.appLanguage" is read on
// every call, never kept for the run, so a window built after a change speaks the new language.
// Qt's own translations (stock dialogs, standard buttons) follow Chinese and Japanese.
class LanguageService : public QObject {
    Q_OBJECT

public:
    // `defaults` must outlive the service.
    explicit LanguageService(KeyValueStore& defaults, QObject* parent = nullptr);
    ~LanguageService() override;

    // The stored language; nothing stored or an unknown text gives english, a stored "system" stays system.
    LumaroLanguage language() const;

    // Stores the raw value; emits languageChanged and follows with Qt's translations when it changed.
    void setLanguage(LumaroLanguage language);

    // Installs (or removes) Qt's translations for the stored language on the running application.
    // The application calls it once at start; setLanguage keeps them in step afterwards. The
    // glyph forms of the kit follow languageChanged (the application connects them).
    void applyQtTranslations();

    // The Qt translation catalogue for a language ("qtbase_zh_CN", "qtbase_ja"), empty for English.
    static QString qtTranslationCatalogue(LumaroLanguage language);
    // The catalogue this service has installed, empty when none is.
    QString installedQtTranslation() const { return m_installedCatalogue; }

Q_SIGNALS:
    void languageChanged(lumaro::LumaroLanguage language);

private:
    KeyValueStore& m_defaults;
    std::unique_ptr<QTranslator> m_qtTranslator;
    QString m_installedCatalogue;
};

} // namespace lumaro
