/*
 * Holds the main window's navigation as plain fields and derives from them which detail page and
 * back item to show. Each operation rewrites a set of fields and returns whether anything changed.
 * Pages take priority in this order: usage, search, an open project the store still has, then the
 * library, so a stale selected ID falls back to the library. Free helpers serve the playback
 * return card: one finds what the session plays in the store's copy of the project, others build
 * the card's subtitle and click target, and a signature string and a field snapshot detect
 * playback-relevant changes. The last two functions place a marquee line.
 */
#include "ui/main/MainNavigation.h"

#include "model/ClipProject.h"
#include "playback/ProjectPlaybackSession.h"
#include "support/Text.h"
#include "support/Uuid.h"

#include <bit>
#include <cmath>

namespace lumaro {

MainNavigation::MainNavigation(std::function<bool(const QUuid&)> projectExists)
    : m_projectExists(std::move(projectExists))
{
}

std::optional<QUuid> MainNavigation::selectedProjectID() const
{
    // The ID is kept as text and parsed on each call; callers treat nullopt as no project.
    return parseUuid(selectedProjectIDString);
}

bool MainNavigation::hasActiveProject() const
{
    const auto id = selectedProjectID();
    // The ID must parse and the store must still have the project. A selected ID whose project was
    // deleted counts as no active project.
    return id && m_projectExists(*id);
}

bool MainNavigation::isTagPagePresented() const
{
    // The tag page is the library with a tag selected, shown only when no page with higher
    // priority in detailPage applies.
    return !isSearchPresented && !isUsagePresented && !hasActiveProject() && selectedLibraryTag.has_value();
}

DetailPage MainNavigation::detailPage() const
{
    // The order of checks sets priority: usage over search, and both over an open project.
    if (isUsagePresented)
        return DetailPage::usage;
    if (isSearchPresented)
        return DetailPage::search;
    if (hasActiveProject())
        return DetailPage::project;
    return DetailPage::library;
}

BackItem MainNavigation::backItem() const
{
    // Mirrors detailPage: studyScreen applies only while the project page is what is shown.
    if (hasActiveProject() && !isSearchPresented && !isUsagePresented)
        return BackItem::studyScreen;
    if (isTagPagePresented())
        return BackItem::tagPage;
    return BackItem::none;
}

QString MainNavigation::pinnedLibrarySidebarUpdateKey() const
{
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    // Joins the five fields the pinned sidebar depends on with '|'. For example, no project with
    // search shown gives a key starting "|true|false|".
    return QStringList { selectedProjectIDString, flag(isSearchPresented), flag(isUsagePresented),
        rawValue(selectedLibraryFilter), selectedLibraryTag.value_or(QString()) }
        .join(QLatin1Char('|'));
}

bool MainNavigation::isAtLibraryRoot() const
{
    // Root means the library with no project, no overlay, no tag and the all filter. showLibrary
    // and showLibraryRoot return false here, so no animated change follows.
    return selectedProjectIDString.isEmpty() && !isSearchPresented && !isUsagePresented && !selectedLibraryTag
        && selectedLibraryFilter == LibraryFilter::all;
}

bool MainNavigation::open(
    const QUuid& id, std::optional<ProjectClipSelectionRequest> request, ReturnDestination destination)
{
    // An ID the store does not have changes nothing and reports false.
    if (!m_projectExists(id))
        return false;
    pendingClipSelectionRequest = std::move(request);
    projectReturnDestination = destination;
    isSearchPresented = false;
    isUsagePresented = false;
    const QString text = uuidText(id);
    // The ID is written only when it differs, but the call still reports true, since the request,
    // destination and overlays were just reset.
    if (selectedProjectIDString != text)
        selectedProjectIDString = text;
    return true;
}

bool MainNavigation::showLibrary()
{
    if (isAtLibraryRoot())
        return false;
    // Unlike showLibraryRoot, this keeps the filter and tag, so a selected tag page stays
    // selected.
    selectedProjectIDString.clear();
    isSearchPresented = false;
    isUsagePresented = false;
    pendingClipSelectionRequest.reset();
    projectReturnDestination = ReturnDestination::library;
    searchResultTag.reset();
    return true;
}

bool MainNavigation::showLibraryRoot()
{
    if (isAtLibraryRoot())
        return false;
    selectedProjectIDString.clear();
    isSearchPresented = false;
    isUsagePresented = false;
    selectedLibraryFilter = LibraryFilter::all;
    selectedLibraryTag.reset();
    pendingClipSelectionRequest.reset();
    projectReturnDestination = ReturnDestination::library;
    searchResultTag.reset();
    return true;
}

bool MainNavigation::showSearchFromProjectDetail()
{
    // Already showing search with no project, so there is nothing to change.
    if (selectedProjectIDString.isEmpty() && isSearchPresented)
        return false;
    selectedProjectIDString.clear();
    isSearchPresented = true;
    isUsagePresented = false;
    pendingClipSelectionRequest.reset();
    projectReturnDestination = ReturnDestination::library;
    searchResultTag.reset();
    return true;
}

bool MainNavigation::showSearchFromTagPage()
{
    // Already showing search with the all filter and no tag, so there is nothing to change.
    if (!selectedLibraryTag && selectedLibraryFilter == LibraryFilter::all && isSearchPresented)
        return false;
    selectedProjectIDString.clear();
    isSearchPresented = true;
    isUsagePresented = false;
    selectedLibraryFilter = LibraryFilter::all;
    selectedLibraryTag.reset();
    pendingClipSelectionRequest.reset();
    projectReturnDestination = ReturnDestination::library;
    searchResultTag.reset();
    return true;
}

bool MainNavigation::presentSearch()
{
    // Only the overlays change: the selected project, filter and tag stay as they are underneath,
    // and the two overlays exclude each other.
    if (isSearchPresented)
        return false;
    isSearchPresented = true;
    isUsagePresented = false;
    return true;
}

bool MainNavigation::presentUsage()
{
    if (isUsagePresented)
        return false;
    isUsagePresented = true;
    isSearchPresented = false;
    return true;
}

bool MainNavigation::openSearchTag(const QString& tag)
{
    pendingClipSelectionRequest.reset();
    projectReturnDestination = ReturnDestination::library;
    // Remembers that this tag page came from search; goBackFromTagPage compares against it.
    searchResultTag = tag;
    selectedLibraryFilter = LibraryFilter::all;
    selectedLibraryTag = tag;
    selectedProjectIDString.clear();
    isSearchPresented = false;
    isUsagePresented = false;
    // Always reports a change, even when the same tag was already shown.
    return true;
}

bool MainNavigation::goBackFromTagPage()
{
    // If another tag has since been selected, the saved tag no longer matches and back goes to the
    // library root instead of search.
    if (selectedLibraryTag == searchResultTag)
        return showSearchFromTagPage();
    return showLibraryRoot();
}

bool MainNavigation::studyScreenBack()
{
    // Uses the destination recorded by open or playbackReturnTarget.
    if (projectReturnDestination == ReturnDestination::search)
        return showSearchFromProjectDetail();
    return showLibrary();
}

bool MainNavigation::escape()
{
    // Project and tag pages use their own back actions. Only when there is no back item do the
    // search and usage overlays fall back to the library.
    switch (backItem()) {
    case BackItem::studyScreen:
        return studyScreenBack();
    case BackItem::tagPage:
        return goBackFromTagPage();
    case BackItem::none:
        break;
    }
    if (isSearchPresented || isUsagePresented)
        return showLibrary();
    return false;
}

bool MainNavigation::shouldShowPlaybackReturnCard(const QUuid& playingProjectID) const
{
    // With an overlay up, the project page is hidden, so the card shows. It is hidden only while
    // the page of the playing project itself is shown.
    if (isSearchPresented || isUsagePresented)
        return true;
    const auto id = selectedProjectID();
    if (!id)
        return true;
    return *id != playingProjectID;
}

std::optional<GlobalPlaybackContext> globalPlaybackContext(
    const ProjectPlaybackSession& session, const std::function<std::optional<ClipProject>(const QUuid&)>& project)
{
    // Returns nothing in each of these cases: the session is hidden, it has no project, the store
    // lacks the project, nothing is selected, or the selected clip is gone.
    if (!session.isVisible() || !session.activeProjectID())
        return std::nullopt;
    const auto found = project(*session.activeProjectID());
    if (!found)
        return std::nullopt;
    const auto& selection = session.selection();
    switch (selection.kind) {
    case ProjectPlaybackSelectionState::Kind::none:
        return std::nullopt;
    case ProjectPlaybackSelectionState::Kind::fullVersion:
        return GlobalPlaybackContext { found->id, std::nullopt, QString(), true };
    case ProjectPlaybackSelectionState::Kind::clip:
        // Linear search by clip ID; the clip's text is carried along for the card's subtitle.
        for (const ClipEntry& clip : found->clips) {
            if (clip.id == selection.clipID)
                return GlobalPlaybackContext { found->id, clip.id, clip.text, false };
        }
        return std::nullopt;
    }
    // Reached only if kind holds a value outside the listed cases.
    return std::nullopt;
}

QString playbackReturnSubtitle(
    const GlobalPlaybackContext& context, const QString& fullMediaTitle, const QString& clipTitle)
{
    if (context.isFullVersionSelected)
        return fullMediaTitle;
    // Clip text that is only whitespace counts as empty and falls back to clipTitle.
    const QString trimmedText = trimmed(context.clipText);
    return trimmedText.isEmpty() ? clipTitle : trimmedText;
}

PlaybackReturnTarget playbackReturnTarget(const GlobalPlaybackContext& context, bool isSearchPresented)
{
    // The destination follows whether search is up now, so back from the reopened project returns
    // to the page the card was clicked on.
    PlaybackReturnTarget target { context.projectID, std::nullopt,
        isSearchPresented ? ReturnDestination::search : ReturnDestination::library };
    // Each click makes a request with a new id; a full-version context leaves the request empty.
    if (context.clipID)
        target.request = ProjectClipSelectionRequest(context.projectID, *context.clipID, QUuid::createUuid());
    return target;
}

static QString doubleText(double value)
{
    // The standard decimal text of a double: 1 is written 1.0.
    QString text = QString::number(value, 'g', 17);
    // For example, 2 prints as "2" and becomes "2.0". 0.5 already has '.', and 1e+20 has 'e', so
    // both stay as they are. inf and nan are left untouched.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString playbackSyncSignature(const std::optional<QUuid>& sessionProjectID, const std::optional<ClipProject>& project)
{
    // With no stored project, the signature is only the session's ID text, or empty when there is
    // none.
    if (!project)
        return sessionProjectID ? uuidText(*sessionProjectID) : QString();
    QStringList clips;
    clips.reserve(project->clips.size());
    // Each clip adds id:start:end, so a change to any clip's times changes the text.
    for (const ClipEntry& clip : project->clips)
        clips << uuidText(clip.id) + QLatin1Char(':') + doubleText(clip.startTime) + QLatin1Char(':')
                + doubleText(clip.endTime);
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList { uuidText(project->id), project->mediaFilePath.value_or(QString()),
        doubleText(project->settings.playbackRate), flag(project->settings.autoRepeatEnabled),
        flag(project->settings.loopDifficultOnly), clips.join(QLatin1Char(',')) }
        .join(QLatin1Char('|'));
}

static quint64 bitsOf(double value)
{
    // Comparing bit patterns tells 0 from -0, and treats two NaNs with the same bits as equal,
    // where == would not.
    return std::bit_cast<quint64>(value);
}

PlaybackSyncFields::PlaybackSyncFields(
    const std::optional<QUuid>& sessionProjectID, const std::optional<ClipProject>& project)
    : m_valid(true)
    , m_sessionProjectID(sessionProjectID)
    , m_hasProject(project.has_value())
{
    // With no project, only the session ID and the has-project flag matter. m_valid is set either
    // way, which sets a built snapshot apart from a default one.
    if (!project)
        return;
    m_projectID = project->id;
    m_mediaFilePath = project->mediaFilePath;
    m_playbackRate = bitsOf(project->settings.playbackRate);
    m_autoRepeat = project->settings.autoRepeatEnabled;
    m_difficultOnly = project->settings.loopDifficultOnly;
    m_clips = project->clips;
}

bool PlaybackSyncFields::sameAs(
    const std::optional<QUuid>& sessionProjectID, const std::optional<ClipProject>& project) const
{
    // A default-constructed snapshot never matches, so the first comparison always reports a
    // change.
    if (!m_valid || sessionProjectID != m_sessionProjectID || project.has_value() != m_hasProject)
        return false;
    if (!project)
        return true;
    // Cheap checks come first. A differing clip count ends the test before any clip is read.
    if (project->id != m_projectID || project->mediaFilePath != m_mediaFilePath
        || bitsOf(project->settings.playbackRate) != m_playbackRate
        || project->settings.autoRepeatEnabled != m_autoRepeat
        || project->settings.loopDifficultOnly != m_difficultOnly || project->clips.size() != m_clips.size())
        return false;
    // Per ClipList's contract stated in the header, only indices where the new list no longer
    // shares the kept one's blocks are visited. Each visited clip must match in id and in both
    // times, bit for bit.
    return project->clips.forEachUnshared(m_clips, [&](qsizetype i) {
        const ClipEntry& clip = project->clips[i];
        const ClipEntry& kept = m_clips[i];
        return clip.id == kept.id && bitsOf(clip.startTime) == bitsOf(kept.startTime)
            && bitsOf(clip.endTime) == bitsOf(kept.endTime);
    });
}

double scrollingTextOffset(double elapsed, double textWidth, double spacing, double speed, double startDelay)
{
    // One cycle moves the text by its width plus the gap, so the repeated copy ends where the text
    // began.
    const double cycle = textWidth + spacing;
    // A cycle or speed that is zero, negative or NaN keeps the line still; the negated comparisons
    // also catch NaN.
    if (!(cycle > 0) || !(speed > 0))
        return 0;
    // For example, width 90, spacing 10, speed 50 and delay 2 give a cycle of 100 that lasts 2 +
    // 100/50 = 4 s. At elapsed 5 the phase is 1, within the delay, so the offset is 0. At elapsed
    // 7 the phase is 3, so the offset is -min(100, 50·1) = -50.
    const double phase = std::fmod(elapsed, startDelay + cycle / speed);
    if (phase > startDelay)
        return -std::min(cycle, speed * (phase - startDelay));
    return 0;
}

bool scrollingTextScrolls(double textWidth, double columnWidth, bool reduceMotion)
{
    // For example, text 201 wide in a column 200 wide does not scroll, since 201 < 201 is false,
    // while text 201.5 wide does.
    return !reduceMotion && columnWidth + 1 < textWidth;
}

} // namespace lumaro
