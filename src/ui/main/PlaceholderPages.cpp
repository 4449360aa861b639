/*
 * Builds the main window's sidebar, library list, search results, project study page and project
 * name dialog as plain Qt widgets fed from a list of ClipProject values or from a ProjectStore.
 * The list pages keep each row's identity in item data under Qt::UserRole and turn a click or
 * activation back into the matching callback, so the caller decides where navigation goes. The
 * study page holds only a project id and reads the project from the store again on every
 * projectsChanged signal, keeping the selected clip across rebuilds. The editor dialog writes the
 * name to the store only on Save; save() and cancel() do not close it themselves but hand that to
 * the onSave and onDismiss callbacks.
 */
#include "ui/main/PlaceholderPages.h"

#include "playback/CommandCenter.h"
#include "playback/CommandNames.h"
#include "playback/ProjectPlaybackSession.h"
#include "store/ProjectStore.h"
#include "support/Text.h"
#include "ui/kit/FilePicker.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectArtwork.h"
#include "ui/kit/SidebarRow.h"
#include "ui/l10n/LocalizedNames.h"
#include "ui/l10n/LumaroLocalization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace lumaro {

namespace {

QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text so a project or tag name containing angle brackets shows as typed instead of
    // being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(LumaroStyle::font(TextStyle::largeTitle, QFont::Bold));
    return label;
}

QListWidget* pageList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(LumaroStyle::font(TextStyle::body));
    list->setSpacing(2);
    return list;
}

} // namespace

// Rows go in this order: Library, Search, Usage, then a Tags header with one row per distinct tag,
// a stretch, and New Project and Settings pinned at the bottom.
MainSidebarPlaceholder::MainSidebarPlaceholder(const QList<ClipProject>& projects, const MainNavigation& navigation,
    LumaroLanguage language, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 52, 10, 12);
    column->setSpacing(2);
    const DetailPage page = navigation.detailPage();
    // Library is highlighted only at the library root, meaning not on search or usage, with no
    // project open and no tag chosen; once a tag is chosen, the highlight moves to that tag's row.
    const bool libraryRoot = page != DetailPage::search && page != DetailPage::usage && !navigation.hasActiveProject()
        && !navigation.selectedLibraryTag;
    // Each row is appended to m_rows in layout order so row() can find it by title later; only the
    // Library row passes a trailing value, the number of projects.
    auto add = [&](const QString& title, const char* symbol, bool selected, std::function<void()> action,
                   std::optional<QString> trailing = std::nullopt) {
        auto* row
            = new LumaroSidebarRow(title, QString::fromLatin1(symbol), trailing, selected, std::move(action), this);
        row->setFocusPolicy(Qt::StrongFocus);
        m_rows << row;
        column->addWidget(row);
    };
    add(localized(language, "Library"), "books.vertical", libraryRoot, callbacks.openLibrary,
        QString::number(projects.size()));
    add(localized(language, "Search"), "magnifyingglass", page == DetailPage::search, callbacks.openSearch);
    add(localized(language, "Usage"), "chart.bar", page == DetailPage::usage, callbacks.openUsage);
    // Tags are deduplicated case-insensitively after trimming, and the first spelling seen in
    // project order is kept: " Verbs" followed by "verbs" gives one row titled "Verbs". Empty or
    // whitespace-only tags are dropped.
    QStringList tags;
    QSet<QString> seen;
    for (const ClipProject& project : projects) {
        for (const QString& tag : project.tags) {
            const QString key = trimmed(tag).toLower();
            if (!key.isEmpty() && !seen.contains(key)) {
                seen.insert(key);
                tags << trimmed(tag);
            }
        }
    }
    // The header and its spacing appear only when at least one tag survives, so a library without
    // tags shows no empty Tags section.
    if (!tags.isEmpty()) {
        auto* header = new QLabel(localized(language, "Tags"), this);
        header->setTextFormat(Qt::PlainText);
        header->setFont(LumaroStyle::font(TextStyle::caption, QFont::DemiBold));
        column->addSpacing(12);
        column->addWidget(header);
        for (const QString& tag : tags) {
            // A tag row is selected only on the library page, and only when selectedLibraryTag
            // equals the trimmed spelling exactly; QString equality is case-sensitive.
            const bool selected = page == DetailPage::library && navigation.selectedLibraryTag == tag;
            // The lambda holds its own copy of selectTag and of the tag text, so the row keeps
            // working after the constructor's callbacks and the tag list are gone.
            add(tag, "tag", selected, [select = callbacks.selectTag, tag] { select(tag); });
        }
    }
    // The stretch takes the spare height, which pushes New Project and Settings to the bottom of
    // the column.
    column->addStretch(1);
    add(localized(language, "New Project"), "plus", false, callbacks.createProject);
    add(localized(language, "Settings"), "gearshape", false, callbacks.openSettings);
}

