#pragma once

#include "model/AIProviderConfig.h"
#include "support/LumaroLanguage.h"
#include "ui/kit/LumaroStyle.h"
#include "ui/settings/AIProviderEditorDraft.h"

#include <QDialog>
#include <QMap>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace lumaro {

class LumaroButton;
class LumaroCheckboxToggle;
class LumaroCloseButton;

// The sheet in which a provider is added or edited: a window-modal dialog over the settings
// window, open with open(). It edits its own copy of the draft, allows Save only when the draft
// may be saved, trims the draft and hands it to `onSave`; a returned message is shown in red and
// the sheet stays open. The API key field is a password field that starts empty; whatever was
// typed in it is dropped when the sheet closes.
class AIProviderEditorSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 640;
    static constexpr int labelWidth = 112;

    using SaveHandler = std::function<std::optional<QString>(const AIProviderEditorDraft&)>;

    AIProviderEditorSheet(const AIProviderEditorDraft& draft, LumaroLanguage language, SaveHandler onSave,
        ColorScheme scheme = ColorScheme::light, QWidget* parent = nullptr);
    ~AIProviderEditorSheet() override;

    const AIProviderEditorDraft& draft() const { return m_draft; }
    QUuid draftID() const { return m_draft.id; }
    bool isSaveEnabled() const { return m_draft.isSaveEnabled(); }
    const QString& saveErrorMessage() const { return m_saveErrorMessage; }

    // Trims the draft, clears the last message and saves; closes the sheet unless a message came back.
    void saveAndDismiss();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* baseURLField() const { return m_baseURL; }
    QLineEdit* modelField() const { return m_model; }
    QLineEdit* voiceField() const { return m_voice; } // null for vocabulary analysis
    QLineEdit* apiKeyField() const { return m_apiKey; }
    LumaroCheckboxToggle* ttsToggle(TextToSpeechLanguage language) const { return m_ttsToggles.value(language); }
    LumaroCheckboxToggle* defaultToggle() const { return m_default; }
    LumaroButton* saveButton() const { return m_save; }
    LumaroButton* cancelButton() const { return m_cancel; }
    LumaroCloseButton* closeButton() const { return m_close; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* errorLabel() const { return m_error; }

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build(ColorScheme scheme);
    void refresh();
    void showDraftTexts();
    void dropTypedKey();

    AIProviderEditorDraft m_draft;
    LumaroLanguage m_language;
    SaveHandler m_onSave;
    QString m_saveErrorMessage;

    QLabel* m_title = nullptr;
    LumaroCloseButton* m_close = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_baseURL = nullptr;
    QLineEdit* m_model = nullptr;
    QLineEdit* m_voice = nullptr;
    QLineEdit* m_apiKey = nullptr;
    QMap<TextToSpeechLanguage, LumaroCheckboxToggle*> m_ttsToggles;
    LumaroCheckboxToggle* m_default = nullptr;
    QLabel* m_error = nullptr;
    LumaroButton* m_cancel = nullptr;
    LumaroButton* m_save = nullptr;
};

// Asks before a provider is deleted. Cancel (and Escape, and any other dismissal) calls
// `onCancel`; Delete calls `onDelete`. Either way the sheet then closes.
class AIProviderDeleteConfirmationSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;

    AIProviderDeleteConfirmationSheet(const AIProviderConfig& provider, LumaroLanguage language,
        std::function<void()> onCancel, std::function<void()> onDelete, ColorScheme scheme = ColorScheme::light,
        QWidget* parent = nullptr);

    QUuid providerID() const { return m_providerID; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    LumaroButton* cancelButton() const { return m_cancel; }
    LumaroButton* deleteButton() const { return m_delete; }

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUuid m_providerID;
    std::function<void()> m_onCancel;
    std::function<void()> m_onDelete;
    bool m_answered = false;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    LumaroButton* m_cancel = nullptr;
    LumaroButton* m_delete = nullptr;
};

} // namespace lumaro
