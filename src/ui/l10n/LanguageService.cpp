/*
 * Stores the interface language and keeps Qt's own translator in step with it. Reads go straight
 * to the key-value store each time; setLanguage writes the raw value, then calls
 * applyQtTranslations, which swaps one owned QTranslator on the application, and only then emits
 * languageChanged. The catalogue installed last is remembered, so repeated applies with an
 * unchanged language do nothing.
 */
#include "ui/l10n/LanguageService.h"

#include "support/DefaultsKey.h"
#include "support/KeyValueStore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace lumaro {

LanguageService::LanguageService(KeyValueStore& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

LanguageService::~LanguageService()
{
    // The translator is taken off the application before the unique_ptr deletes it, so the
    // application holds no pointer to a deleted translator.
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator.get());
}

LumaroLanguage LanguageService::language() const
{
    return currentLumaroLanguage(m_defaults);
}

void LanguageService::setLanguage(LumaroLanguage language)
{
    const std::optional<QString> stored = m_defaults.string(DefaultsKey::appLanguage);
    const QString raw = rawValue(language);
    // Compared as raw text: writing the same stored string again neither stores nor signals.
    if (stored == raw)
        return;
    // Read before the write, so the comparison below sees the old parsed language.
    const LumaroLanguage before = this->language();
    m_defaults.setValue(DefaultsKey::appLanguage, raw);
    // Runs before the signal, so slots already see Qt's stock texts in the new language.
    applyQtTranslations();
    // An unknown stored text already read as english: storing "english" over it changes no text.
    if (before != language)
        Q_EMIT languageChanged(language);
}

QString LanguageService::qtTranslationCatalogue(LumaroLanguage language)
{
    switch (language) {
    case LumaroLanguage::chineseSimplified:
        return QStringLiteral("qtbase_zh_CN");
    case LumaroLanguage::japanese:
        return QStringLiteral("qtbase_ja");
    case LumaroLanguage::system:
    case LumaroLanguage::english:
        break;
    }
    return {};
}

void LanguageService::applyQtTranslations()
{
    const QString catalogue = qtTranslationCatalogue(language());
    // An unchanged catalogue, including empty to empty for english and system, leaves the
    // installed translator as it is.
    if (catalogue == m_installedCatalogue)
        return;
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_qtTranslator.reset();
    }
    m_installedCatalogue.clear();
    // By here nothing is installed; english, system or a missing application end with no Qt
    // translator.
    if (catalogue.isEmpty() || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    // Missing catalogues (package not installed) leave the stock dialogs in English.
    if (!translator->load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    // State is recorded only after a successful load, so a failed load leaves the catalogue empty
    // and a later call tries again.
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
    m_installedCatalogue = catalogue;
}

} // namespace lumaro
