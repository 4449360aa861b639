#pragma once

#include <functional>

class QWidget;

namespace lumaro {

enum class DetailPage;
class PageGhost;

// The change from one page of the detail pane to the next, drawn as pictures: a picture of the
// page that goes covers the pane at once; once the new page has settled, its own picture goes
// under the leaving one and the two fade, or slide to and from the study screen.
class PageSlide {
public:
    // Which page the pane shows now.
    using ShownPage = std::function<QWidget*()>;

    PageSlide(QWidget* pane, ShownPage shownPage);

    // A picture of `leaving`, the page about to go, over its place in the pane; hidden until
    // `run` shows it.
    QWidget* cover(QWidget& leaving) const;
    // Shows `cover` over the new page and, a few turns of the event loop on, runs the motion from
    // `previous` to `page`.
    void run(QWidget* cover, DetailPage previous, DetailPage page) const;

private:
    // Takes the new page's picture `turnsLeft` turns of the event loop on, then runs the motion.
    void start(PageGhost* ghost, DetailPage previous, DetailPage page, int turnsLeft) const;

    QWidget* m_pane;
    ShownPage m_shownPage;
};

} // namespace lumaro
