/*
 * Two invisible helper widgets watch their top-level window through event filters.
 * WindowFullScreenReader mirrors the window's full-screen state into a Boolean. It finds its
 * window again on a parent change or a show, and defers each write to a zero-delay timer.
 * PinnedLibrarySidebarWindowBehavior drives the static installer. Every trigger leads to
 * applyOnce, which first extends the observers to the window, its tool bars and its horizontal
 * splitters, then pins the splitters and conceals the sidebar toggles. Observed objects are held
 * by QPointer, so any already destroyed are skipped when the filters come off.
 */
#include "ui/kit/WindowBehaviours.h"

#include "ui/kit/LumaroStyle.h"

#include <QAction>
#include <QActionEvent>
#include <QEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lumaro {

namespace {

// The helpers must be widgets to sit in the window's tree, but with no mouse events, no focus and
// zero size they neither show nor take input.
void makeInvisibleChild(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setFixedSize(0, 0);
}

QList<QSplitter*> sideBySideSplitters(QWidget* root)
{
    QList<QSplitter*> result;
    if (!root)
        return result;
    // The root comes first when it is a splitter itself. findChildren then adds every splitter
    // below it at any depth.
    if (auto* own = qobject_cast<QSplitter*>(root))
        result << own;
    // Nested splitters count too, in the order a depth-first walk meets them.
    for (QSplitter* splitter : root->findChildren<QSplitter*>())
        result << splitter;
    // Vertical splitters are dropped, as is any splitter that is its own window, including a root
    // splitter that is the window.
    result.erase(std::remove_if(result.begin(), result.end(),
                     [](QSplitter* s) { return s->orientation() != Qt::Horizontal || s->isWindow(); }),
        result.end());
    return result;
}

} // namespace

bool windowIsFullScreen(const QWidget* window)
{
    return window && (window->windowState() & Qt::WindowFullScreen);
}

WindowFullScreenReader::WindowFullScreenReader(bool isFullScreen, QWidget* parent)
    : QWidget(parent)
    , m_isFullScreen(isFullScreen)
{
    makeInvisibleChild(this);
    refresh();
}

WindowFullScreenReader::~WindowFullScreenReader()
{
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
}

void WindowFullScreenReader::refresh()
{
    updateObservedWindow();
    reportState();
}

void WindowFullScreenReader::updateObservedWindow()
{
    // Without a parent, window() would return this widget itself. Using nullptr instead means an
    // orphaned reader watches nothing and reports not full screen.
    QWidget* current = parentWidget() ? window() : nullptr;
    if (current == m_observedWindow)
        return;
    // The filter moves rather than being added, so only one window is watched at a time.
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
    m_observedWindow = current;
    if (current)
        current->installEventFilter(this);
}

void WindowFullScreenReader::reportState()
{
    const bool reported = windowIsFullScreen(m_observedWindow);
    if (reported == m_isFullScreen)
        return;
    // Written on the next turn, never inside the report itself.
    QTimer::singleShot(0, this, [this, reported] {
        // This is checked again when the timer fires because several reports can be queued before
        // the first runs. After two reports of true, only the first timer emits.
        if (m_isFullScreen == reported)
            return;
        m_isFullScreen = reported;
        Q_EMIT isFullScreenChanged(reported);
    });
}

bool WindowFullScreenReader::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The base class handles the event first. A parent change can mean a different window, and a
    // show reports the current state.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        refresh();
    return handled;
}

bool WindowFullScreenReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_observedWindow && event->type() == QEvent::WindowStateChange) {
        updateObservedWindow();
        reportState();
    }
    // The filter only observes, so the window still receives every event.
    return false;
}

int PinnedLibrarySidebarWindowBehaviorInstaller::pinnedThickness(int currentMinimum)
{
    // A minimum of 300 gives 300; a minimum of 100 gives 240.
    return std::max(currentMinimum, pinnedWidth);
}

double PinnedLibrarySidebarWindowBehaviorInstaller::firstPaneTarget(double splitterWidth)
{
    // A non-finite width gives 0, which needsDividerMove treats as no move.
    if (!std::isfinite(splitterWidth))
        return 0;
    // A splitter 180 wide gives 180; one 1000 wide gives 240.
    return std::clamp(splitterWidth, 0.0, double(pinnedWidth));
}

bool PinnedLibrarySidebarWindowBehaviorInstaller::needsDividerMove(double target, double firstPaneWidth)
{
    // With a target of 240, a pane of 239.6 stays where it is, while a pane of 239 moves.
    return target > 0 && std::abs(firstPaneWidth - target) > dividerTolerance;
}

bool PinnedLibrarySidebarWindowBehaviorInstaller::isSidebarToggleItem(const QString& identifier)
{
    return identifier == QLatin1String("NSToolbarToggleSidebarItemIdentifier")
        || identifier.contains(QLatin1String("toggleSidebar"), Qt::CaseSensitive);
}

