#pragma once

#include "support/LumaroLanguage.h"
#include "support/RawEnum.h"

#include <QString>

namespace lumaro {

struct ClipProject;

// The sections of the library page. Projects that are processing or failed appear under `all` only.
enum class LibraryFilter { all, complete, ready, setup };

template <> struct RawEnumTraits<LibraryFilter> {
    static constexpr std::array<RawCase<LibraryFilter>, 4> cases { {
        { LibraryFilter::all, "all" },
        { LibraryFilter::complete, "complete" },
        { LibraryFilter::ready, "ready" },
        { LibraryFilter::setup, "setup" },
    } };
};

// Whether the section lists the project.
bool includes(LibraryFilter filter, const ClipProject& project);
// "All Projects", "Finished", "Ready", "Setup", translated.
QString pageTitle(LibraryFilter filter, LumaroLanguage language);
// The section's summary line: `all` counts every project in the store, the others the ones listed.
QString pageSubtitle(LibraryFilter filter, int projectCount, int totalCount, LumaroLanguage language);

} // namespace lumaro