// Returns the first row whose title matches exactly, or nullptr. Because the fixed rows are added
// first, a tag named "Search" loses to the Search row.
LumaroSidebarRow* MainSidebarPlaceholder::row(const QString& title) const
{
    for (LumaroSidebarRow* row : m_rows) {
        if (row->title() == title)
            return row;
    }
    return nullptr;
}

void MainSidebarPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Paints the whole widget in the style's sidebar colour for this widget, so the column has a
    // background even without autoFillBackground.
    p.fillRect(rect(), LumaroStyle::color(LumaroStyle::Token::sidebar, this));
}

// With a tag, only projects carrying that tag are listed, compared trimmed and case-insensitively,
// and the title shows the tag in place of "Library".
LibraryPagePlaceholder::LibraryPagePlaceholder(const QList<ClipProject>& projects, const std::optional<QString>& tag,
    LumaroLanguage language, std::function<void(const QUuid&)> openProject, std::function<void()> createProject,
    QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 60, 36, 24);
    column->addWidget(titleLabel(tag ? *tag : localized(language, "Library"), this));
    m_list = pageList(this);
    for (const ClipProject& project : projects) {
        if (tag) {
            bool has = false;
            for (const QString& t : project.tags)
                has = has || trimmed(t).compare(trimmed(*tag), Qt::CaseInsensitive) == 0;
            if (!has)
                continue;
        }
        // Each row reads as name, a dot, the clip count and the localized "Clips", for example
        // "Verbs  ·  12 Clips".
        auto* item = new QListWidgetItem(project.name + QStringLiteral("  ·  ") + QString::number(project.clips.size())
            + QLatin1Char(' ') + localized(language, "Clips"));
        // The project id rides on the item, so opening a project does not depend on the row's
        // index matching a position in projects.
        item->setData(Qt::UserRole, project.id);
        m_list->addItem(item);
    }
    // A single click opens the project as well as activation (double-click or Enter), so either
    // gesture is enough.
    connect(m_list, &QListWidget::itemActivated, this,
        [openProject](QListWidgetItem* item) { openProject(item->data(Qt::UserRole).toUuid()); });
    connect(m_list, &QListWidget::itemClicked, this,
        [openProject](QListWidgetItem* item) { openProject(item->data(Qt::UserRole).toUuid()); });
    column->addWidget(m_list, 1);
    auto* create = new QPushButton(localized(language, "New Project"), this);
    connect(create, &QPushButton::clicked, this, [createProject] { createProject(); });
    column->addWidget(create, 0, Qt::AlignLeft);
}

