/*
 * Tag helpers, import extension lists and a cover image check, plus the modal sheet that creates
 * or edits one project. The store holds the project; the sheet keeps only a name field and a draft
 * tag list, and commitStep writes both to the store before any save, file import or removal.
 * refreshFromStore redraws the cover and file rows from the store whenever it reports a change,
 * and shows a refusal or the project's failure. fitHeight resizes the sheet to its content, capped
 * by the screen, and applyArrangement places cover and form side by side or stacked by width.
 * m_finished keeps save and close from running their callbacks twice.
 */
#include "ui/library/EditProjectSheet.h"

#include "store/ProjectStore.h"
#include "support/LocaleText.h"
#include "support/Text.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/FilePicker.h"
#include "ui/kit/KeyboardAccess.h"
#include "ui/kit/LineBreaks.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/kit/ProjectArtwork.h"
#include "ui/l10n/LumaroLocalization.h"
#include "ui/library/ProjectSheetParts.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace lumaro {

namespace ProjectTags {

// Order is kept and the first spelling wins: [" #Swift# ", "swift", "##"] gives ["Swift"], since
// "##" strips to nothing and "swift" repeats "Swift" when lowercased.
QStringList normalizedTags(const QStringList& tags)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& tag : tags) {
        QString clean = trimmed(tag);
        qsizetype start = 0;
        qsizetype end = clean.size();
        // Only '#' at either end is stripped; one inside a tag stays.
        while (start < end && clean[start] == u'#')
            ++start;
        while (end > start && clean[end - 1] == u'#')
            --end;
        clean = clean.mid(start, end - start);
        if (clean.isEmpty())
            continue;
        const QString key = clean.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << clean;
    }
    return out;
}

