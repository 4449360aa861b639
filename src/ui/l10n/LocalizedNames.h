#pragma once

#include "support/LumaroLanguage.h"

#include <QString>

// Display names of the project enumerations and the provider purpose in the interface language:
// the English names looked up in the translation tables.
namespace lumaro {

enum class ProcessStatus;
enum class MediaFileType;
enum class AIProviderPurpose;

// "Not Ready", "Ready to Process", "Processing", "Completed", "Failed".
QString localizedDisplayName(ProcessStatus status, LumaroLanguage language);
// "setup", "ready", "processing", "complete", "failed".
QString localizedShortLabel(ProcessStatus status, LumaroLanguage language);
// "Audio", "Video".
QString localizedDisplayName(MediaFileType type, LumaroLanguage language);
// "Vocabulary analysis", "Text-to-speech".
QString localizedDisplayName(AIProviderPurpose purpose, LumaroLanguage language);

} // namespace lumaro