// An empty or whitespace-only query leaves the list empty. Otherwise, for each project in order,
// the rows are the name match first, then matching tags, then matching clips, each kind filtered
// by scope.
SearchPagePlaceholder::SearchPagePlaceholder(const QList<ClipProject>& projects, const QString& query,
    MainSearchScope scope, LumaroLanguage language, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 60, 36, 24);
    column->addWidget(titleLabel(localized(language, "Search"), this));
    m_list = pageList(this);
    const QString needle = trimmed(query);
    // Each item carries its Kind as an int under UserRole; UserRole + 1 holds the project id or
    // tag text, and UserRole + 2 holds the clip id for clip rows.
    enum Kind { project, tag, clip };
    auto add = [this](const QString& text, Kind kind, const QVariant& a, const QVariant& b = {}) {
        auto* item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, int(kind));
        item->setData(Qt::UserRole + 1, a);
        item->setData(Qt::UserRole + 2, b);
        m_list->addItem(item);
    };
    if (!needle.isEmpty()) {
        QSet<QString> tags;
        for (const ClipProject& p : projects) {
            if ((scope == MainSearchScope::all || scope == MainSearchScope::projects)
                && p.name.contains(needle, Qt::CaseInsensitive))
                add(p.name, project, p.id);
            for (const QString& t : p.tags) {
                // Tags are deduplicated across all projects by their lowercase form, and the first
                // spelling is kept; unlike the sidebar, the tag is not trimmed.
                if ((scope == MainSearchScope::all || scope == MainSearchScope::tags)
                    && t.contains(needle, Qt::CaseInsensitive) && !tags.contains(t.toLower())) {
                    tags.insert(t.toLower());
                    add(QStringLiteral("# ") + t, tag, t);
                }
            }
            if (scope == MainSearchScope::all || scope == MainSearchScope::clips) {
                for (const ClipEntry& c : p.clips) {
                    if (c.text.contains(needle, Qt::CaseInsensitive))
                        add(c.text + QStringLiteral("  —  ") + p.name, clip, p.id, c.id);
                }
            }
        }
    }
    // Dispatches on the stored Kind, reading the payload back with the same roles the add lambda
    // used to write it.
    auto activate = [callbacks](QListWidgetItem* item) {
        switch (Kind(item->data(Qt::UserRole).toInt())) {
        case project:
            callbacks.openProject(item->data(Qt::UserRole + 1).toUuid());
            break;
        case tag:
            callbacks.openTag(item->data(Qt::UserRole + 1).toString());
            break;
        case clip:
            callbacks.openClip(item->data(Qt::UserRole + 1).toUuid(), item->data(Qt::UserRole + 2).toUuid());
            break;
        }
    };
    connect(m_list, &QListWidget::itemActivated, this, activate);
    connect(m_list, &QListWidget::itemClicked, this, activate);
    column->addWidget(m_list, 1);
}

StudyPagePlaceholder::StudyPagePlaceholder(ProjectStore* store, ProjectPlaybackSession* session, const QUuid& projectID,
    std::optional<ProjectClipSelectionRequest> request, LumaroLanguage language, std::function<void()> onBack,
    std::function<void()> onEditProject, std::function<void(const QString&)> onShowNotification, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_session(session)
    , m_projectID(projectID)
    , m_language(language)
{
    Q_UNUSED(onShowNotification);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 60, 36, 120);
    m_title = titleLabel(QString(), this);
    column->addWidget(m_title);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    column->addWidget(m_status);
    auto* actions = new QHBoxLayout;
    auto* back = new QPushButton(localized(language, "Library"), this);
    auto* edit = new QPushButton(localized(language, "Edit Project"), this);
    auto* media = new QPushButton(localized(language, "Import Media..."), this);
    auto* captions = new QPushButton(localized(language, "Import Subtitles..."), this);
    for (auto* b : { back, edit, media, captions })
        actions->addWidget(b);
    actions->addStretch(1);
    column->addLayout(actions);
    connect(back, &QPushButton::clicked, this, [onBack] { onBack(); });
    connect(edit, &QPushButton::clicked, this, [onEditProject] { onEditProject(); });
    connect(media, &QPushButton::clicked, this, &StudyPagePlaceholder::importMedia);
    connect(captions, &QPushButton::clicked, this, &StudyPagePlaceholder::importCaptions);
    m_clips = pageList(this);
    column->addWidget(m_clips, 1);
    // Activation reads the project from the store again and plays the clip whose id matches the
    // row; if the project no longer exists, nothing happens.
    connect(m_clips, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const auto project = m_store->project(m_projectID);
        if (!project)
            return;
        for (const ClipEntry& clip : project->clips) {
            if (clip.id == item->data(Qt::UserRole).toUuid())
                m_session->activateClip(clip, *project, true);
        }
    });
    // Any store change rebuilds the title, status and clip list, so imports and renames show up
    // without reopening the page.
    connect(store, &ProjectStore::projectsChanged, this, &StudyPagePlaceholder::reload);
    // The menu's imports act on the project shown.
    CommandCenter::defaultCenter().addObserver(
        CommandName::lumaroImportMediaRequested, this, [this](const CommandNotification&) { importMedia(); });
    CommandCenter::defaultCenter().addObserver(
        CommandName::lumaroImportCaptionsRequested, this, [this](const CommandNotification&) { importCaptions(); });
    // Must run before the request is applied below, because that loop searches rows that only
    // reload() creates.
    reload();
    // The request applies only when it targets this project; otherwise no row is made current.
    if (request && request->projectID == projectID) {
        for (int i = 0; i < m_clips->count(); ++i) {
            if (m_clips->item(i)->data(Qt::UserRole).toUuid() == request->clipID)
                m_clips->setCurrentRow(i);
        }
    }
}

