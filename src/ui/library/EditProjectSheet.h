#pragma once

// Built from constructor arguments; callbacks are std::function members (see LibrarySidebar.h).
// A window-modal dialog: open it with open(). With `onSave` / `onDismiss` given, the sheet only
// calls them and the owner closes it; without them it closes itself.

#include "model/ClipProject.h"
#include "support/LumaroLanguage.h"
#include "ui/library/ProjectSheetParts.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QBoxLayout;
class QGridLayout;
class QScrollArea;

namespace lumaro {

class ProjectStore;
class LumaroButton;
class LumaroCloseButton;

// The tag rules of the sheet.
namespace ProjectTags {
// Trim white space and line breaks, then "#" at both ends; drop empties and later entries equal
// after plain lower-casing (the first spelling stays).
QStringList normalizedTags(const QStringList& tags);
// Split at , ， ; ； and line breaks (CR LF, a lone CR and LF), then normalise.
QStringList normalizedTags(const QString& text);
// The tags the input would add: its normalised tags that are not yet among the drafts.
QStringList newDraftTags(const QStringList& draftTags, const QString& input);
// Draft tags without every entry equal to `tag` ignoring case.
QStringList removingTag(const QStringList& draftTags, const QString& tag, const QLocale& locale = QLocale());
} // namespace ProjectTags

enum class ProjectFileImportPurpose { cover, media, captions };
enum class ProjectRemovalConfirmation { media, captions, cover };

// File-name extensions each purpose accepts, in order.
QStringList importExtensions(ProjectFileImportPurpose purpose);
// Whether `path` is a picture the cover can show: readable, of sane dimensions, decodable.
bool isUsableCoverImage(const QString& path);

class EditProjectSheet : public QDialog {
    Q_OBJECT
public:
    enum class Mode { edit, create };

    EditProjectSheet(ProjectStore& store, const ClipProject& project, Mode mode, std::function<void()> onDismiss = {},
        std::function<void()> onSave = {}, LumaroLanguage language = LumaroLanguage::english,
        QWidget* parent = nullptr);
    ~EditProjectSheet() override;

    static constexpr int sheetWidth = 680;
    static constexpr int formColumnWidth = 424;
    static constexpr int fieldLabelWidth = 48;
    static constexpr int fieldSpacing = 12;

    Mode mode() const { return m_mode; }
    QUuid projectID() const { return m_project.id; }
    // The store's record, or the project the sheet was opened with when the store lost it.
    ClipProject currentProject() const;

    void setDraftName(const QString& name);
    QStringList draftTags() const { return m_draftTags; }
    QString newTagText() const;
    void setNewTagText(const QString& text);

    // The learner's actions.
    void addDraftTagsFromInput();
    void removeDraftTag(const QString& tag);
    void save();
    void closeSheet(); // Cancel, the close button and Escape
    void chooseFile(ProjectFileImportPurpose purpose);
    void requestRemoval(ProjectRemovalConfirmation removal);
    std::optional<ProjectRemovalConfirmation> pendingRemoval() const { return m_pendingRemoval; }
    ProjectRemovalConfirmationSheet* removalSheet() const { return m_removalSheet; }

    // Parts, for tests.
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* tagField() const { return m_tagField; }
    TextFieldHoverRing* nameFieldRing() const { return m_nameRing; }
    TextFieldHoverRing* tagFieldRing() const { return m_tagRing; }
    TagChipFlow* tagFlow() const { return m_tagFlow; }
    ProjectCoverEditor* coverEditor() const { return m_cover; }
    ProjectImportRow* mediaRow() const { return m_mediaRow; }
    ProjectImportRow* captionRow() const { return m_captionRow; }
    // Why the last file picked here was refused (or the project's processing failed); hidden
    // when there is nothing to say.
    QLabel* importMessage() const { return m_importMessage; }
    QLabel* titleLabel() const { return m_titleLabel; }
    LumaroButton* primaryButton() const { return m_primary; }
    LumaroButton* cancelButton() const { return m_cancel; }
    bool isSideBySide() const { return m_sideBySide; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitStep();
    void persistDraftTags();
    void handlePickedFile(ProjectFileImportPurpose purpose, const std::optional<QString>& path);
    void confirmRemoval(ProjectRemovalConfirmation removal);
    void refreshFromStore();
    void rebuildTagChips();
    void applyArrangement();
    // Tall enough for the whole form, within the screen; shorter sheets scroll.
    void fitHeight();

    ProjectStore& m_store;
    ClipProject m_project;
    Mode m_mode;
    std::function<void()> m_onDismiss;
    std::function<void()> m_onSave;
    LumaroLanguage m_language;
    QStringList m_draftTags;
    std::optional<ProjectRemovalConfirmation> m_pendingRemoval;
    QPointer<ProjectRemovalConfirmationSheet> m_removalSheet;
    bool m_didApplyInitialFocus = false;
    bool m_sideBySide = true;
    bool m_finished = false;

    QWidget* m_header = nullptr;
    QLabel* m_titleLabel = nullptr;
    LumaroCloseButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QGridLayout* m_arrangement = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_tagField = nullptr;
    TextFieldHoverRing* m_nameRing = nullptr;
    TextFieldHoverRing* m_tagRing = nullptr;
    TagChipFlow* m_tagFlow = nullptr;
    ProjectCoverEditor* m_cover = nullptr;
    ProjectImportRow* m_mediaRow = nullptr;
    ProjectImportRow* m_captionRow = nullptr;
    QLabel* m_importMessage = nullptr;
    // The refusal of a file picked in this sheet, in English; none once another is picked.
    std::optional<QString> m_refusal;
    LumaroButton* m_primary = nullptr;
    LumaroButton* m_cancel = nullptr;
};

} // namespace lumaro
