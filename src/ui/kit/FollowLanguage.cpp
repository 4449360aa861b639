/*
 * Applies the language service's current interface language to the kit style at once, then
 * reapplies it on every languageChanged signal.
 */
#include "ui/kit/FollowLanguage.h"

#include "ui/kit/LumaroStyle.h"
#include "ui/l10n/LanguageService.h"

namespace lumaro {

void lumaroFollowLanguage(LanguageService& service)
{
    LumaroStyle::setInterfaceLanguage(service.language());
    QObject::connect(&service, &LanguageService::languageChanged, &service,
        [](LumaroLanguage language) { LumaroStyle::setInterfaceLanguage(language); });
}

} // namespace lumaro
