/*
 * Turns project status, media type and provider purpose values into interface text. Each function
 * picks an English name, through the enum's own displayName or the short-label switch here, and
 * passes it through LumaroLocalization::localized, so an untranslated name comes back in English.
 */
#include "ui/l10n/LocalizedNames.h"

#include "model/AIProviderConfig.h"
#include "model/ProjectEnums.h"
#include "ui/l10n/LumaroLocalization.h"

namespace lumaro {

QString localizedDisplayName(ProcessStatus status, LumaroLanguage language)
{
    return LumaroLocalization::localized(displayName(status), language);
}

QString localizedShortLabel(ProcessStatus status, LumaroLanguage language)
{
    // "setup" is the starting label and stays for notReady or any value the switch does not list.
    QStringView label = u"setup";
    switch (status) {
    case ProcessStatus::notReady:
        break;
    case ProcessStatus::readyToProcess:
        label = u"ready";
        break;
    case ProcessStatus::processing:
        label = u"processing";
        break;
    case ProcessStatus::completed:
        label = u"complete";
        break;
    case ProcessStatus::failed:
        label = u"failed";
        break;
    }
    return LumaroLocalization::localized(label, language);
}

QString localizedDisplayName(MediaFileType type, LumaroLanguage language)
{
    return LumaroLocalization::localized(displayName(type), language);
}

QString localizedDisplayName(AIProviderPurpose purpose, LumaroLanguage language)
{
    return LumaroLocalization::localized(displayName(purpose), language);
}

} // namespace lumaro
