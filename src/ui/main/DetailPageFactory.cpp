/*
 * Builds a fresh widget for the detail pane from the DetailPage the caller passes, parented to the
 * given widget. One Inputs bundle is kept for the factory's whole life. The navigation and store
 * pointers are read again on each build call, so a page reflects the navigation fields as they
 * stand at that call. The window's callbacks are either handed on as they are or wrapped, so that
 * each page's open actions carry the ReturnDestination of the page they came from; MainNavigation
 * later reads that destination for the study screen's back action.
 */
#include "ui/main/DetailPageFactory.h"

#include "store/ProjectStore.h"
#include "ui/library/LibraryContentPane.h"
#include "ui/library/SearchResultsPage.h"
#include "ui/main/UsageView.h"
#include "ui/study/ProjectDetailsView.h"

#include <QPointer>

namespace lumaro {

DetailPageFactory::DetailPageFactory(Inputs inputs)
    : m_inputs(std::move(inputs))
{
    // Only these three pointers are checked. The std::function members are called by the wrappers
    // below without a check, so each must be set.
    Q_ASSERT(m_inputs.navigation && m_inputs.store && m_inputs.playbackSession);
}

QWidget* DetailPageFactory::build(
    DetailPage page, LumaroLanguage language, bool isMainWindowFullScreen, QWidget* parent) const
{
    const MainNavigation& navigation = *m_inputs.navigation;
    ProjectStore* store = m_inputs.store;
    switch (page) {
    case DetailPage::usage: {
        // The top scrim shows only when the window is not full screen, the same rule the search
        // and library pages follow.
        auto* usage = new UsageView(
            store->usageRecords(), store->projects(), !isMainWindowFullScreen, true,
            [store = QPointer<ProjectStore>(store)](const QUuid& id) {
                // The lambda holds the store through a QPointer, so a cancel that arrives after
                // the store is destroyed does nothing.
                if (store)
                    store->cancelProgressingUsageRecord(id);
            },
            language, parent);
        usage->setTopContentInset(m_inputs.topContentInset);
        return usage;
    }
    case DetailPage::search: {
        SearchResultsPage::Inputs inputs;
        inputs.query = navigation.librarySearchText;
        // The results are fetched at build time and passed in; the factory does not keep them.
        inputs.results = m_inputs.searchResults();
        inputs.scope = navigation.selectedSearchScope;
        inputs.showsTopChromeScrim = !isMainWindowFullScreen;
        // The toolbar (search field and scopes) lies over the page's top.
        inputs.topContentInset = m_inputs.topContentInset;
        inputs.showsHeaderTitle = true;
        inputs.showsScopeTabs = false;
        inputs.includesTagResults = true;
        inputs.language = language;
        // Opening from search records ReturnDestination::search, so
        // MainNavigation::studyScreenBack leads back to the search results.
        inputs.openProject
            = [open = m_inputs.open](const QUuid& id) { open(id, std::nullopt, ReturnDestination::search); };
        inputs.openTag = m_inputs.openSearchTag;
        // Each open of a clip result makes a new request with its own QUuid::createUuid id,
        // alongside the project and clip IDs.
        inputs.openClip = [open = m_inputs.open](const QUuid& projectID, const QUuid& clipID) {
            open(projectID, ProjectClipSelectionRequest(projectID, clipID, QUuid::createUuid()),
                ReturnDestination::search);
        };
        inputs.onPageInteraction = [] {};
        return new SearchResultsPage(inputs, parent);
    }
    case DetailPage::project: {
        // This is dereferenced without a check. detailPage() yields project only when
        // hasActiveProject() holds, so build must be given the page the navigation reports now.
        const QUuid id = *navigation.selectedProjectID();
        ProjectDetailsView::Inputs inputs;
        inputs.store = store;
        inputs.aiProviderSettings = &store->aiProviderSettings();
        inputs.projectID = id;
        inputs.clipSelectionRequest = navigation.pendingClipSelectionRequest;
        inputs.isMainWindowFullScreen = isMainWindowFullScreen;
        inputs.playbackSession = m_inputs.playbackSession;
        inputs.onBack = m_inputs.studyScreenBack;
        inputs.openSettings = m_inputs.openSettings;
        // The ID is captured by value, so these actions keep targeting the project this page was
        // built for even after the selection changes.
        inputs.onEditProject = [edit = m_inputs.editProject, id] { edit(id); };
        inputs.onOpenCaptionEditor = [openEditor = m_inputs.openCaptionEditor, id] { openEditor(id); };
        inputs.onShowNotification = m_inputs.showNotification;
        inputs.language = language;
        inputs.videoSurfaces = m_inputs.videoSurfaces;
        return new ProjectDetailsView(inputs, parent);
    }
    case DetailPage::library: {
        LibraryContentPane::Inputs inputs;
        inputs.store = store;
        inputs.selectedFilter = navigation.selectedLibraryFilter;
        inputs.selectedTag = navigation.selectedLibraryTag;
        // The library pane gets no search text; the query belongs to the search page.
        inputs.searchText = QString();
        inputs.showsPageHeader = true;
        inputs.showsTopChromeScrim = !isMainWindowFullScreen;
        // The toolbar (back button) lies over the page's top.
        inputs.topContentInset = m_inputs.topContentInset;
        inputs.language = language;
        inputs.createProject = m_inputs.createProject;
        inputs.openProject
            = [open = m_inputs.open](const QUuid& id) { open(id, std::nullopt, ReturnDestination::library); };
        inputs.editProject = m_inputs.editProject;
        inputs.leavesSaveFailuresToTheWindow = true;
        return new LibraryContentPane(inputs, parent);
    }
    }
    // Reached only for a value outside the listed cases, each of which returns.
    return nullptr;
}

} // namespace lumaro
