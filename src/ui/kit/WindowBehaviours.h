#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QSplitter;
class QToolBar;

namespace lumaro {

// Whether a window shows full screen; no window is not full screen.
bool windowIsFullScreen(const QWidget* window);

// An invisible child that keeps a Boolean equal to its window's full-screen state. The value is
// written on the next turn of the event loop, never while the state is being reported; a report
// equal to the current value writes nothing. It follows its window when moved to another one.
class WindowFullScreenReader : public QWidget {
    Q_OBJECT
public:
    explicit WindowFullScreenReader(bool isFullScreen, QWidget* parent = nullptr);
    ~WindowFullScreenReader() override;

    bool isFullScreen() const { return m_isFullScreen; }
    QWidget* observedWindow() const { return m_observedWindow; }
    // Re-reads the window and reports its state (the screen calls it when it rebuilds).
    void refresh();

Q_SIGNALS:
    void isFullScreenChanged(bool isFullScreen);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateObservedWindow();
    void reportState();

    bool m_isFullScreen;
    QPointer<QWidget> m_observedWindow;
};

// The work of the sidebar pinning on one window: the first pane of every side-by-side splitter is
// held at 240 (or its own larger minimum), cannot collapse and takes the library backdrop colour,
// as does the window once a splitter is found; tool bar actions that would toggle the sidebar are
// emptied, disabled and hidden.
class PinnedLibrarySidebarWindowBehaviorInstaller {
public:
    PinnedLibrarySidebarWindowBehaviorInstaller() = delete;

    static constexpr int pinnedWidth = 240;
    static constexpr double dividerTolerance = 0.5;

    // The larger of the pane's own minimum and 240: both its minimum and its maximum.
    static int pinnedThickness(int currentMinimum);
    // Where the divider goes: the splitter's width, at least 0 and at most 240.
    static double firstPaneTarget(double splitterWidth);
    // Moves only for a positive target more than half a pixel away from the pane's width.
    static bool needsDividerMove(double target, double firstPaneWidth);
    // "NSToolbarToggleSidebarItemIdentifier", or any name containing "toggleSidebar".
    static bool isSidebarToggleItem(const QString& identifier);

    // One pass over the window; returns whether a splitter was found.
    static bool pinLibrarySidebarSplitBehavior(QWidget* window);
    static bool pinSplitViews(QWidget* root);
    static void pinFirstSplitItem(QSplitter* splitter);
    static void pinFirstSplitSubview(QSplitter* splitter);
    static void applyLibrarySidebarBackdrop(QSplitter* splitter);
    static void concealSidebarToggleItems(QWidget* window);
    static void concealSidebarToggleItem(QAction* action);
};

// An invisible child of the main window's content that pins the library sidebar and applies the
// pinning again whenever the window becomes active, a splitter moves or resizes, an action is
// added to a tool bar, or the screen changes `updateKey`. Each trigger applies at once and on
// the next two turns of the event loop. It takes no clicks.
class PinnedLibrarySidebarWindowBehavior : public QWidget {
    Q_OBJECT
public:
    explicit PinnedLibrarySidebarWindowBehavior(const QString& updateKey = {}, QWidget* parent = nullptr);
    ~PinnedLibrarySidebarWindowBehavior() override;

    QString updateKey() const { return m_updateKey; }
    // Any call applies again, as every update of the view does.
    void setUpdateKey(const QString& updateKey);
    void scheduleApply();
    int applyCount() const { return m_applyCount; }
    QWidget* observedWindow() const { return m_observedWindow; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyOnce();
    void observeWindowIfNeeded();
    void observeToolbarsIfNeeded();
    void observeSplitViewsIfNeeded(QWidget* root);
    void removeObservers();

    QString m_updateKey;
    QPointer<QWidget> m_observedWindow;
    // Held as plain objects: they may be part-way through their own destruction when this one goes.
    QList<QPointer<QObject>> m_observedToolbars;
    QList<QPointer<QObject>> m_observedSplitters;
    bool m_isApplyScheduled = false;
    bool m_isApplying = false;
    int m_applyCount = 0;
};

} // namespace lumaro
