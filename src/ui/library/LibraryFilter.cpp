/*
 * Decides which projects each library section lists, and gives each section its translated title
 * and its summary line. All three functions switch on the four filters and fall back to false or
 * an empty string for any other value.
 */
#include "ui/library/LibraryFilter.h"

#include "model/ClipProject.h"
#include "ui/l10n/LumaroLocalization.h"

namespace lumaro {

bool includes(LibraryFilter filter, const ClipProject& project)
{
    switch (filter) {
    case LibraryFilter::all:
        return true;
    case LibraryFilter::complete:
        return project.processStatus == ProcessStatus::completed;
    case LibraryFilter::ready:
        return project.processStatus == ProcessStatus::readyToProcess;
    case LibraryFilter::setup:
        return project.processStatus == ProcessStatus::notReady;
    }
    // Reached only with a value outside the four enumerators, such as one cast from an int; the
    // project is then left out.
    return false;
}

QString pageTitle(LibraryFilter filter, LumaroLanguage language)
{
    switch (filter) {
    case LibraryFilter::all:
        return localized(language, "All Projects");
    case LibraryFilter::complete:
        return localized(language, "Finished");
    case LibraryFilter::ready:
        return localized(language, "Ready");
    case LibraryFilter::setup:
        return localized(language, "Setup");
    }
    return {};
}

QString pageSubtitle(LibraryFilter filter, int projectCount, int totalCount, LumaroLanguage language)
{
    switch (filter) {
    case LibraryFilter::all:
        // Only `all` reads totalCount. With 12 projects in the store and 3 listed, `all` reports
        // 12, while `ready` with 3 listed reports 3.
        return format(language, "%d projects in your learning library", { totalCount });
    case LibraryFilter::complete:
        return format(language, "%d projects with generated clips", { projectCount });
    case LibraryFilter::ready:
        return format(language, "%d projects ready for caption processing", { projectCount });
    case LibraryFilter::setup:
        return format(language, "%d projects still waiting on source files", { projectCount });
    }
    return {};
}

} // namespace lumaro
