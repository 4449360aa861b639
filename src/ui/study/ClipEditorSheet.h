#pragma once

#include "support/LumaroLanguage.h"
#include "ui/study/ClipEditorDraft.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace lumaro {

class LumaroButton;
class LumaroCloseButton;

// The window-modal sheet that adds or edits one clip. It edits its own copy of the draft; Save
// tidies it and hands it on, Cancel and the close button hand on nothing.
class ClipEditorSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 540;

    ClipEditorSheet(const ClipEditorDraft& draft, LumaroLanguage language,
        std::function<void(const ClipEditorDraft&)> onSave, QWidget* parent = nullptr);

    // The sheet's draft with the fields' current contents.
    const ClipEditorDraft& draft() const { return m_draft; }

    QLineEdit* startField() const { return m_start; }
    QLineEdit* endField() const { return m_end; }
    QComboBox* statusPicker() const { return m_status; }
    QPlainTextEdit* textEditor() const { return m_text; }
    QPlainTextEdit* translationEditor() const { return m_translation; }
    QPlainTextEdit* noteEditor() const { return m_note; }
    LumaroButton* saveButton() const { return m_save; }
    LumaroButton* cancelButton() const { return m_cancel; }
    LumaroCloseButton* closeButton() const { return m_close; }

    void save();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void commitTime(QLineEdit* field, double ClipEditorDraft::*member);

    ClipEditorDraft m_draft;
    std::function<void(const ClipEditorDraft&)> m_onSave;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QComboBox* m_status = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPlainTextEdit* m_translation = nullptr;
    QPlainTextEdit* m_note = nullptr;
    LumaroButton* m_save = nullptr;
    LumaroButton* m_cancel = nullptr;
    LumaroCloseButton* m_close = nullptr;
};

} // namespace lumaro
