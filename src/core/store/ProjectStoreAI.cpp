// Vocabulary analysis and speech audio of the store.
#include "store/ProjectStore.h"

namespace lumaro {

void ProjectStore::makeDefaultAIServicesIfNeeded()
{
}

} // namespace lumaro
