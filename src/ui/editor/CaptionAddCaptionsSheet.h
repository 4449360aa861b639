/*
 * Declares the caption import sheet, its set of callbacks and the three import kinds that can wait
 * for replacement confirmation. Accessors expose the sheet's widgets and its pending action.
 */
#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace lumaro {

class LumaroButton;
class LumaroConfirmationDialog;
class LumaroGlassButton;
enum class LumaroLanguage;

// The three imports that can wait on the confirmation; run() dispatches on each one.
enum class CaptionImportConfirmationAction { pastedText, textFile, timedCaptions };

// Fills the draft in one step: pasted text, a plain-text file or a timed caption file. Asks before it
// replaces a draft that already holds captions.
class CaptionAddCaptionsSheet : public QDialog {
    Q_OBJECT
public:
    // The callbacks the sheet calls. Any of them may be empty, and then its action does nothing.
    // onImport receives the editor's full text, untrimmed.
    struct Actions {
        std::function<void()> onCancel;
        std::function<void()> onImportTextFile;
        std::function<void()> onImportTimedCaptions;
        std::function<void(const QString&)> onImport;
    };

    CaptionAddCaptionsSheet(
        LumaroLanguage language, bool requiresReplacementConfirmation, Actions actions, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    LumaroButton* importButton() const { return m_import; }
    LumaroButton* cancelButton() const { return m_cancel; }
    LumaroGlassButton* importTextButton() const { return m_importText; }
    LumaroGlassButton* importCaptionsButton() const { return m_importCaptions; }
    LumaroConfirmationDialog* confirmation() const { return m_confirmation; }
    // Holds a value only while the confirmation waits. It is empty before any ask and after either
    // answer.
    const std::optional<CaptionImportConfirmationAction>& pendingConfirmationAction() const { return m_pending; }

    void triggerImport();
    void triggerImportTextFile();
    void triggerImportTimedCaptions();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void ask(CaptionImportConfirmationAction action);
    void run(CaptionImportConfirmationAction action);

    // Fixed at construction; when true, every import asks first.
    bool m_requiresConfirmation;
    Actions m_actions;
    QPlainTextEdit* m_editor;
    LumaroButton* m_import;
    LumaroButton* m_cancel;
    LumaroGlassButton* m_importText;
    LumaroGlassButton* m_importCaptions;
    LumaroConfirmationDialog* m_confirmation;
    std::optional<CaptionImportConfirmationAction> m_pending;
};

} // namespace lumaro