bool PinnedLibrarySidebarWindowBehaviorInstaller::pinLibrarySidebarSplitBehavior(QWidget* window)
{
    if (!window)
        return false;
    const ColorScheme scheme = LumaroStyle::colorScheme(window);
    const bool found = pinSplitViews(window);
    // The window's backdrop changes only when a splitter was found. Like the panes, it is fixed to
    // the scheme as it is at this moment.
    if (found) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, LumaroStyle::libraryChromeBackdrop(scheme));
        window->setPalette(palette);
    }
    return found;
}

bool PinnedLibrarySidebarWindowBehaviorInstaller::pinSplitViews(QWidget* root)
{
    const auto splitters = sideBySideSplitters(root);
    // For each splitter the backdrop comes first, then the pane's fixed width, then the divider's
    // position.
    for (QSplitter* splitter : splitters) {
        applyLibrarySidebarBackdrop(splitter);
        pinFirstSplitItem(splitter);
        if (splitter->count() > 1)
            pinFirstSplitSubview(splitter);
    }
    return !splitters.isEmpty();
}

void PinnedLibrarySidebarWindowBehaviorInstaller::pinFirstSplitItem(QSplitter* splitter)
{
    if (!splitter || splitter->count() == 0)
        return;
    QWidget* first = splitter->widget(0);
    const int thickness = pinnedThickness(first->minimumWidth());
    // Equal minimum and maximum fix the pane's width, so dragging the divider cannot resize it.
    first->setMinimumWidth(thickness);
    first->setMaximumWidth(thickness);
    splitter->setCollapsible(0, false);
    // A collapsed pane comes back.
    QList<int> sizes = splitter->sizes();
    // A first size of 0 means the pane is collapsed. Its width is taken from the second pane, not
    // below 0, so sizes [0, 800] become [240, 560]. When every size is 0, the splitter has not
    // been laid out yet and is left alone.
    if (!sizes.isEmpty() && sizes[0] == 0 && splitter->count() > 1) {
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        sizes[0] = thickness;
        sizes[1] = std::max(0, sizes[1] - thickness);
        if (total > 0)
            splitter->setSizes(sizes);
    }
}

void PinnedLibrarySidebarWindowBehaviorInstaller::pinFirstSplitSubview(QSplitter* splitter)
{
    if (!splitter || splitter->count() < 2)
        return;
    const double target = firstPaneTarget(splitter->width());
    const QList<int> sizes = splitter->sizes();
    if (!needsDividerMove(target, sizes.value(0)))
        return;
    QList<int> moved = sizes;
    const int wanted = int(std::lround(target));
    // The first two panes keep their combined size. In a splitter 1000 wide with sizes [200, 796],
    // the wanted width is 240 and the sizes become [240, 756].
    moved[1] = std::max(0, sizes[1] + sizes[0] - wanted);
    moved[0] = wanted;
    splitter->setSizes(moved);
}

void PinnedLibrarySidebarWindowBehaviorInstaller::applyLibrarySidebarBackdrop(QSplitter* splitter)
{
    if (!splitter || splitter->count() == 0)
        return;
    QWidget* first = splitter->widget(0);
    // Resolved to a fixed colour now, for the window's current appearance.
    QPalette palette = first->palette();
    palette.setColor(QPalette::Window, LumaroStyle::libraryChromeBackdrop(LumaroStyle::colorScheme(splitter)));
    first->setPalette(palette);
    // Without auto fill, the Window colour set in the palette would not be painted behind the
    // pane.
    first->setAutoFillBackground(true);
}

void PinnedLibrarySidebarWindowBehaviorInstaller::concealSidebarToggleItems(QWidget* window)
{
    if (!window)
        return;
    for (QToolBar* toolbar : window->findChildren<QToolBar*>()) {
        for (QAction* action : toolbar->actions())
            concealSidebarToggleItem(action);
    }
}

void PinnedLibrarySidebarWindowBehaviorInstaller::concealSidebarToggleItem(QAction* action)
{
    if (!action || !isSidebarToggleItem(action->objectName()))
        return;
    // Disabled so it cannot be triggered, and emptied as well as hidden.
    action->setEnabled(false);
    action->setText(QString());
    action->setIconText(QString());
    action->setToolTip(QString());
    action->setIcon(QIcon());
    action->setVisible(false);
}

PinnedLibrarySidebarWindowBehavior::PinnedLibrarySidebarWindowBehavior(const QString& updateKey, QWidget* parent)
    : QWidget(parent)
    , m_updateKey(updateKey)
{
    makeInvisibleChild(this);
    // Without a parent nothing is observed yet; the ParentChange event in event() starts the work
    // later.
    if (parent) {
        observeWindowIfNeeded();
        scheduleApply();
    }
}

PinnedLibrarySidebarWindowBehavior::~PinnedLibrarySidebarWindowBehavior()
{
    removeObservers();
}

