#pragma once

namespace lumaro {

// Installs, once for the run, what screen readers learn of the kit's own controls: the icon-only
// buttons by the name of their symbol, the segmented switcher as tabs with the selected one
// marked, sidebar rows as buttons with their selected state, and toasts as alerts that say their
// kind. The kit's widgets call it when they are built.
void installKitAccessibility();

} // namespace lumaro