// If the project has gone from the store, the page keeps whatever it last showed.
void StudyPagePlaceholder::reload()
{
    const auto project = m_store->project(m_projectID);
    if (!project)
        return;
    m_title->setText(project->name);
    m_status->setText(localizedDisplayName(project->processStatus, m_language));
    // The current clip's id is read before clear(), because clear() deletes the items. It is
    // reselected by id as rows are rebuilt, and if that clip was removed, no row is current.
    const QUuid current = m_clips->currentItem() ? m_clips->currentItem()->data(Qt::UserRole).toUuid() : QUuid();
    m_clips->clear();
    for (const ClipEntry& clip : project->clips) {
        // Each row shows the clip text and its loop count, for example "Hello  ·  3".
        auto* item = new QListWidgetItem(clip.text + QStringLiteral("  ·  ") + QString::number(clip.loopCount));
        item->setData(Qt::UserRole, clip.id);
        m_clips->addItem(item);
        if (clip.id == current)
            m_clips->setCurrentItem(item);
    }
}

void StudyPagePlaceholder::importMedia()
{
    FilePicker::Request request { localized(m_language, "Import Media..."),
        allowedTypes({ "mp3", "m4a", "wav", "mp4", "mov", "webm" }) };
    // The QPointer lets the picker's callback tell whether this page was deleted in the meantime.
    // A cancelled pick gives nullopt, and nothing is imported.
    QPointer<StudyPagePlaceholder> self(this);
    FilePicker::current().pickFile(this, request, [self](std::optional<QString> path) {
        if (self && path)
            self->m_store->importMedia(*path, self->m_projectID);
    });
}

void StudyPagePlaceholder::importCaptions()
{
    // Same flow as importMedia, but limited to subtitle files and handed to importCaption.
    FilePicker::Request request { localized(m_language, "Import Subtitles..."), allowedTypes({ "lrc", "srt", "vtt" }) };
    QPointer<StudyPagePlaceholder> self(this);
    FilePicker::current().pickFile(this, request, [self](std::optional<QString> path) {
        if (self && path)
            self->m_store->importCaption(*path, self->m_projectID);
    });
}

ProjectEditorPlaceholder::ProjectEditorPlaceholder(ProjectStore* store, const std::optional<ClipProject>& project,
    bool creating, LumaroLanguage language, std::function<void()> onDismiss, std::function<void()> onSave,
    QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_onDismiss(std::move(onDismiss))
    , m_onSave(std::move(onSave))
{
    // Window-modal, so it blocks only the window it belongs to. Without a project, it shows just
    // the "Project not found" title with no field or buttons, and m_name stays null.
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(680);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    if (!project) {
        column->addWidget(titleLabel(localized(language, "Project not found"), this));
        return;
    }
    // m_projectID is set only when a project exists, and save() writes only when m_name exists, so
    // the two stay consistent.
    m_projectID = project->id;
    column->addWidget(titleLabel(localized(language, creating ? "New Project" : "Edit Project"), this));
    m_name = new QLineEdit(project->name, this);
    m_name->setAccessibleName(localized(language, "Name"));
    column->addWidget(m_name);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = new QPushButton(localized(language, "Cancel"), this);
    auto* saveButton = new QPushButton(localized(language, creating ? "Create" : "Save"), this);
    // As the default button, Save is pressed by Enter in the name field.
    saveButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &ProjectEditorPlaceholder::cancel);
    connect(saveButton, &QPushButton::clicked, this, &ProjectEditorPlaceholder::save);
}

void ProjectEditorPlaceholder::save()
{
    // A blank or whitespace-only name is not written, but onSave still runs. Otherwise the name is
    // stored as typed, without trimming.
    if (m_name && !trimmed(m_name->text()).isEmpty())
        m_store->updateProjectName(m_projectID, m_name->text());
    if (m_onSave)
        m_onSave();
}

void ProjectEditorPlaceholder::cancel()
{
    // Cancel changes nothing in the store and only notifies the owner.
    if (m_onDismiss)
        m_onDismiss();
}

} // namespace lumaro