QStringList normalizedTags(const QString& text)
{
    // Separators are whole user-perceived characters; CR LF and a lone CR break lines as LF does.
    QStringList pieces;
    QString piece;
    // Splitting on whole graphemes keeps CR LF as one separator, so "a\r\nb" gives two pieces and
    // no empty one between.
    for (const QString& character : graphemes(text)) {
        const bool separator = character == u"," || character == u"\uFF0C" || character == u";"
            || character == u"\uFF1B" || character == u"\n" || character == u"\r" || character == u"\r\n";
        if (separator) {
            if (!piece.isEmpty())
                pieces << piece;
            piece.clear();
        } else {
            piece += character;
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    return normalizedTags(pieces);
}

// Input tags whose lowercase form is already among the draft's are dropped; duplicates within the
// input are already merged by normalizedTags.
QStringList newDraftTags(const QStringList& draftTags, const QString& input)
{
    QSet<QString> existing;
    for (const QString& tag : draftTags)
        existing.insert(tag.toLower());
    QStringList out;
    for (const QString& tag : normalizedTags(input))
        if (!existing.contains(tag.toLower()))
            out << tag;
    return out;
}

QStringList removingTag(const QStringList& draftTags, const QString& tag, const QLocale& locale)
{
    QStringList out;
    // Every draft equal to the tag under the locale's case-insensitive comparison goes, not only
    // the first.
    for (const QString& draft : draftTags)
        if (!localizedCaseInsensitiveEquals(draft, tag, locale))
            out << draft;
    return out;
}

} // namespace ProjectTags

QStringList importExtensions(ProjectFileImportPurpose purpose)
{
    switch (purpose) {
    case ProjectFileImportPurpose::cover:
        return { "jpg", "jpeg", "png", "heic", "tif", "tiff", "gif", "webp" };
    case ProjectFileImportPurpose::media:
        return { "mp3", "m4a", "wav", "mp4", "mov", "webm" };
    case ProjectFileImportPurpose::captions:
        return { "lrc", "srt", "vtt" };
    }
    // Reached only for a value outside the enum; no extension then matches.
    return {};
}

bool isUsableCoverImage(const QString& path)
{
    // Larger pictures are refused before anything is decoded; a cover never needs them.
    constexpr int maximumSide = 16384;
    constexpr qint64 maximumPixels = qint64(64) * 1024 * 1024;
    // setAllocationLimit takes megabytes, so decoding more than 256 MB is refused by the reader
    // itself.
    QImageReader reader(path);
    reader.setAllocationLimit(256);
    if (!reader.canRead())
        return false;
    const QSize size = reader.size();
    // Sides and area are checked from the header: 10000 × 10000 passes the side limit but its
    // 100,000,000 pixels exceed 67,108,864, so it is refused.
    if (!size.isValid() || size.width() > maximumSide || size.height() > maximumSide
        || qint64(size.width()) * size.height() > maximumPixels)
        return false;
    // Decoding a small copy proves the data behind the header is a picture.
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(QSize(64, 64), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // Without ScaledSize support the full image is decoded, still bounded by the allocation limit.
    return !reader.read().isNull();
}

namespace {

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(LumaroStyle::font(TextStyle::callout, QFont::Medium));
    // Every label gets the same fixed width, which applyArrangement subtracts when sizing the tag
    // chips.
    label->setFixedWidth(EditProjectSheet::fieldLabelWidth);
    label->setContentsMargins(0, 8, 0, 0);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit* textField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(LumaroStyle::font(TextStyle::body));
    field->setClearButtonEnabled(false);
    // Room around the text as in the application's other text fields, so it never touches the border.
    field->setMinimumHeight(26);
    field->setTextMargins(4, 0, 4, 0);
    return field;
}

QString pickerTitle(ProjectFileImportPurpose purpose, LumaroLanguage language)
{
    switch (purpose) {
    case ProjectFileImportPurpose::cover:
        return localized(language, "Choose Cover");
    case ProjectFileImportPurpose::media:
        return localized(language, "Media");
    case ProjectFileImportPurpose::captions:
        return localized(language, "Subtitles");
    }
    return {};
}

} // namespace

EditProjectSheet::EditProjectSheet(ProjectStore& store, const ClipProject& project, Mode mode,
    std::function<void()> onDismiss, std::function<void()> onSave, LumaroLanguage language, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_project(project)
    , m_mode(mode)
    , m_onDismiss(std::move(onDismiss))
    , m_onSave(std::move(onSave))
    , m_language(language)
    , m_draftTags(ProjectTags::normalizedTags(project.tags))
{
    // Window-modal: blocks only the window behind it, not the rest of the application.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    setWindowTitle(localized(language, mode == Mode::edit ? "Edit project" : "New project"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, LumaroStyle::canvas(LumaroStyle::colorScheme(parent)));
    palette.setColor(QPalette::Highlight, LumaroStyle::accent());
    setPalette(palette);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header: title, space, close button (Escape also closes).
    auto* header = new QWidget(this);
    m_header = header;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(28, 16, 18, 0);
    m_titleLabel = new QLabel(windowTitle(), header);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(LumaroStyle::font(TextStyle::title2, QFont::DemiBold));
    headerLayout->addWidget(m_titleLabel);
    headerLayout->addStretch(1);
    m_close = new LumaroCloseButton(localized(language, "Close"), 34, 15, header);
    // The close button and Cancel both go through closeSheet, so the dismiss callback runs the
    // same way.
    connect(m_close, &QAbstractButton::clicked, this, &EditProjectSheet::closeSheet);
    headerLayout->addWidget(m_close);
    outer->addWidget(header);

    // Body: scrolls without visible bars when the sheet is too short for it.
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own: focus moves through what it holds
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    m_body = new QWidget;
    m_body->setAutoFillBackground(false);
    m_arrangement = new QGridLayout(m_body);
    m_arrangement->setContentsMargins(28, 26, 28, 30);
    m_arrangement->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // Each callback captures this; the widgets are children of the sheet and go with it.
    m_cover = new ProjectCoverEditor(
        language, [this] { chooseFile(ProjectFileImportPurpose::cover); },
        [this] { requestRemoval(ProjectRemovalConfirmation::cover); }, m_body);

    m_form = new QWidget(m_body);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(18);

    auto* fields = new QVBoxLayout;
    fields->setSpacing(24);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(fieldSpacing);
    QLabel* nameLabel = fieldLabel(localized(language, "Name"), m_form);
    nameRow->addWidget(nameLabel, 0, Qt::AlignTop);
    m_nameField = textField(QString(), m_form);
    // Pairs the label with its field; the tags label is paired the same way below.
    labelField(nameLabel, m_nameField);
    m_nameField->setText(project.name);
    nameRow->addWidget(m_nameField, 1, Qt::AlignTop);
    m_nameRing = new TextFieldHoverRing(m_nameField);
    fields->addLayout(nameRow);

    auto* tagsRow = new QHBoxLayout;
    tagsRow->setSpacing(fieldSpacing);
    QLabel* tagsLabel = fieldLabel(localized(language, "Tags"), m_form);
    tagsRow->addWidget(tagsLabel, 0, Qt::AlignTop);
    auto* tagArea = new QVBoxLayout;
    tagArea->setSpacing(8);
    m_tagField = textField(localized(language, "Add tag"), m_form);
    labelField(tagsLabel, m_tagField);
    // The filter lets Return in the tag input add tags rather than reach keyPressEvent and save.
    m_tagField->installEventFilter(this);
    tagArea->addWidget(m_tagField);
    m_tagRing = new TextFieldHoverRing(m_tagField);
    m_tagFlow = new TagChipFlow(8, m_form);
    tagArea->addWidget(m_tagFlow);
    tagsRow->addLayout(tagArea, 1);
    fields->addLayout(tagsRow);
    form->addLayout(fields);

    auto* imports = new QVBoxLayout;
    imports->setContentsMargins(0, 4, 0, 0);
    imports->setSpacing(10);
    m_mediaRow = new ProjectImportRow(
        localized(language, "Media"), [this] { chooseFile(ProjectFileImportPurpose::media); },
        [this] { requestRemoval(ProjectRemovalConfirmation::media); }, language, m_form);
    m_captionRow = new ProjectImportRow(
        localized(language, "Subtitles"), [this] { chooseFile(ProjectFileImportPurpose::captions); },
        [this] { requestRemoval(ProjectRemovalConfirmation::captions); }, language, m_form);
    imports->addWidget(m_mediaRow);
    imports->addWidget(m_captionRow);
    // A refused file is said here, where it was picked (the window behind may be covered).
    m_importMessage = new QLabel(m_form);
    m_importMessage->setObjectName(QStringLiteral("importMessage"));
    m_importMessage->setTextFormat(Qt::PlainText);
    m_importMessage->setWordWrap(true);
    m_importMessage->setFont(LumaroStyle::font(TextStyle::footnote, QFont::Medium));
    QPalette messageColours = m_importMessage->palette();
    messageColours.setColor(QPalette::WindowText, LumaroStyle::danger(LumaroStyle::colorScheme(parent)));
    m_importMessage->setPalette(messageColours);
    m_importMessage->hide();
    imports->addWidget(m_importMessage);
    form->addLayout(imports);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 16, 0, 0);
    actions->setSpacing(12);
    actions->addStretch(1);
    m_cancel = new LumaroButton(localized(language, "Cancel"), LumaroButtonVariant::secondary, 104, m_form);
    m_primary = new LumaroButton(
        localized(language, mode == Mode::edit ? "Save" : "Create"), LumaroButtonVariant::primary, 104, m_form);
    connect(m_cancel, &QAbstractButton::clicked, this, &EditProjectSheet::closeSheet);
    connect(m_primary, &QAbstractButton::clicked, this, &EditProjectSheet::save);
    actions->addWidget(m_cancel);
    actions->addWidget(m_primary);
    form->addLayout(actions);

    // setWidget comes before applyArrangement and the refreshes so fitHeight measures the body the
    // scroll area shows.
    m_scroll->setWidget(m_body);
    applyArrangement();
    rebuildTagChips();
    refreshFromStore();
    // Any store change redraws the cover and file rows; the name field and draft tags are not
    // touched by it.
    connect(&m_store, &ProjectStore::projectsChanged, this, &EditProjectSheet::refreshFromStore);
    // A replacement refused after its check (off the GUI thread) leaves the project as it was:
    // its reason comes on its own.
    connect(&m_store, &ProjectStore::importFailed, this, [this](const QUuid& projectID, const QString& message) {
        // The store signals for every project; only this sheet's project is taken.
        if (projectID != m_project.id)
            return;
        m_refusal = message;
        refreshFromStore();
    });

    // StrongFocus lets the sheet itself hold focus, so Return and Escape reach keyPressEvent with
    // no field focused.
    if (m_mode == Mode::edit) {
        // Nothing is focused at first: the sheet itself takes the keys.
        setFocusPolicy(Qt::StrongFocus);
    }
    fitHeight();
}

EditProjectSheet::~EditProjectSheet()
{
    // A confirmation still open is closed with the sheet.
    if (m_removalSheet)
        m_removalSheet->close();
}

ClipProject EditProjectSheet::currentProject() const
{
    // Falls back to the construction snapshot when the store no longer has the project.
    return m_store.project(m_project.id).value_or(m_project);
}

void EditProjectSheet::setDraftName(const QString& name)
{
    m_nameField->setText(name);
}

QString EditProjectSheet::newTagText() const
{
    return m_tagField->text();
}

void EditProjectSheet::setNewTagText(const QString& text)
{
    m_tagField->setText(text);
}

void EditProjectSheet::addDraftTagsFromInput()
{
    const QStringList added = ProjectTags::newDraftTags(m_draftTags, m_tagField->text());
    // The field is cleared only when a new tag was added; input that only repeats existing tags
    // stays for the user to see.
    if (added.isEmpty())
        return;
    m_draftTags << added;
    m_tagField->clear();
    rebuildTagChips();
}

void EditProjectSheet::removeDraftTag(const QString& tag)
{
    // removingTag is called with its default locale argument here.
    m_draftTags = ProjectTags::removingTag(m_draftTags, tag);
    rebuildTagChips();
}

void EditProjectSheet::persistDraftTags()
{
    // The draft is re-read from the store after writing, so chips show what the store kept,
    // normalized again.
    m_store.updateProjectTags(m_project.id, m_draftTags);
    if (const auto stored = m_store.project(m_project.id)) {
        m_draftTags = ProjectTags::normalizedTags(stored->tags);
        rebuildTagChips();
    }
}

void EditProjectSheet::commitStep()
{
    // Pending input in the tag field counts as added before name and tags are written.
    addDraftTagsFromInput();
    m_store.updateProjectName(m_project.id, m_nameField->text());
    persistDraftTags();
}

void EditProjectSheet::save()
{
    // A second save after the first, from a double click or Return, does nothing.
    if (m_finished)
        return;
    commitStep();
    m_finished = true;
    // With onSave the caller decides when the sheet goes away; without it the dialog accepts
    // itself.
    if (m_onSave)
        m_onSave();
    else
        QDialog::accept();
}

void EditProjectSheet::closeSheet()
{
    // Once finished, a later close just rejects: after a save handled by onSave, Escape or the
    // close button still shut the sheet without running onDismiss.
    if (m_finished) {
        QDialog::reject();
        return;
    }
    m_finished = true;
    if (m_onDismiss)
        m_onDismiss();
    else
        QDialog::reject();
}

void EditProjectSheet::reject()
{
    // Routes QDialog's own rejects, such as closing the window, through closeSheet so the dismiss
    // callback runs.
    closeSheet();
}

void EditProjectSheet::chooseFile(ProjectFileImportPurpose purpose)
{
    FilePicker::Request request;
    request.title = pickerTitle(purpose, m_language);
    request.patterns = caseInsensitivePatterns(allowedTypes(importExtensions(purpose)));
    // The picker may answer after the sheet is gone; the QPointer turns that answer into nothing.
    QPointer<EditProjectSheet> self(this);
    FilePicker::current().pickFile(this, request, [self, purpose](std::optional<QString> path) {
        if (self)
            self->handlePickedFile(purpose, path);
    });
}

void EditProjectSheet::handlePickedFile(ProjectFileImportPurpose purpose, const std::optional<QString>& path)
{
    // A cancelled picker (nullopt) or an empty path changes nothing and keeps the earlier refusal.
    if (!path || path->isEmpty())
        return;
    // The draft is written before the import so the store has the current name and tags, and the
    // old refusal is cleared.
    commitStep();
    m_refusal.reset();
    switch (purpose) {
    case ProjectFileImportPurpose::cover: {
        // A picture the cover could never show is refused here, before it is copied.
        if (!isUsableCoverImage(*path)) {
            // The refusal goes through the store's last error so the sheet and the store show the
            // same text.
            m_store.setLastError(QStringLiteral("This image format is not supported."));
            m_refusal = m_store.lastError();
            refreshFromStore();
            return;
        }
        const std::optional<QString> coverBefore = currentProject().photoPath;
        m_store.setProjectPhoto(*path, m_project.id);
        // A cover is copied at once: a failed copy is known now.
        if (m_store.lastError() && currentProject().photoPath == coverBefore)
            m_refusal = m_store.lastError();
        refreshFromStore();
        break;
    }
    case ProjectFileImportPurpose::media:
        // Media and caption refusals come later through importFailed, not from this call.
        m_store.importMedia(*path, m_project.id);
        refreshFromStore();
        break;
    case ProjectFileImportPurpose::captions:
        m_store.importCaption(*path, m_project.id);
        refreshFromStore();
        break;
    }
}

void EditProjectSheet::requestRemoval(ProjectRemovalConfirmation removal)
{
    // Only one confirmation at a time; a second request while one shows is ignored.
    if (m_removalSheet && m_removalSheet->isVisible())
        return;
    m_pendingRemoval = removal;
    QPointer<EditProjectSheet> self(this);
    m_removalSheet = new ProjectRemovalConfirmationSheet(
        removal, m_language,
        [self] {
            if (!self)
                return;
            // Cancel clears the pending removal and drops the sheet pointer, so a new request may
            // open another.
            self->m_pendingRemoval.reset();
            self->m_removalSheet = nullptr;
        },
        [self, removal] {
            if (!self)
                return;
            // The pointer is cleared before confirmRemoval, so a request made during it is not
            // blocked by a closing sheet.
            self->m_removalSheet = nullptr;
            self->confirmRemoval(removal);
        },
        this);
    m_removalSheet->open();
}

void EditProjectSheet::confirmRemoval(ProjectRemovalConfirmation removal)
{
    // The draft is written first, as for imports, before the store changes the files.
    commitStep();
    switch (removal) {
    case ProjectRemovalConfirmation::media:
        m_store.removeMedia(m_project.id);
        break;
    case ProjectRemovalConfirmation::captions:
        m_store.removeCaption(m_project.id);
        break;
    case ProjectRemovalConfirmation::cover:
        m_store.removeProjectPhoto(m_project.id);
        break;
    }
    m_pendingRemoval.reset();
}

void EditProjectSheet::refreshFromStore()
{
    const ClipProject current = currentProject();
    const std::optional<QString> coverPath = current.photoPath ? current.photoPath : m_project.photoPath;
    m_cover->setProject(current, coverPath);

    const bool hasMedia = current.hasExistingMediaFile();
    m_mediaRow->setState(current.mediaFileName.value_or(localized(m_language, "No media selected")),
        current.mediaFileType == MediaFileType::video ? QStringLiteral("film") : QStringLiteral("waveform"),
        localized(m_language, hasMedia ? "Replace" : "Import"), hasMedia);
    const bool hasCaption = current.hasExistingCaptionFile();
    m_captionRow->setState(current.captionFileName.value_or(localized(m_language, "Optional SRT, VTT, or LRC")),
        QStringLiteral("captions.bubble"), localized(m_language, hasCaption ? "Replace" : "Import"), hasCaption);
    // A refusal here, else why the project failed (a first file refused fails it).
    std::optional<QString> message = m_refusal;
    if (!message && current.processStatus == ProcessStatus::failed && current.processError
        && !current.processError->isEmpty())
        message = current.processError;
    // The message goes through the table, so a store text with a translation shows translated; any
    // other is shown as it is.
    setWrappedText(m_importMessage, message ? localized(m_language, *message) : QString());
    m_importMessage->setVisible(message.has_value());
    // The wrapped message changes the body's height, so the sheet is refitted.
    fitHeight();
}

void EditProjectSheet::rebuildTagChips()
{
    QList<QWidget*> chips;
    const QString removeLabel = localized(m_language, "Remove tag");
    for (const QString& tag : std::as_const(m_draftTags)) {
        QPointer<EditProjectSheet> self(this);
        // Each chip captures its own tag text, so removal does not depend on the chip's position.
        chips << new EditableTagChip(tag, removeLabel, [self, tag] {
            // Deferred: the chip that was clicked is among those rebuilt.
            QMetaObject::invokeMethod(
                self,
                [self, tag] {
                    if (self)
                        self->removeDraftTag(tag);
                },
                Qt::QueuedConnection);
        });
    }
    m_tagFlow->setChips(chips);
    // The flow is hidden with no tags so it takes no space below the input.
    m_tagFlow->setVisible(!m_draftTags.isEmpty());
    fitHeight();
}

void EditProjectSheet::fitHeight()
{
    // Nothing is measured until both the header and the body exist.
    if (!m_header || !m_body)
        return;
    QLayout* body = m_body->layout();
    // Activating the layout first makes the sizes below reflect the current widgets.
    body->activate();
    // Only the tag chips wrap; without them the body's height does not depend on its width and
    // totalHeightForWidth() answers -1.
    const int bodyWidth = width() > 0 ? width() : sheetWidth;
    const int bodyHeight
        = body->hasHeightForWidth() ? body->totalHeightForWidth(bodyWidth) : body->totalSizeHint().height();
    // Takes the larger of the body's wanted and minimum height, plus the header.
    const int wanted = m_header->sizeHint().height() + std::max(bodyHeight, body->totalMinimumSize().height());
    int limit = wanted;
    if (const QScreen* shown = screen())
        limit = std::max(240, shown->availableGeometry().height() - 80);
    // Width stays sheetWidth; only the height follows the content.
    resize(sheetWidth, std::min(wanted, limit));
}

void EditProjectSheet::applyArrangement()
{
    const int available = width() > 0 ? width() : sheetWidth;
    // resizeEvent tests the same sum; both must match or every resize would rearrange again.
    const bool sideBySide = available >= 28 + 172 + 28 + formColumnWidth + 28;
    m_sideBySide = sideBySide;
    // Both widgets are taken out first so each mode places them in fresh cells.
    m_arrangement->removeWidget(m_cover);
    m_arrangement->removeWidget(m_form);
    if (sideBySide) {
        m_arrangement->setHorizontalSpacing(28);
        m_arrangement->addWidget(m_cover, 0, 0, Qt::AlignTop | Qt::AlignLeft);
        m_arrangement->addWidget(m_form, 0, 1, Qt::AlignTop | Qt::AlignLeft);
        m_form->setFixedWidth(formColumnWidth);
        // The chips wrap at the width they get beside the label; measure them at it from the start.
        m_tagFlow->setMeasureWidth(formColumnWidth - fieldLabelWidth - fieldSpacing);
    } else {
        m_arrangement->setVerticalSpacing(24);
        m_arrangement->addWidget(m_cover, 0, 0, Qt::AlignTop | Qt::AlignLeft);
        m_arrangement->addWidget(m_form, 1, 0);
        // Stacked, the fixed width from side by side is lifted so the form spans the sheet.
        m_form->setMinimumWidth(0);
        m_form->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void EditProjectSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const bool wanted = width() >= 28 + 172 + 28 + formColumnWidth + 28;
    // Rearranges only when the width crosses the threshold, not on every resize.
    if (wanted != m_sideBySide)
        applyArrangement();
}

void EditProjectSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus is placed on the first show only; later shows keep what the user focused.
    if (m_didApplyInitialFocus)
        return;
    m_didApplyInitialFocus = true;
    // A new project starts in the name field; an existing one starts with the sheet focused, as
    // set up in the constructor.
    if (m_mode == Mode::create)
        m_nameField->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

bool EditProjectSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the tag input adds its tags; it never reaches the primary button.
    if (watched == m_tagField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            addDraftTagsFromInput();
            // The key is consumed so QLineEdit and the dialog never see it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void EditProjectSheet::keyPressEvent(QKeyEvent* event)
{
    // Return or Enter that reaches the sheet saves; in the tag field the filter has already taken
    // it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        save();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape is handled here, so QDialog's own Escape handling is never reached.
        closeSheet();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lumaro
