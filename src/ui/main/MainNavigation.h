#pragma once

#include "playback/ProjectClipSelectionRequest.h"
#include "ui/library/LibraryFilter.h"
#include "ui/library/LumaroSearch.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace lumaro {

class ProjectPlaybackSession;
struct ClipProject;
struct ClipEntry;

// Where the back action of an opened project leads.
enum class ReturnDestination { library, search };

// The page the detail pane shows; it follows from the fields, never stored.
enum class DetailPage { usage, search, project, library };

// The back item of the toolbar.
enum class BackItem { none, studyScreen, tagPage };

// The main window's navigation state and its operations. Widget-free: the window draws it and
// animates the changes each operation reports. `projectExists` looks a project up in the store.
class MainNavigation {
public:
    explicit MainNavigation(std::function<bool(const QUuid&)> projectExists);

    // Fields.
    QString selectedProjectIDString;
    LibraryFilter selectedLibraryFilter = LibraryFilter::all;
    std::optional<QString> selectedLibraryTag;
    QString librarySearchText;
    bool isSearchPresented = false;
    bool isUsagePresented = false;
    LumaroSearchScope selectedSearchScope = LumaroSearchScope::all;
    std::optional<ProjectClipSelectionRequest> pendingClipSelectionRequest;
    ReturnDestination projectReturnDestination = ReturnDestination::library;
    std::optional<QString> searchResultTag;

    // Derived.
    std::optional<QUuid> selectedProjectID() const;
    bool hasActiveProject() const;
    bool isTagPagePresented() const;
    DetailPage detailPage() const;
    BackItem backItem() const;
    QString pinnedLibrarySidebarUpdateKey() const;

    // Operations; each returns whether it changed anything (an animated change follows).
    bool open(const QUuid& id, std::optional<ProjectClipSelectionRequest> request, ReturnDestination destination);
    bool showLibrary();
    bool showLibraryRoot();
    bool showSearchFromProjectDetail();
    bool showSearchFromTagPage();
    bool presentSearch();
    bool presentUsage();
    bool openSearchTag(const QString& tag);
    bool goBackFromTagPage();
    // The study screen's back action.
    bool studyScreenBack();
    // What Escape does on the page shown: the page's back action, or back to the library from
    // the search results and the usage history.
    bool escape();

    // The playback return card and its text.
    bool shouldShowPlaybackReturnCard(const QUuid& playingProjectID) const;

private:
    bool isAtLibraryRoot() const;
    std::function<bool(const QUuid&)> m_projectExists;
};

// What the application-wide session plays, from the store's copy of the project.
struct GlobalPlaybackContext {
    QUuid projectID;
    std::optional<QUuid> clipID;
    QString clipText;
    bool isFullVersionSelected = false;
};

// Nothing while the session is hidden, has no project or selection, or names a clip or project
// the store no longer has.
std::optional<GlobalPlaybackContext> globalPlaybackContext(
    const ProjectPlaybackSession& session, const std::function<std::optional<ClipProject>(const QUuid&)>& project);

// "Full media file", the clip's trimmed text, or "Clip" (untranslated text for the clip).
QString playbackReturnSubtitle(
    const GlobalPlaybackContext& context, const QString& fullMediaTitle, const QString& clipTitle);

// The card's click: a new request for the clip (none for the full version) and where back leads.
struct PlaybackReturnTarget {
    QUuid projectID;
    std::optional<ProjectClipSelectionRequest> request;
    ReturnDestination destination;
};
PlaybackReturnTarget playbackReturnTarget(const GlobalPlaybackContext& context, bool isSearchPresented);

// The six-part text that changes whenever the store's copy of the playing project changes in a way
// that matters to playback; the bare session id (or nothing) when the store has no such project.
QString playbackSyncSignature(const std::optional<QUuid>& sessionProjectID, const std::optional<ClipProject>& project);

// The fields playbackSyncSignature reads, kept and compared in place of the text, which lists every
// clip: every loop pass changes the store. They differ whenever the text does (and also for a time
// of -0 where it was 0).
class PlaybackSyncFields {
public:
    PlaybackSyncFields() = default;
    PlaybackSyncFields(const std::optional<QUuid>& sessionProjectID, const std::optional<ClipProject>& project);
    // True only when every field is as kept, to the bit: then the signature is the same.
    bool sameAs(const std::optional<QUuid>& sessionProjectID, const std::optional<ClipProject>& project) const;

private:
    bool m_valid = false;
    std::optional<QUuid> m_sessionProjectID;
    bool m_hasProject = false;
    QUuid m_projectID;
    std::optional<QString> m_mediaFilePath;
    quint64 m_playbackRate = 0;
    bool m_autoRepeat = false;
    bool m_difficultOnly = false;
    // Kept as shared: a later list is read only where it no longer shares this one's blocks.
    ClipList m_clips;
};

// Horizontal offset of a marquee line at `elapsed` seconds into its cycle: rests for `startDelay`,
// then moves left at `speed` until the repeated copy stands where the text began.
double scrollingTextOffset(double elapsed, double textWidth, double spacing, double speed, double startDelay);
// The line scrolls only when it is wider than its column by more than one point.
bool scrollingTextScrolls(double textWidth, double columnWidth, bool reduceMotion);

} // namespace lumaro