void PinnedLibrarySidebarWindowBehavior::setUpdateKey(const QString& updateKey)
{
    m_updateKey = updateKey;
    scheduleApply();
}

void PinnedLibrarySidebarWindowBehavior::scheduleApply()
{
    // Each call applies at once. It then starts a chain of two zero-delay passes, unless a chain
    // is already pending, in which case only the immediate pass runs. The flag clears just before
    // the last pass, so a later trigger starts a new chain. The QPointer checks stop the chain if
    // this widget is gone.
    applyOnce();
    if (m_isApplyScheduled)
        return;
    m_isApplyScheduled = true;
    QPointer<PinnedLibrarySidebarWindowBehavior> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->applyOnce();
        QTimer::singleShot(0, self, [self] {
            if (!self)
                return;
            self->m_isApplyScheduled = false;
            self->applyOnce();
        });
    });
}

void PinnedLibrarySidebarWindowBehavior::applyOnce()
{
    // A pass resizes panes and changes palettes. Any call back into this method while it runs, for
    // example through the event filter, returns here at once.
    if (!parentWidget() || m_isApplying)
        return;
    m_isApplying = true;
    // Only passes that actually run are counted.
    ++m_applyCount;
    // Observers are extended before pinning, so tool bars and splitters added since the last pass
    // are watched from now on.
    observeWindowIfNeeded();
    observeToolbarsIfNeeded();
    QWidget* window = this->window();
    observeSplitViewsIfNeeded(window);
    PinnedLibrarySidebarWindowBehaviorInstaller::pinLibrarySidebarSplitBehavior(window);
    PinnedLibrarySidebarWindowBehaviorInstaller::concealSidebarToggleItems(window);
    m_isApplying = false;
}

void PinnedLibrarySidebarWindowBehavior::observeWindowIfNeeded()
{
    QWidget* current = parentWidget() ? window() : nullptr;
    if (current == m_observedWindow)
        return;
    // Moving to another window drops the tool bar and splitter observers as well. The next
    // applyOnce collects them again.
    removeObservers();
    m_observedWindow = current;
    if (current)
        current->installEventFilter(this);
}

void PinnedLibrarySidebarWindowBehavior::observeToolbarsIfNeeded()
{
    if (!m_observedWindow)
        return;
    for (QToolBar* toolbar : m_observedWindow->findChildren<QToolBar*>()) {
        // Each tool bar is filtered only once, however many passes run.
        if (m_observedToolbars.contains(static_cast<QObject*>(toolbar)))
            continue;
        m_observedToolbars << static_cast<QObject*>(toolbar);
        toolbar->installEventFilter(this);
    }
}

void PinnedLibrarySidebarWindowBehavior::observeSplitViewsIfNeeded(QWidget* root)
{
    for (QSplitter* splitter : sideBySideSplitters(root)) {
        if (m_observedSplitters.contains(static_cast<QObject*>(splitter)))
            continue;
        m_observedSplitters << static_cast<QObject*>(splitter);
        splitter->installEventFilter(this);
        // Like the filter, the splitterMoved connection is made once per splitter.
        connect(splitter, &QSplitter::splitterMoved, this, &PinnedLibrarySidebarWindowBehavior::scheduleApply);
    }
}

void PinnedLibrarySidebarWindowBehavior::removeObservers()
{
    if (m_observedWindow)
        m_observedWindow->removeEventFilter(this);
    for (const auto& toolbar : std::as_const(m_observedToolbars)) {
        if (toolbar)
            toolbar->removeEventFilter(this);
    }
    for (const auto& splitter : std::as_const(m_observedSplitters)) {
        if (splitter) {
            splitter->removeEventFilter(this);
            // Removes every connection from the splitter to this widget.
            disconnect(splitter, nullptr, this, nullptr);
        }
    }
    m_observedWindow = nullptr;
    m_observedToolbars.clear();
    m_observedSplitters.clear();
}

bool PinnedLibrarySidebarWindowBehavior::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) {
        observeWindowIfNeeded();
        scheduleApply();
    }
    return handled;
}

bool PinnedLibrarySidebarWindowBehavior::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_observedWindow) {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
            scheduleApply();
        else if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, this, [this] { applyOnce(); });
        return false;
    }
    if (event->type() == QEvent::ActionAdded && qobject_cast<QToolBar*>(watched)) {
        auto* added = static_cast<QActionEvent*>(event);
        // The new action is concealed right away, before the tool bar shows it. A deferred pass
        // then covers everything else.
        PinnedLibrarySidebarWindowBehaviorInstaller::concealSidebarToggleItem(added->action());
        QTimer::singleShot(0, this, [this] { applyOnce(); });
        return false;
    }
    // When a splitter resizes, the divider target is worked out again from its new width.
    if (event->type() == QEvent::Resize && qobject_cast<QSplitter*>(watched))
        scheduleApply();
    // Every event is passed on; the filter never consumes one.
    return false;
}

} // namespace lumaro
